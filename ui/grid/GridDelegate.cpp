/*
 * Carries keys, text and painting between an open cell editor, the view and the grid. The delegate
 * fills the editor once from the model, then passes painting, Enter and Tab to its host, which
 * decides what they do. A Tab that arrives as input method text becomes a key press again, so it
 * meets the same event filter as a real one.
 */
#include "ui/grid/GridDelegate.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>

#include "ui/grid/GridModel.h"

namespace {
// These two become digit positions when the grid converts its mask; letters such as A or N are
// escaped there into literals.
bool IsMaskPlaceholder(QChar c) {
    return c == u'0' || c == u'9';
}
}  // namespace

bool TypedTabAsKey(QWidget* receiver, QInputMethodEvent* event) {
    // Only a lone tab counts; a longer commit, or one with a composition still open, stays
    // ordinary input.
    if (event->commitString() != QStringLiteral("\t") || !event->preeditString().isEmpty()) return false;
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    // Sent rather than posted, because the event lives on the stack.
    QCoreApplication::sendEvent(receiver, &tab);
    event->accept();
    return true;
}

void TCellEditor::inputMethodEvent(QInputMethodEvent* event) {
    if (!TypedTabAsKey(this, event)) QLineEdit::inputMethodEvent(event);
}

// A line edit deletes words and the rest of the line on these keys without claiming them,
// so a window's shortcut on one of them would win over the text.
bool TCellEditor::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The keypad's Insert counts too, but Ctrl+Insert and Shift+Insert fall through to the
        // line edit.
        const bool insert =
            key->key() == Qt::Key_Insert && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (insert || key->matches(QKeySequence::DeleteStartOfWord) ||
            key->matches(QKeySequence::DeleteEndOfWord) || key->matches(QKeySequence::DeleteEndOfLine) ||
            key->matches(QKeySequence::Delete)) {
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

QString TCellEditor::HandedText() const {
    if (mask.isEmpty()) return text();
    // This keeps a '_' at each unfilled position, where text() would drop it and shift what
    // follows.
    QString shown = displayText();
    for (QChar& c : shown)
        if (c == u'_') c = u' ';
    // With mask "99/99/9999 99:99" the last blank is at 10, so "01/02/2024 __:__" is cut to
    // "01/02/2024"; a single time digit keeps the whole tail.
    const qsizetype lastBlank = mask.lastIndexOf(u' ');
    if (lastBlank > 0 && lastBlank < shown.size()) {
        bool tailEmpty = true;
        for (qsizetype i = lastBlank + 1; i < mask.size() && i < shown.size(); ++i)
            if (IsMaskPlaceholder(mask[i]) && shown[i] != u' ') tailEmpty = false;
        if (tailEmpty) shown.truncate(lastBlank);
    }
    return shown;
}

TGridDelegate::TGridDelegate(TCellHost& host, QObject* parent) : QStyledItemDelegate(parent), host_(host) {}

void TGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* cellEditor = static_cast<TCellEditor*>(editor);
    if (cellEditor->loaded) return;
    cellEditor->loaded = true;
    // The cast needs the view to hold the grid model directly, with no proxy between.
    const auto* model = static_cast<const TGridModel*>(index.model());
    const QString text = model->CellText(model->GridCol(index), model->GridRow(index));
    // A line edit cuts what is longer than its limit, and the cut text would reach the cell.
    if (text.size() > cellEditor->maxLength()) cellEditor->setMaxLength(static_cast<int>(text.size()));
    // setText emits no textEdited, so loading neither marks the editor as edited nor writes to the
    // cell.
    cellEditor->setText(text);
}

void TGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
    host_.PaintCell(*painter, index, option.rect, option.state & QStyle::State_Selected);
}

bool TGridDelegate::eventFilter(QObject* object, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            host_.EditorEnter(static_cast<TCellEditor*>(object));
            return true;
        }
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        if (tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            // Shift+Tab may come as Key_Backtab or as Key_Tab with Shift; both go backward.
            const bool back = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
            host_.EditorTab(static_cast<TCellEditor*>(object), !back);
            return true;
        }
    }
    // Escape ends up here: the stock filter closes the editor with the revert hint, on which the
    // grid restores the old text.
    return QStyledItemDelegate::eventFilter(object, event);
}
