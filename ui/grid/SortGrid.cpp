#include "ui/grid/SortGrid.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

namespace {

// Sets a flag for the lifetime of the guard, restoring the old value after.
class TFlagGuard {
public:
    // Restoring the old value instead of false keeps an outer guard on the same flag in force when
    // an inner one ends.
    explicit TFlagGuard(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
    ~TFlagGuard() { flag_ = old_; }
    TFlagGuard(const TFlagGuard&) = delete;
    TFlagGuard& operator=(const TFlagGuard&) = delete;

private:
    bool& flag_;
    bool old_;
};

constexpr int kFixedColWidth = 18;
// Around a text the start's fit leaves 10 pixels: 2 before it, where the drawing starts,
// and 8 after.
constexpr int kTextMargin = 10;

}  // namespace

TSortGrid::TSortGrid(QWidget* parent) : QTableView(parent) {
    setHorizontalHeader(new TGridHeader(Qt::Horizontal, *this, this));
    setVerticalHeader(new TGridHeader(Qt::Vertical, *this, this));
    setItemDelegate(new TGridDelegate(*this, this));

    setShowGrid(false);
    setWordWrap(false);
    // Tab and Shift+Tab go to the next and the previous cell, as the arrows go to theirs.
    setTabKeyNavigation(true);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed);

    QHeaderView* across = horizontalHeader();
    across->setMinimumSectionSize(0);
    across->setDefaultSectionSize(64);
    across->setSectionResizeMode(QHeaderView::Interactive);
    across->setFixedHeight(kRowHeight);
    QHeaderView* down = verticalHeader();
    down->setMinimumSectionSize(0);
    down->setDefaultSectionSize(kRowHeight);
    down->setSectionResizeMode(QHeaderView::Fixed);
    down->setFixedWidth(kFixedColWidth);
    across->setSortIndicatorShown(true);
    across->setSortIndicator(-1, Qt::AscendingOrder);  // nothing sorted yet
    for (QHeaderView* header : {across, down}) {
        header->setSectionsMovable(true);
        header->setFirstSectionMovable(true);
        header->setSectionsClickable(false);
        header->setHighlightSections(false);
        header->setStretchLastSection(false);
        header->viewport()->installEventFilter(this);
    }
    // The corner button selects everything in a table view; here it is the corner cell,
    // whose presses the form handles. It stays enabled, as a disabled one gets no presses.
    corner_ = findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
    if (corner_) corner_->installEventFilter(this);

    connect(across, &QHeaderView::sectionMoved, this, [this](int, int oldVisual, int newVisual) {
        OnSectionMoved(Qt::Horizontal, oldVisual, newVisual);
    });
    connect(down, &QHeaderView::sectionMoved, this, [this](int, int oldVisual, int newVisual) {
        OnSectionMoved(Qt::Vertical, oldVisual, newVisual);
    });
    connect(qApp, &QApplication::focusChanged, this, &TSortGrid::OnFocusChanged);
}

// The headers go on sending while the widget below tears down its children; nothing of
// this class may answer them any more.
TSortGrid::~TSortGrid() {
    disconnect(qApp, nullptr, this, nullptr);
    disconnect(horizontalHeader(), nullptr, this, nullptr);
    disconnect(verticalHeader(), nullptr, this, nullptr);
}

void TSortGrid::SetGridModel(TGridModel* model) {
    model_ = model;
    setModel(model);
    // Connected after setModel, so the view's own reset handling runs first and OnModelReset finds
    // the current index already cleared. The direct call below is needed because setModel brings
    // no modelReset.
    connect(model, &QAbstractItemModel::modelReset, this, &TSortGrid::OnModelReset);
    OnModelReset();
}

void TSortGrid::OnModelReset() {
    UpdateFixedParts();
    if (!currentIndex().isValid() && model_->rowCount() > 0 && model_->columnCount() > 0)
        selectionModel()->setCurrentIndex(model_->index(0, 0), QItemSelectionModel::ClearAndSelect);
    TakeBaseline();
}

// A table of one row shows it as data, without the caption header; one of one column
// has no fixed column.
void TSortGrid::UpdateFixedParts() {
    horizontalHeader()->setVisible(model_->FixedRows() > 0);
    verticalHeader()->setVisible(model_->FixedCols() > 0);
}

// Like Row, gives grid coordinates, which count the fixed part: with one fixed column, model
// column 2 is 3. Without a model or a current cell the result is -1.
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

bool TSortGrid::SortArrowAt(int col) const {
    const QHeaderView* header = horizontalHeader();
    // The indicator stands at -1 while no caption carries the arrow. Without the first comparison,
    // column 0 beside one fixed column would give 0 - 1 = -1 and match it.
    return model_ && header->sortIndicatorSection() >= 0 &&
           header->sortIndicatorSection() == col - model_->FixedCols();
}

int TSortGrid::SortedColumnWidth(int col) const {
    if (!model_) return 0;
    return kSortArrowWidth + QFontMetrics(font()).horizontalAdvance(model_->ShownText(col, 0)) + kTextMargin;
}

int TSortGrid::ColWidth(int col) const {
    if (!model_ || col < 0) return 0;
    if (col < model_->FixedCols()) return verticalHeader()->width();
    return columnWidth(col - model_->FixedCols());
}

void TSortGrid::SetColWidth(int col, int width) {
    if (!model_ || col < 0 || col >= model_->GridColCount()) return;
    width = std::max(0, width);
    if (SortArrowAt(col)) width = std::max(width, SortedColumnWidth(col));
    if (col < model_->FixedCols()) {
        // The view places its cells beside the fixed column only when it lays itself out:
        // a shown grid would keep the cells where the old width put them, under the
        // column or apart from it.
        verticalHeader()->setFixedWidth(width);
        updateGeometries();
    } else
        setColumnWidth(col - model_->FixedCols(), width);
}

int TSortGrid::ColumnChrome() const {
    const int fixed = model_ && model_->FixedCols() > 0 ? verticalHeader()->width() : 0;
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
    return 2 * frameWidth() + fixed + scrollBar;
}

QWidget* TSortGrid::CellWidget(int col, int row) const {
    if (!model_) return nullptr;
    const bool fixedCol = col < model_->FixedCols(), fixedRow = row < model_->FixedRows();
    if (fixedCol && fixedRow) return corner_;
    if (fixedRow) return horizontalHeader()->viewport();
    if (fixedCol) return verticalHeader()->viewport();
    return viewport();
}

// The rectangle is relative to the widget that CellWidget returns for the same cell, so the two
// belong together. Section positions already include the scrolling.
QRect TSortGrid::CellRect(int col, int row) const {
    if (!model_) return {};
    const int fc = model_->FixedCols(), fr = model_->FixedRows();
    const bool fixedCol = col < fc, fixedRow = row < fr;
    if (fixedCol && fixedRow) return corner_ ? corner_->rect() : QRect();
    if (fixedRow) {
        const QHeaderView* header = horizontalHeader();
        const int section = col - fc;
        return {header->sectionViewportPosition(section), 0, header->sectionSize(section), header->height()};
    }
    if (fixedCol) {
        const QHeaderView* header = verticalHeader();
        const int section = row - fr;
        if (section < 0 || section >= model_->rowCount()) return {};
        return {0, header->sectionViewportPosition(section), header->width(), header->sectionSize(section)};
    }
    return visualRect(model_->IndexOfCell(col, row));
}

bool TSortGrid::EditorMode() const {
    return !editor_.isNull();
}

QLineEdit* TSortGrid::Editor() const {
    return editor_.data();
}

void TSortGrid::ShowEditor() {
    if (!EditorMode() && currentIndex().isValid()) edit(currentIndex());
}

// The grid's masks use 0 and 9 the other way round from Qt, where 9 demands a digit and 0 merely
// permits one. With a dot as date separator, "00/00" becomes "99.99;_". Other characters with a
// meaning in Qt masks are escaped to stand for themselves, and the ending makes the underscore the
// blank.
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
    emit OnGetEditMask(col, row, mask);
    auto* editor = new TCellEditor(parent, col, row, mask);
    if (QValidator* validator = model_->NewEditValidator(editor)) editor->setValidator(validator);
    // Before the key that opened it reaches the editor.
    editor->openText = model_->CellText(col, row);
    editor->openModified = model_->Modified();
    editor->setFrame(false);
    editor->setFont(font());
    if (!mask.isEmpty())
        editor->setInputMask(QtInputMask(mask, model_->DateSeparator(), model_->TimeSeparator()));
    connect(editor, &QLineEdit::textEdited, this, [this, editor] { EditorTextEdited(editor); });
    editor_ = editor;
    return editor;
}

// Writes through to the model at every keystroke, so closing the editor has nothing left to store.
// The comparison keeps a text equal to the cell's from marking the table modified. The listeners
// hear of the edit either way.
void TSortGrid::EditorTextEdited(TCellEditor* editor) {
    editor->edited = true;
    const QString text = editor->HandedText();
    if (text != model_->CellText(editor->col, editor->row)) {
        model_->SetModified(true);
        model_->SetCellText(editor->col, editor->row, text);
    }
    emit OnSetEditText(editor->col, editor->row, text);
}

void TSortGrid::EditorEnter(TCellEditor* editor) {
    // Guarded before the check: a question box takes the focus, which closes and deletes
    // the editor while the box is still open.
    QPointer<TCellEditor> open(editor);
    if (focused_) ValidateCell();
    setFocus(Qt::OtherFocusReason);
    // Validation and the focus change can each close the editor. The guard tells whether it still
    // exists, editor_ whether it is still the open one; closing it a second time is avoided.
    if (open && editor_ == editor) closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void TSortGrid::EditorTab(TCellEditor* editor, bool forward) {
    // What the editor holds is in the cell already, a mask's unfilled positions as
    // blanks; leaving it is the check's business, never the editor's.
    closeEditor(editor,
                forward ? QAbstractItemDelegate::EditNextItem : QAbstractItemDelegate::EditPreviousItem);
}

void TSortGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    auto* cellEditor = static_cast<TCellEditor*>(editor);
    if (editor_ == cellEditor) editor_.clear();
    // The cell already holds every change; a changed editor reports its text once more.
    // The stock delegate's hint for Escape cancels the edit: the cell and Modified go back
    // to what they were when the editor opened.
    if (cellEditor->edited && hint == QAbstractItemDelegate::RevertModelCache) {
        model_->SetCellText(cellEditor->col, cellEditor->row, cellEditor->openText);
        model_->SetModified(cellEditor->openModified);
        emit OnSetEditText(cellEditor->col, cellEditor->row, cellEditor->openText);
    } else if (cellEditor->edited) {
        emit OnSetEditText(cellEditor->col, cellEditor->row, cellEditor->HandedText());
    }
    cellEditor->edited = false;
    QTableView::closeEditor(editor, hint);
}

void TSortGrid::CloseOpenEditor() {
    if (!editor_) return;
    // The focus goes to the grid first: a hidden editor would hand it to some other
    // widget, and the grid would count as left.
    setFocus(Qt::MouseFocusReason);
    // Asked again because the focus change above may already have closed the editor.
    if (editor_) closeEditor(editor_, QAbstractItemDelegate::NoHint);
}

bool TSortGrid::OwnsWidget(QWidget* widget) const {
    return widget && (widget == this || isAncestorOf(widget));
}

bool TSortGrid::HasGridFocus() const {
    return OwnsWidget(QApplication::focusWidget());
}

void TSortGrid::OnFocusChanged(QWidget* old, QWidget* now) {
    // A window losing or regaining activation is not the grid losing its focus.
    if (!now) return;
    // A press on the headers hands the focus to the grid before the press arrives,
    // which closes the editor: the press must still count as one made while editing.
    if (dynamic_cast<TCellEditor*>(old) && OwnsWidget(old) && QGuiApplication::mouseButtons() != Qt::NoButton)
        editorLostToPress_ = true;  // until the press itself arrives
    // Editor, headers and corner are descendants of the grid, so focus passing between them is no
    // leaving.
    const bool wasIn = OwnsWidget(old), nowIn = OwnsWidget(now);
    if (wasIn && !nowIn) {
        // A message box opened by a validation slot takes the focus too; checking_ keeps that from
        // starting a second validation inside the first.
        if (focused_ && !checking_) ValidateCell();
        focused_ = false;
    } else if (nowIn && !focused_) {
        focused_ = true;
        TakeBaseline();
    }
}

// Position, text and modified state belong together: ValidateCell uses the first two to find a
// change and the last to undo its effect. It has to be called again whenever the current cell gets
// another position.
void TSortGrid::TakeBaseline() {
    baseCol_ = Col();
    baseRow_ = Row();
    baseText_ = model_ ? model_->CellText(baseCol_, baseRow_) : QString();
    baseModified_ = model_ && model_->Modified();
}

void TSortGrid::TableSaved() {
    baseModified_ =
        model_ && baseCol_ >= 0 && baseRow_ >= 0 && model_->CellText(baseCol_, baseRow_) != baseText_;
    // The same for an edit cancelled after the save.
    if (editor_ && model_)
        editor_->openModified = model_->CellText(editor_->col, editor_->row) != editor_->openText;
}

// Judges the baseline's cell, not the current one: when currentChanged calls, the current index
// has already moved on, and the baseline still names the cell just left. A cell whose text equals
// the baseline is not put to the slots.
void TSortGrid::ValidateCell() {
    if (checking_ || !model_) return;
    {
        TFlagGuard guard(checking_);
        const int col = baseCol_, row = baseRow_;
        const QString text = model_->CellText(col, row);
        if (col >= 0 && row >= 0 && text != baseText_) {
            QString value = text;
            bool valid = true;
            emit OnCellValidate(col, row, value, valid);
            // Read again because a slot may have written to the cell itself.
            const QString now = model_->CellText(col, row);
            if (valid) {
                if (value != now) model_->SetCellText(col, row, value);
            } else {
                // For a rejected text, a value altered by the slot takes its place; otherwise the
                // old text returns. If "8:00" was changed to "99:00" and the slot merely sets
                // valid to false, the cell shows "8:00" again. The modified state goes back as
                // well.
                model_->SetCellText(col, row, value != now ? value : baseText_);
                model_->SetModified(baseModified_);
            }
        }
    }
    // Needed even when nothing was changed, as this is where a newly entered cell gets its
    // baseline.
    TakeBaseline();
}

void TSortGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    // While rows or columns move, the baseline's position may already hold another cell's text, so
    // comparing then would judge the wrong cell.
    if (focused_ && !restructuring_) ValidateCell();
}

void TSortGrid::keyPressEvent(QKeyEvent* event) {
    // Tab keeps to the cells; Ctrl+Tab leaves the grid for the next control (the toolbar),
    // as in other views that keep Tab for themselves.
    if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) &&
        (event->modifiers() & Qt::ControlModifier)) {
        QWidget::focusNextPrevChild(event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (focused_) ValidateCell();
        if (!EditorMode()) ShowEditor();
        return;
    }
    QTableView::keyPressEvent(event);
}

void TSortGrid::inputMethodEvent(QInputMethodEvent* event) {
    if (!TypedTabAsKey(this, event)) QTableView::inputMethodEvent(event);
}

// A page is as many rows as the view shows whole, counted from the current row's top.
QModelIndex TSortGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
    const QModelIndex current = currentIndex();
    if (!model_ || !current.isValid() || (cursorAction != MovePageUp && cursorAction != MovePageDown))
        return QTableView::moveCursor(cursorAction, modifiers);
    // At least one row, so paging still moves in a view lower than a row. With a page of 10 in 100
    // rows, paging down from row 95 stops at 99 and paging up from row 3 stops at 0.
    const int page = std::max(1, viewport()->height() / kRowHeight);
    const int row = cursorAction == MovePageDown ? std::min(model_->rowCount() - 1, current.row() + page)
                                                 : std::max(0, current.row() - page);
    return model_->index(row, current.column());
}

void TSortGrid::FireMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int col, int row) {
    emit OnMouseDown(button, shift, col, row);
}

void TSortGrid::HandleCellPress(QMouseEvent* event) {
    editorLostToPress_ = false;
    const QModelIndex cell = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && cell.isValid()) {
        // Asked before the base class handles the press, which makes the pressed cell current.
        // Only a press on the cell that was current already opens the editor; a first press just
        // selects.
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
    // Sent last, so the listeners of a left press find the pressed cell already current. Column
    // and row -1 stand for a press beside the cells.
    if (cell.isValid())
        FireMouseDown(event->button(), event->modifiers(), model_->GridCol(cell), model_->GridRow(cell));
    else
        FireMouseDown(event->button(), event->modifiers(), -1, -1);
}

void TSortGrid::mousePressEvent(QMouseEvent* event) {
    HandleCellPress(event);
}

// Each press of a double click acts as a press.
void TSortGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    HandleCellPress(event);
}

// On a release, buttons() no longer contains the released button, so this asks that no other one
// is still held.
bool TSortGrid::SortReleaseAllowed(const QMouseEvent* event) const {
    return HasGridFocus() &&
           !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) &&
           event->buttons() == Qt::NoButton;
}

bool TSortGrid::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    const bool mouse = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick ||
                       type == QEvent::MouseButtonRelease || type == QEvent::MouseMove;
    if (!mouse || !model_) return QTableView::eventFilter(watched, event);
    auto* mouseEvent = static_cast<QMouseEvent*>(event);
    if (watched == horizontalHeader()->viewport()) return HeaderMouse(Qt::Horizontal, mouseEvent);
    if (watched == verticalHeader()->viewport()) return HeaderMouse(Qt::Vertical, mouseEvent);
    if (watched == corner_) return CornerMouse(mouseEvent);
    return QTableView::eventFilter(watched, event);
}

bool TSortGrid::HeaderMouse(Qt::Orientation orientation, QMouseEvent* event) {
    const QEvent::Type type = event->type();
    const QPoint pos = event->position().toPoint();
    const bool horizontal = orientation == Qt::Horizontal;
    const QHeaderView* header = horizontal ? horizontalHeader() : verticalHeader();
    const int logical = header->logicalIndexAt(horizontal ? pos.x() : pos.y());
    // While a button is held, the header goes on getting events from beyond its edges; a release
    // out there must not count as one on a section.
    const bool inside = logical >= 0 && header->viewport()->rect().contains(pos);
    // With one fixed row and column, section 2 of the horizontal header is column 3, row 0, and
    // section 4 of the vertical one is column 0, row 5. Outside, both are -1.
    const int col = !inside ? -1 : horizontal ? logical + model_->FixedCols() : 0;
    const int row = !inside ? -1 : horizontal ? 0 : logical + model_->FixedRows();

    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        // Read before CloseOpenEditor makes it false; SortByColumn uses it to leave the rows alone
        // when the click ended an edit.
        editingAtPress_ = EditorMode() || editorLostToPress_;
        editorLostToPress_ = false;
        CloseOpenEditor();
        setFocus(Qt::MouseFocusReason);
        if (!horizontal && event->button() == Qt::LeftButton && inside) {
            // Whether this press toggles or moves the row is known only at release.
            pendingMarker_ = {true, row, event->modifiers(), pos};
            // The header must see this press as well, or it could not begin to drag the row.
            return false;
        }
        if (horizontal && event->button() != Qt::LeftButton) sortPressButton_ = event->button();
        FireMouseDown(event->button(), event->modifiers(), col, row);
        // The header's own press (a move or a width change) is the left button's only.
        return event->button() != Qt::LeftButton;
    }
    if (type == QEvent::MouseMove) {
        // Once the mouse has gone as far as a drag needs, the press counts as a move of the row
        // and its OnMouseDown is dropped for good.
        if (pendingMarker_.active &&
            (pos - pendingMarker_.pos).manhattanLength() >= QApplication::startDragDistance())
            pendingMarker_.active = false;
        return false;
    }
    // Release.
    if (!horizontal && event->button() == Qt::LeftButton && pendingMarker_.active) {
        pendingMarker_.active = false;
        // The delayed press is reported with the row and modifier keys it was made with, whatever
        // they are at release.
        FireMouseDown(Qt::LeftButton, pendingMarker_.shift, 0, pendingMarker_.row);
        return false;
    }
    // The left button is left to the header for moves and width changes, so the other buttons sort
    // here. The release must belong to the button last pressed on the header.
    if (horizontal && event->button() != Qt::LeftButton && event->button() == sortPressButton_) {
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
        // Here the left button sorts too, as the corner has nothing to drag.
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
    // Swallowing each mouse event handed over here keeps the button from running its own
    // select-all.
    return true;
}

void TSortGrid::SortByColumn(int col) {
    sortAscending_ = !sortAscending_;
    sortColumn_ = col;
    // The arrow is the header's own; the marker column's header is no caption and shows none.
    horizontalHeader()->setSortIndicator(
        model_ && col >= model_->FixedCols() ? col - model_->FixedCols() : -1,
        sortAscending_ ? Qt::AscendingOrder : Qt::DescendingOrder);
    if (SortArrowAt(col)) SetColWidth(col, ColWidth(col));
    const bool editing = editingAtPress_ || EditorMode();
    editingAtPress_ = false;
    if (!model_ || editing || model_->GridRowCount() - model_->FixedRows() < 2) return;

    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct TRestoreCursor {
        ~TRestoreCursor() { QApplication::restoreOverrideCursor(); }
    } restoreCursor;

    // A text just typed is judged in its own row, before the rows move.
    if (focused_) ValidateCell();
    const int first = model_->FixedRows();
    std::vector<int> order;
    model_->ReadColumn(col, first, [&](const std::vector<std::string_view>& texts) {
        order = model_->SortedOrder(texts, !sortAscending_);
    });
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

// A header only shows a dragged section elsewhere; the table is what the tick and the
// save read by position. So the cells move in the model, and the header goes back to
// showing the model's order as it is.
void TSortGrid::OnSectionMoved(Qt::Orientation orientation, int oldVisual, int newVisual) {
    // Moving the section back emits sectionMoved again, and the flag stops that second round here.
    if (revertingMove_ || !model_) return;
    QHeaderView* header = orientation == Qt::Horizontal ? horizontalHeader() : verticalHeader();
    {
        TFlagGuard guard(revertingMove_);
        header->moveSection(newVisual, oldVisual);
    }
    // The typed text is judged while the baseline's position still names its cell.
    if (focused_) ValidateCell();
    TFlagGuard guard(restructuring_);
    if (orientation == Qt::Vertical) {
        const int fr = model_->FixedRows();
        model_->MoveGridRow(oldVisual + fr, newVisual + fr);
    } else {
        const int fc = model_->FixedCols();
        std::vector<int> widths;
        // Read after the section went back, so the list follows the model's old column order.
        for (int i = 0; i < header->count(); ++i) widths.push_back(header->sectionSize(i));
        model_->MoveGridColumn(oldVisual + fc, newVisual + fc);
        // A column takes its width along.
        const int width = widths[static_cast<std::size_t>(oldVisual)];
        // Dragging the first of the widths 50, 60, 70 to the end takes out 50, leaving 60, 70, and
        // puts it in at place 2: 60, 70, 50.
        widths.erase(widths.begin() + oldVisual);
        widths.insert(widths.begin() + newVisual, width);
        for (int i = 0; i < static_cast<int>(widths.size()); ++i)
            header->resizeSection(i, widths[static_cast<std::size_t>(i)]);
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
    // A second row brings the caption header into view. The baseline follows because an insertion
    // above the current cell shifts its row number.
    UpdateFixedParts();
    TakeBaseline();
}

void TSortGrid::DeleteRow(int index) {
    if (focused_) ValidateCell();
    {
        TFlagGuard guard(restructuring_);
        model_->DeleteGridRow(index);
    }
    // With only one row left, the caption header has to go.
    UpdateFixedParts();
    if (!currentIndex().isValid() && model_->rowCount() > 0 && model_->columnCount() > 0)
        selectionModel()->setCurrentIndex(model_->index(0, 0), QItemSelectionModel::ClearAndSelect);
    TakeBaseline();
}

void TSortGrid::PaintCell(QPainter& painter, const QModelIndex& index, const QRect& rect, bool selected) {
    PaintCell(painter, model_->GridCol(index), model_->GridRow(index), rect, false, selected);
}

QSize TSortGrid::CellSizeHint(const QModelIndex& index) const {
    return {model_->ColumnTextWidth(model_->GridCol(index)) + 5, kRowHeight};
}

void TSortGrid::PaintCell(QPainter& painter, int col, int row, const QRect& rect, bool header,
                          bool selected) {
    bool defaultDrawing = true;
    if (cellPainter_) cellPainter_->GetCellFormat(col, row, defaultDrawing);
    if (!header && selected) painter.fillRect(rect, palette().brush(QPalette::Highlight));
    if (defaultDrawing || !cellPainter_) {
        painter.save();
        painter.setClipRect(rect);
        painter.setFont(font());
        painter.setPen(palette().color(header     ? QPalette::ButtonText
                                       : selected ? QPalette::HighlightedText
                                                  : QPalette::Text));
        int x = rect.left() + 2;
        // The header draws the sort arrow in front of the caption, which moves right.
        if (header && row == 0 && SortArrowAt(col)) x += kSortArrowWidth;
        painter.drawText(QRect(x, rect.top() + 2, rect.right() - x + 1, rect.height() - 2),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, model_->ShownText(col, row));
        painter.restore();
    } else {
        painter.save();
        cellPainter_->DrawCell(col, row, rect, painter);
        painter.restore();
    }
}
