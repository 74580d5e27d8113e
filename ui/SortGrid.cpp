#include "SortGrid.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>

#include <numeric>

#include "GridSort.h"

namespace {

// Sets a flag for the lifetime of the guard, restoring the old value after.
class TFlagGuard {
public:
    explicit TFlagGuard(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
    ~TFlagGuard() { flag_ = old_; }
    TFlagGuard(const TFlagGuard&) = delete;
    TFlagGuard& operator=(const TFlagGuard&) = delete;

private:
    bool& flag_;
    bool old_;
};

bool IsMaskPlaceholder(QChar c) { return c == u'0' || c == u'9'; }

}  // namespace

// The in-place editor: remembers its cell and whether the user changed anything.
class TCellEditor final : public QLineEdit {
public:
    TCellEditor(QWidget* parent, int col, int row, const QString& mask) : QLineEdit(parent), col(col), row(row), mask(mask) {}

    // The text handed to the cell: with a mask, unfilled positions as blanks, and a
    // trailing part after the mask's last blank left out when all its positions are
    // unfilled (a date without its time).
    QString HandedText() const {
        if (mask.isEmpty()) return text();
        QString shown = displayText();
        for (QChar& c : shown)
            if (c == u'_') c = u' ';
        const qsizetype lastBlank = mask.lastIndexOf(u' ');
        if (lastBlank > 0 && lastBlank < shown.size()) {
            bool tailEmpty = true;
            for (qsizetype i = lastBlank + 1; i < mask.size() && i < shown.size(); ++i)
                if (IsMaskPlaceholder(mask[i]) && shown[i] != u' ') tailEmpty = false;
            if (tailEmpty) shown.truncate(lastBlank);
        }
        return shown;
    }

    const int col;
    const int row;
    const QString mask;
    bool loaded = false;
    bool edited = false;
};

class TGridDelegate final : public QStyledItemDelegate {
public:
    explicit TGridDelegate(TSortGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
        return grid_->CreateEditor(parent, index);
    }

    // Loads the cell once: the cell follows the editor keystroke by keystroke, and the
    // view's refresh after each write must not put the caret back.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        auto* cellEditor = static_cast<TCellEditor*>(editor);
        if (cellEditor->loaded) return;
        cellEditor->loaded = true;
        cellEditor->setText(grid_->model_->CellText(grid_->model_->GridCol(index), grid_->model_->GridRow(index)));
    }

    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}

    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override {
        editor->setGeometry(option.rect);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        grid_->PaintCell(*painter, grid_->model_->GridCol(index), grid_->model_->GridRow(index), option.rect, false,
                         option.state & QStyle::State_Selected);
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {64, TSortGrid::kRowHeight};
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                grid_->EditorEnter(static_cast<TCellEditor*>(object));
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    TSortGrid* grid_;
};

// Headers that draw their sections as the grid's fixed cells.
class TGridHeader final : public QHeaderView {
public:
    TGridHeader(Qt::Orientation orientation, TSortGrid* grid) : QHeaderView(orientation, grid), grid_(grid) {}

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        if (!rect.isValid() || !grid_->model_) return;
        QStyleOptionHeader option;
        initStyleOption(&option);
        option.rect = rect;
        option.section = logicalIndex;
        option.text.clear();
        option.state |= QStyle::State_Raised;
        if (isEnabled()) option.state |= QStyle::State_Enabled;
        style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);
        const bool horizontal = orientation() == Qt::Horizontal;
        const int col = horizontal ? logicalIndex + grid_->model_->FixedCols() : 0;
        const int row = horizontal ? 0 : logicalIndex + grid_->model_->FixedRows();
        grid_->PaintCell(*painter, col, row, rect, true, false);
    }

private:
    TSortGrid* grid_;
};

TSortGrid::TSortGrid(QWidget* parent) : QTableView(parent) {
    horizontal_ = new TGridHeader(Qt::Horizontal, this);
    vertical_ = new TGridHeader(Qt::Vertical, this);
    setHorizontalHeader(horizontal_);
    setVerticalHeader(vertical_);
    setItemDelegate(new TGridDelegate(this));

    setShowGrid(false);
    setWordWrap(false);
    setTabKeyNavigation(false);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed);
    setCornerButtonEnabled(true);

    vertical_->setMinimumSectionSize(1);
    vertical_->setDefaultSectionSize(kRowHeight);
    vertical_->setSectionResizeMode(QHeaderView::Fixed);
    vertical_->setSectionsMovable(true);
    vertical_->setFirstSectionMovable(true);
    vertical_->setSectionsClickable(false);
    vertical_->setHighlightSections(false);
    vertical_->setFixedWidth(18);

    horizontal_->setMinimumSectionSize(0);
    horizontal_->setDefaultSectionSize(64);
    horizontal_->setSectionResizeMode(QHeaderView::Interactive);
    horizontal_->setSectionsMovable(true);
    horizontal_->setFirstSectionMovable(true);
    horizontal_->setSectionsClickable(false);
    horizontal_->setHighlightSections(false);
    horizontal_->setStretchLastSection(false);
    horizontal_->setFixedHeight(kRowHeight);

    horizontal_->viewport()->installEventFilter(this);
    vertical_->viewport()->installEventFilter(this);
    for (auto* button : findChildren<QAbstractButton*>()) {
        if (button->parent() == this) {  // the corner cell
            corner_ = button;
            corner_->installEventFilter(this);
        }
    }

    connect(vertical_, &QHeaderView::sectionMoved, this,
            [this](int, int oldVisual, int newVisual) { OnSectionMoved(Qt::Vertical, oldVisual, newVisual); });
    connect(horizontal_, &QHeaderView::sectionMoved, this,
            [this](int, int oldVisual, int newVisual) { OnSectionMoved(Qt::Horizontal, oldVisual, newVisual); });
    connect(qApp, &QApplication::focusChanged, this, &TSortGrid::OnFocusChanged);
}

TSortGrid::~TSortGrid() { disconnect(qApp, nullptr, this, nullptr); }

void TSortGrid::SetGridModel(TGridModel* model) {
    model_ = model;
    setModel(model);
    connect(model, &QAbstractItemModel::modelReset, this, &TSortGrid::OnModelReset);
    OnModelReset();
}

void TSortGrid::OnModelReset() {
    UpdateFixedParts();
    if (!currentIndex().isValid() && model_->rowCount() > 0 && model_->columnCount() > 0)
        selectionModel()->setCurrentIndex(model_->index(0, 0), QItemSelectionModel::ClearAndSelect);
    TakeBaseline();
}

void TSortGrid::UpdateFixedParts() {
    horizontal_->setVisible(model_->FixedRows() > 0);
    vertical_->setVisible(model_->FixedCols() > 0);
}

int TSortGrid::Col() const {
    const QModelIndex current = currentIndex();
    return current.isValid() && model_ ? model_->GridCol(current) : -1;
}

int TSortGrid::Row() const {
    const QModelIndex current = currentIndex();
    return current.isValid() && model_ ? model_->GridRow(current) : -1;
}

void TSortGrid::SetCurrentCell(int col, int row) {
    const QModelIndex cell = model_->IndexOfCell(col, row);
    if (cell.isValid()) selectionModel()->setCurrentIndex(cell, QItemSelectionModel::ClearAndSelect);
}

int TSortGrid::ColWidth(int col) const {
    if (!model_ || col < 0) return 0;
    if (col < model_->FixedCols()) return vertical_->width();
    return horizontal_->sectionSize(col - model_->FixedCols());
}

void TSortGrid::SetColWidth(int col, int width) {
    if (!model_ || col < 0 || col >= model_->GridColCount()) return;
    width = std::max(0, width);
    if (col < model_->FixedCols())
        vertical_->setFixedWidth(width);
    else
        horizontal_->resizeSection(col - model_->FixedCols(), width);
}

QWidget* TSortGrid::CellWidget(int col, int row) const {
    if (!model_) return nullptr;
    const bool fixedCol = col < model_->FixedCols(), fixedRow = row < model_->FixedRows();
    if (fixedCol && fixedRow) return corner_;
    if (fixedRow) return horizontal_->viewport();
    if (fixedCol) return vertical_->viewport();
    return viewport();
}

QRect TSortGrid::CellRect(int col, int row) const {
    if (!model_) return {};
    const int fc = model_->FixedCols(), fr = model_->FixedRows();
    const bool fixedCol = col < fc, fixedRow = row < fr;
    if (fixedCol && fixedRow) return corner_ ? corner_->rect() : QRect();
    if (fixedRow) {
        const int section = col - fc;
        return {horizontal_->sectionViewportPosition(section), 0, horizontal_->sectionSize(section), horizontal_->height()};
    }
    if (fixedCol) {
        const int section = row - fr;
        return {0, vertical_->sectionViewportPosition(section), vertical_->width(), vertical_->sectionSize(section)};
    }
    return visualRect(model_->IndexOfCell(col, row));
}

bool TSortGrid::EditorMode() const { return !editor_.isNull(); }

QLineEdit* TSortGrid::Editor() const { return editor_.data(); }

void TSortGrid::ShowEditor() {
    if (!EditorMode() && currentIndex().isValid()) edit(currentIndex());
}

QString TSortGrid::QtInputMask(const QString& mask, char dateSeparator, char timeSeparator) {
    static const QString special = QStringLiteral("AaNnXx90Dd#HhBb><!\\[]{}");
    QString qt;
    for (QChar c : mask) {
        if (c == u'0')
            qt += u'9';
        else if (c == u'9')
            qt += u'0';
        else if (c == u'/')
            qt += QChar::fromLatin1(dateSeparator);
        else if (c == u':')
            qt += QChar::fromLatin1(timeSeparator);
        else if (special.contains(c))
            qt += QStringLiteral("\\") + c;
        else
            qt += c;
    }
    return qt + QStringLiteral(";_");
}

QWidget* TSortGrid::CreateEditor(QWidget* parent, const QModelIndex& index) {
    const int col = model_->GridCol(index), row = model_->GridRow(index);
    QString mask;
    if (OnGetEditMask) OnGetEditMask(col, row, mask);
    auto* editor = new TCellEditor(parent, col, row, mask);
    editor->setFrame(false);
    editor->setFont(font());
    if (!mask.isEmpty()) editor->setInputMask(QtInputMask(mask, DateLocale.dateSeparator, DateLocale.timeSeparator));
    connect(editor, &QLineEdit::textEdited, this, [this, editor] { EditorTextEdited(editor); });
    editor_ = editor;
    return editor;
}

void TSortGrid::EditorTextEdited(TCellEditor* editor) {
    editor->edited = true;
    const QString text = editor->HandedText();
    if (text != model_->CellText(editor->col, editor->row)) {
        model_->SetModified(true);
        model_->SetCellText(editor->col, editor->row, text);
    }
    if (OnSetEditText) OnSetEditText(editor->col, editor->row, text);
}

void TSortGrid::EditorEnter(TCellEditor* editor) {
    if (focused_) ValidateCell();
    QPointer<TCellEditor> open(editor);
    setFocus(Qt::OtherFocusReason);
    if (open && editor_ == editor) closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void TSortGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    auto* cellEditor = static_cast<TCellEditor*>(editor);
    if (editor_ == cellEditor) editor_.clear();
    // The cell already holds every change; a changed editor reports its text once more.
    if (cellEditor->edited && OnSetEditText) OnSetEditText(cellEditor->col, cellEditor->row, cellEditor->HandedText());
    cellEditor->edited = false;
    QTableView::closeEditor(editor, hint);
}

void TSortGrid::CloseOpenEditor() {
    if (!editor_) return;
    // The focus goes to the grid first: a hidden editor would hand it to some other
    // widget, and the grid would count as left.
    setFocus(Qt::MouseFocusReason);
    if (editor_) closeEditor(editor_, QAbstractItemDelegate::NoHint);
}

bool TSortGrid::OwnsWidget(QWidget* widget) const { return widget && (widget == this || isAncestorOf(widget)); }

bool TSortGrid::HasGridFocus() const { return OwnsWidget(QApplication::focusWidget()); }

void TSortGrid::OnFocusChanged(QWidget* old, QWidget* now) {
    // A window losing or regaining activation is not the grid losing its focus.
    if (!now) return;
    // A press on the headers hands the focus to the grid before the press arrives,
    // which closes the editor: the press must still count as one made while editing.
    if (dynamic_cast<TCellEditor*>(old) && OwnsWidget(old) && QGuiApplication::mouseButtons() != Qt::NoButton) {
        editorLostToPress_ = true;  // until the press itself arrives
    }
    const bool wasIn = OwnsWidget(old), nowIn = OwnsWidget(now);
    if (wasIn && !nowIn) {
        if (focused_ && !checking_) ValidateCell();
        focused_ = false;
    } else if (nowIn && !focused_) {
        focused_ = true;
        TakeBaseline();
    }
}

void TSortGrid::TakeBaseline() {
    baseCol_ = Col();
    baseRow_ = Row();
    baseText_ = model_ ? model_->CellText(baseCol_, baseRow_) : QString();
    baseModified_ = model_ && model_->Modified();
}

void TSortGrid::ValidateCell() {
    if (checking_ || !model_) return;
    {
        TFlagGuard guard(checking_);
        const int col = baseCol_, row = baseRow_;
        const QString text = model_->CellText(col, row);
        if (col >= 0 && row >= 0 && text != baseText_) {
            QString value = text;
            bool valid = true;
            if (OnCellValidate) OnCellValidate(col, row, value, valid);
            const QString now = model_->CellText(col, row);
            if (valid) {
                if (value != now) model_->SetCellText(col, row, value);
            } else {
                model_->SetCellText(col, row, value != now ? value : baseText_);
                model_->SetModified(baseModified_);
            }
        }
    }
    TakeBaseline();
}

void TSortGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (focused_ && !restructuring_) ValidateCell();
}

void TSortGrid::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (focused_) ValidateCell();
        if (!EditorMode()) ShowEditor();
        return;
    }
    // Keys that would insert or delete rows and columns do nothing here.
    QTableView::keyPressEvent(event);
}

void TSortGrid::FireMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int col, int row) {
    if (OnMouseDown) OnMouseDown(button, shift, col, row);
}

void TSortGrid::HandleCellPress(QMouseEvent* event) {
    editorLostToPress_ = false;
    const QModelIndex cell = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && cell.isValid()) {
        const bool wasCurrent = cell == currentIndex();
        QTableView::mousePressEvent(event);
        setFocus(Qt::MouseFocusReason);
        if (wasCurrent) {
            if (focused_) ValidateCell();
            ShowEditor();
        }
    } else {
        CloseOpenEditor();
        setFocus(Qt::MouseFocusReason);
    }
    if (cell.isValid())
        FireMouseDown(event->button(), event->modifiers(), model_->GridCol(cell), model_->GridRow(cell));
    else
        FireMouseDown(event->button(), event->modifiers(), -1, -1);
}

void TSortGrid::mousePressEvent(QMouseEvent* event) { HandleCellPress(event); }

// Each press of a double click acts as a press.
void TSortGrid::mouseDoubleClickEvent(QMouseEvent* event) { HandleCellPress(event); }

bool TSortGrid::SortReleaseAllowed(const QMouseEvent* event) const {
    return HasGridFocus() && !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) &&
           event->buttons() == Qt::NoButton;
}

bool TSortGrid::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    const bool mouse = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick ||
                       type == QEvent::MouseButtonRelease || type == QEvent::MouseMove;
    if (!mouse || !model_) return QTableView::eventFilter(watched, event);
    auto* mouseEvent = static_cast<QMouseEvent*>(event);
    if (watched == horizontal_->viewport()) return HeaderMouse(Qt::Horizontal, mouseEvent);
    if (watched == vertical_->viewport()) return HeaderMouse(Qt::Vertical, mouseEvent);
    if (watched == corner_) return CornerMouse(mouseEvent);
    return QTableView::eventFilter(watched, event);
}

bool TSortGrid::HeaderMouse(Qt::Orientation orientation, QMouseEvent* event) {
    const QEvent::Type type = event->type();
    const QPoint pos = event->position().toPoint();
    TGridHeader* header = orientation == Qt::Horizontal ? horizontal_ : vertical_;
    const int logical = header->logicalIndexAt(orientation == Qt::Horizontal ? pos.x() : pos.y());
    const bool inside = logical >= 0 && header->rect().contains(pos);
    const int col = !inside ? -1 : orientation == Qt::Horizontal ? logical + model_->FixedCols() : 0;
    const int row = !inside ? -1 : orientation == Qt::Horizontal ? 0 : logical + model_->FixedRows();

    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        editingAtPress_ = EditorMode() || editorLostToPress_;
        editorLostToPress_ = false;
        CloseOpenEditor();
        setFocus(Qt::MouseFocusReason);
        if (orientation == Qt::Vertical && event->button() == Qt::LeftButton && inside) {
            // Whether this press toggles or moves the row is known only at release.
            pendingMarker_ = {true, row, event->modifiers(), pos};
            return false;
        }
        if (orientation == Qt::Horizontal && event->button() != Qt::LeftButton) sortPressButton_ = event->button();
        FireMouseDown(event->button(), event->modifiers(), col, row);
        return event->button() != Qt::LeftButton;
    }
    if (type == QEvent::MouseMove) {
        if (pendingMarker_.active && (pos - pendingMarker_.pos).manhattanLength() >= QApplication::startDragDistance())
            pendingMarker_.active = false;
        return false;
    }
    // Release.
    if (orientation == Qt::Vertical && event->button() == Qt::LeftButton && pendingMarker_.active) {
        pendingMarker_.active = false;
        FireMouseDown(Qt::LeftButton, pendingMarker_.shift, 0, pendingMarker_.row);
        return false;
    }
    if (orientation == Qt::Horizontal && event->button() != Qt::LeftButton && event->button() == sortPressButton_) {
        sortPressButton_ = Qt::NoButton;
        if (inside && SortReleaseAllowed(event)) SortByColumn(col);
        editingAtPress_ = false;
        return true;
    }
    return false;
}

bool TSortGrid::CornerMouse(QMouseEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        editingAtPress_ = EditorMode() || editorLostToPress_;
        editorLostToPress_ = false;
        CloseOpenEditor();
        setFocus(Qt::MouseFocusReason);
        cornerPressButton_ = event->button();
        FireMouseDown(event->button(), event->modifiers(), 0, 0);
        return true;
    }
    if (type == QEvent::MouseButtonRelease && event->button() == cornerPressButton_) {
        cornerPressButton_ = Qt::NoButton;
        const bool sortButton = event->button() == Qt::LeftButton || event->button() == Qt::RightButton ||
                                event->button() == Qt::MiddleButton;
        if (sortButton && corner_->rect().contains(event->position().toPoint()) && SortReleaseAllowed(event))
            SortByColumn(0);
        editingAtPress_ = false;
    }
    return true;
}

void TSortGrid::SortByColumn(int col) {
    sortAscending_ = !sortAscending_;
    sortColumn_ = col;
    horizontal_->viewport()->update();
    const bool editing = editingAtPress_ || EditorMode();
    editingAtPress_ = false;
    if (!model_ || editing || model_->GridRowCount() - model_->FixedRows() < 2) return;

    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct TRestoreCursor {
        ~TRestoreCursor() { QApplication::restoreOverrideCursor(); }
    } restoreCursor;

    // A text just typed is judged in its own row, before the rows move.
    if (focused_) ValidateCell();
    const int first = model_->FixedRows(), count = model_->GridRowCount() - first;
    std::vector<std::string_view> texts;
    texts.reserve(static_cast<std::size_t>(count));
    for (int row = first; row < first + count; ++row) texts.push_back(model_->CellBytes(col, row));
    std::vector<int> order = SortedOrder(texts, !sortAscending_, DecimalSeparator, DateLocale);
    bool changed = false;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i] != static_cast<int>(i)) changed = true;
        order[i] += first;
    }
    if (changed) {
        TFlagGuard guard(restructuring_);
        model_->ReorderGridRows(first, order);
        model_->SetModified(true);
    }
    TakeBaseline();
}

void TSortGrid::OnSectionMoved(Qt::Orientation orientation, int oldVisual, int newVisual) {
    if (revertingMove_ || !model_) return;
    TGridHeader* header = orientation == Qt::Horizontal ? horizontal_ : vertical_;
    {
        // The model holds the order; the header goes back to showing it as it is.
        TFlagGuard guard(revertingMove_);
        header->moveSection(newVisual, oldVisual);
    }
    if (focused_) ValidateCell();
    TFlagGuard guard(restructuring_);
    if (orientation == Qt::Vertical) {
        const int fr = model_->FixedRows();
        model_->MoveGridRow(oldVisual + fr, newVisual + fr);
    } else {
        const int fc = model_->FixedCols();
        std::vector<int> widths;
        for (int i = 0; i < horizontal_->count(); ++i) widths.push_back(horizontal_->sectionSize(i));
        model_->MoveGridColumn(oldVisual + fc, newVisual + fc);
        // A column takes its width along.
        const int width = widths[static_cast<std::size_t>(oldVisual)];
        widths.erase(widths.begin() + oldVisual);
        widths.insert(widths.begin() + newVisual, width);
        for (int i = 0; i < static_cast<int>(widths.size()); ++i) horizontal_->resizeSection(i, widths[static_cast<std::size_t>(i)]);
    }
    model_->SetModified(true);
    TakeBaseline();
}

void TSortGrid::InsertRow(int index) {
    if (focused_) ValidateCell();
    {
        TFlagGuard guard(restructuring_);
        model_->InsertGridRow(index);
    }
    UpdateFixedParts();
    TakeBaseline();
}

void TSortGrid::DeleteRow(int index) {
    if (focused_) ValidateCell();
    {
        TFlagGuard guard(restructuring_);
        model_->DeleteGridRow(index);
    }
    UpdateFixedParts();
    if (!currentIndex().isValid() && model_->rowCount() > 0 && model_->columnCount() > 0)
        selectionModel()->setCurrentIndex(model_->index(0, 0), QItemSelectionModel::ClearAndSelect);
    TakeBaseline();
}

void TSortGrid::PaintCell(QPainter& painter, int col, int row, const QRect& rect, bool header, bool selected) {
    DefaultDrawing = true;
    if (OnGetCellFormat) OnGetCellFormat(col, row);
    if (!header && selected) painter.fillRect(rect, palette().brush(QPalette::Highlight));
    if (DefaultDrawing) {
        painter.save();
        painter.setClipRect(rect);
        painter.setFont(font());
        painter.setPen(palette().color(header ? QPalette::ButtonText : selected ? QPalette::HighlightedText : QPalette::Text));
        int x = rect.left() + 2;
        if (header && row == 0 && col == sortColumn_ && col >= model_->FixedCols()) {
            // The sort arrow in front of the caption: up after a descending sort.
            const int top = rect.top() + (rect.height() - 4) / 2;
            QPolygon arrow;
            if (sortAscending_)
                arrow << QPoint(x, top) << QPoint(x + 6, top) << QPoint(x + 3, top + 3);
            else
                arrow << QPoint(x, top + 3) << QPoint(x + 6, top + 3) << QPoint(x + 3, top);
            painter.setBrush(Qt::black);
            painter.setPen(Qt::black);
            painter.drawPolygon(arrow);
            painter.setPen(palette().color(QPalette::ButtonText));
            x += 10;
        }
        painter.drawText(QRect(x, rect.top() + 2, rect.right() - x + 1, rect.height() - 2),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, model_->CellText(col, row));
        painter.restore();
    } else if (OnDrawCell) {
        painter.save();
        OnDrawCell(col, row, rect, painter);
        painter.restore();
    }
    DefaultDrawing = true;
}
