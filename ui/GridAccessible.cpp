#include "GridAccessible.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>
#include <QWindow>
#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "ScheduleTable.h"
#include "SortGrid.h"

namespace {

quint64 CellKey(int col, int row) {
    return (quint64(quint32(row)) << 32) | quint32(col);
}

// What the marker in a row's fixed cell means to the form that toggles and draws it:
// "#" switched off, "*" being launched (still switched on), anything else switched on.
bool MarkerSwitchedOn(std::string_view marker) {
    return marker != tarvimo::kMarkerOff;
}

QString MarkerWords(std::string_view marker) {
    if (marker == tarvimo::kMarkerOff) return QStringLiteral("ausgeschaltet");
    if (marker == tarvimo::kMarkerRunning) return QStringLiteral("eingeschaltet, wird gestartet");
    return QStringLiteral("eingeschaltet");
}

// The data row under a y of the viewport (the fixed column shares its coordinates);
// -1 outside every row. Rows are placed by arithmetic from the first row's top.
int DataRowAt(const TSortGrid* grid, int y) {
    const TGridModel* model = grid->GridModel();
    if (model->rowCount() == 0 || model->columnCount() == 0) return -1;
    const int offset = y - grid->visualRect(model->index(0, 0)).top();
    if (offset < 0) return -1;
    const int row = offset / TSortGrid::kRowHeight;
    return row < model->rowCount() ? row : -1;
}

// One cell of the grid, in grid coordinates: a data cell, a caption (the fixed row),
// a row header (the fixed column) or the corner where those two meet. It keeps nothing
// but its place, and asks the grid for everything else each time.
class TGridCellAccessible final : public QAccessibleInterface,
                                  public QAccessibleTableCellInterface,
                                  public QAccessibleActionInterface {
public:
    TGridCellAccessible(TSortGrid* grid, int col, int row) : grid_(grid), col_(col), row_(row) {}

    int Col() const { return col_; }
    int Row() const { return row_; }
    const TSortGrid* Grid() const { return grid_; }

    // QAccessibleInterface
    bool isValid() const override {
        const TGridModel* model = grid_ ? grid_->GridModel() : nullptr;
        return model && col_ < model->GridColCount() && row_ < model->GridRowCount();
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return grid_ ? grid_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return grid_ ? QAccessible::queryAccessibleInterface(grid_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text t) const override {
        if (!isValid()) return {};
        const TGridModel* model = grid_->GridModel();
        if (IsRowHeader()) {
            const std::string_view marker = model->CellBytes(col_, row_);
            if (t == QAccessible::Name) return MarkerWords(marker);
            if (t == QAccessible::Description)
                return MarkerSwitchedOn(marker) ? QStringLiteral("Ein Klick schaltet die Zeile aus")
                                                : QStringLiteral("Ein Klick schaltet die Zeile ein");
            return {};
        }
        if (IsCorner()) return t == QAccessible::Name ? QStringLiteral("Zustand") : QString();
        // Captions and data cells say what the grid draws in them.
        if (t == QAccessible::Name || (t == QAccessible::Value && IsData()))
            return model->CellText(col_, row_);
        return {};
    }
    // Edits go through the grid's editor, where its masks and its check apply.
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!isValid()) return {};
        const QWidget* widget = grid_->CellWidget(col_, row_);
        const QRect cell = grid_->CellRect(col_, row_);
        if (!widget || cell.isEmpty()) return {};
        return {widget->mapToGlobal(cell.topLeft()), cell.size()};
    }

    QAccessible::Role role() const override {
        if (IsData()) return QAccessible::Cell;
        return IsRowHeader() ? QAccessible::RowHeader : QAccessible::ColumnHeader;
    }

    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        const QWidget* widget = grid_->CellWidget(col_, row_);
        const QRect cell = grid_->CellRect(col_, row_);
        if (!grid_->isVisible()) state.invisible = true;
        if (!widget || !widget->isVisible() || !widget->rect().intersects(cell)) state.offscreen = true;
        if (!grid_->isEnabled()) state.disabled = true;
        if (IsRowHeader()) {
            state.checkable = true;
            state.checked = MarkerSwitchedOn(grid_->GridModel()->CellBytes(col_, row_));
            return state;
        }
        if (!IsData()) return state;
        const QModelIndex index = Index();
        state.focusable = true;
        state.selectable = true;
        state.selected = isSelected();
        state.focused = index == grid_->currentIndex();
        state.editable = grid_->editTriggers() != QAbstractItemView::NoEditTriggers &&
                         (index.flags() & Qt::ItemIsEditable);
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableCellInterface && IsData())
            return static_cast<QAccessibleTableCellInterface*>(this);
        if (type == QAccessible::ActionInterface && (IsData() || IsRowHeader()))
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    // QAccessibleTableCellInterface (data cells only)
    bool isSelected() const override {
        const QItemSelectionModel* selection = grid_ ? grid_->selectionModel() : nullptr;
        return selection && isValid() && selection->isSelected(Index());
    }
    QList<QAccessibleInterface*> columnHeaderCells() const override {
        return HeaderCells(col_, grid_ && grid_->GridModel()->FixedRows() > 0 ? 0 : -1);
    }
    QList<QAccessibleInterface*> rowHeaderCells() const override {
        return HeaderCells(grid_ && grid_->GridModel()->FixedCols() > 0 ? 0 : -1, row_);
    }
    int columnIndex() const override { return grid_ ? col_ - grid_->GridModel()->FixedCols() : -1; }
    int rowIndex() const override { return grid_ ? row_ - grid_->GridModel()->FixedRows() : -1; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

    // QAccessibleActionInterface: a data cell becomes the current cell; a row header
    // is pressed as a click on it presses it, which switches the row.
    QStringList actionNames() const override {
        if (IsRowHeader()) return {toggleAction()};
        if (IsData()) return {setFocusAction()};
        return {};
    }
    void doAction(const QString& name) override {
        if (!isValid() || !grid_->isEnabled()) return;
        if (IsRowHeader() && name == toggleAction()) {
            if (grid_->OnMouseDown) grid_->OnMouseDown(Qt::LeftButton, Qt::NoModifier, col_, row_);
        } else if (IsData() && name == setFocusAction()) {
            grid_->SetCurrentCell(col_, row_);
            grid_->setFocus(Qt::OtherFocusReason);
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    bool IsData() const {
        const TGridModel* model = grid_ ? grid_->GridModel() : nullptr;
        return model && col_ >= model->FixedCols() && row_ >= model->FixedRows();
    }
    bool IsRowHeader() const {
        const TGridModel* model = grid_ ? grid_->GridModel() : nullptr;
        return model && col_ < model->FixedCols() && row_ >= model->FixedRows();
    }
    bool IsCorner() const {
        const TGridModel* model = grid_ ? grid_->GridModel() : nullptr;
        return model && col_ < model->FixedCols() && row_ < model->FixedRows();
    }
    QModelIndex Index() const { return grid_->GridModel()->IndexOfCell(col_, row_); }

    QList<QAccessibleInterface*> HeaderCells(int col, int row) const {
        if (!IsData() || col < 0 || row < 0) return {};
        const auto* table = dynamic_cast<const TGridAccessible*>(parent());
        QAccessibleInterface* header = table ? table->GridCell(col, row) : nullptr;
        if (!header) return {};
        return {header};
    }

    QPointer<TSortGrid> grid_;
    const int col_;
    const int row_;
};

// The grid answers with its table, and so does its viewport: Qt would otherwise give the
// viewport a table of its own over the grid, one that knows neither the caption row nor
// the markers.
QAccessibleInterface* GridAccessibleFactory(const QString& className, QObject* object) {
    if (auto* grid = qobject_cast<TSortGrid*>(object)) return new TGridAccessible(grid);
    if (className == QLatin1String("QWidget") && object && object->isWidgetType()) {
        auto* grid = qobject_cast<TSortGrid*>(object->parent());
        if (grid && grid->viewport() == object) return new TGridAccessible(grid);
    }
    return nullptr;
}

}  // namespace

TGridAccessible::TGridAccessible(TSortGrid* grid) : QAccessibleWidget(grid, QAccessible::Table) {}

TGridAccessible::~TGridAccessible() {
    ForgetCells();
}

// Installed by the grid itself, the first time one is made: every grid answers, in the
// program, its tests and any window that shows one, and no setup can forget it.
void TGridAccessible::Install() {
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(GridAccessibleFactory); });
}

TSortGrid* TGridAccessible::Grid() const {
    return static_cast<TSortGrid*>(widget());
}

void TGridAccessible::ForgetCells() {
    for (const QAccessible::Id id : std::as_const(cells_)) QAccessible::deleteAccessibleInterface(id);
    cells_.clear();
}

int TGridAccessible::ChildIndex(int col, int row) const {
    const TGridModel* model = Grid()->GridModel();
    if (!model || col < 0 || row < 0 || col >= model->GridColCount() || row >= model->GridRowCount())
        return -1;
    return row * model->GridColCount() + col;
}

QAccessibleInterface* TGridAccessible::GridCell(int col, int row) const {
    if (ChildIndex(col, row) < 0) return nullptr;
    const quint64 key = CellKey(col, row);
    if (const auto found = cells_.constFind(key); found != cells_.constEnd()) {
        if (QAccessibleInterface* made = QAccessible::accessibleInterface(found.value())) return made;
    }
    auto* cell = new TGridCellAccessible(Grid(), col, row);
    cells_.insert(key, QAccessible::registerAccessibleInterface(cell));
    return cell;
}

QAccessibleInterface* TGridAccessible::child(int index) const {
    const TGridModel* model = Grid()->GridModel();
    if (!model || index < 0 || index >= childCount()) return nullptr;
    return GridCell(index % model->GridColCount(), index / model->GridColCount());
}

int TGridAccessible::childCount() const {
    const TGridModel* model = Grid()->GridModel();
    return model ? model->GridColCount() * model->GridRowCount() : 0;
}

int TGridAccessible::indexOfChild(const QAccessibleInterface* child) const {
    const auto* cell = dynamic_cast<const TGridCellAccessible*>(child);
    if (!cell || cell->Grid() != Grid() || !cell->isValid()) return -1;
    return ChildIndex(cell->Col(), cell->Row());
}

QAccessibleInterface* TGridAccessible::childAt(int x, int y) const {
    const TSortGrid* grid = Grid();
    const TGridModel* model = grid->GridModel();
    if (!model) return nullptr;
    const QPoint global(x, y);
    const int fc = model->FixedCols(), fr = model->FixedRows();
    const auto hit = [&](const QWidget* widget, QPoint& local) {
        if (!widget || !widget->isVisible()) return false;
        local = widget->mapFromGlobal(global);
        return widget->rect().contains(local);
    };
    QPoint local;
    if (hit(grid->viewport(), local)) {
        const QModelIndex index = grid->indexAt(local);
        return index.isValid() ? GridCell(model->GridCol(index), model->GridRow(index)) : nullptr;
    }
    if (fr > 0 && hit(grid->horizontalHeader()->viewport(), local)) {
        const int section = grid->horizontalHeader()->logicalIndexAt(local.x());
        return section >= 0 ? GridCell(section + fc, 0) : nullptr;
    }
    if (fc > 0 && hit(grid->CellWidget(0, fr), local)) {
        const int row = DataRowAt(grid, local.y());
        return row >= 0 ? GridCell(0, row + fr) : nullptr;
    }
    if (fc > 0 && fr > 0 && hit(grid->CellWidget(0, 0), local)) return GridCell(0, 0);
    return nullptr;
}

QAccessibleInterface* TGridAccessible::focusChild() const {
    const TGridModel* model = Grid()->GridModel();
    const QModelIndex current = Grid()->currentIndex();
    if (!model || !current.isValid()) return nullptr;
    return GridCell(model->GridCol(current), model->GridRow(current));
}

QAccessible::State TGridAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    switch (Grid()->selectionMode()) {
        case QAbstractItemView::MultiSelection:
            state.multiSelectable = true;
            break;
        case QAbstractItemView::ExtendedSelection:
        case QAbstractItemView::ContiguousSelection:
            state.extSelectable = true;
            break;
        default:
            break;
    }
    return state;
}

void* TGridAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

// There is no caption or summary widget; the column headers name the columns.
QAccessibleInterface* TGridAccessible::caption() const {
    return nullptr;
}

QAccessibleInterface* TGridAccessible::summary() const {
    return nullptr;
}

QAccessibleInterface* TGridAccessible::cellAt(int row, int column) const {
    const TGridModel* model = Grid()->GridModel();
    if (!model || row < 0 || column < 0 || row >= rowCount() || column >= columnCount()) return nullptr;
    return GridCell(column + model->FixedCols(), row + model->FixedRows());
}

int TGridAccessible::rowCount() const {
    const TGridModel* model = Grid()->GridModel();
    return model ? model->rowCount() : 0;
}

int TGridAccessible::columnCount() const {
    const TGridModel* model = Grid()->GridModel();
    return model ? model->columnCount() : 0;
}

QString TGridAccessible::columnDescription(int column) const {
    const TGridModel* model = Grid()->GridModel();
    if (!model || column < 0 || column >= columnCount() || model->FixedRows() == 0) return {};
    return model->CellText(column + model->FixedCols(), 0);
}

QString TGridAccessible::rowDescription(int row) const {
    const TGridModel* model = Grid()->GridModel();
    if (!model || row < 0 || row >= rowCount() || model->FixedCols() == 0) return {};
    return MarkerWords(model->CellBytes(0, row + model->FixedRows()));
}

// Counted from the selection's ranges, never cell by cell.
int TGridAccessible::selectedCellCount() const {
    const QItemSelectionModel* selection = Grid()->selectionModel();
    if (!selection) return 0;
    int count = 0;
    for (const QItemSelectionRange& range : selection->selection())
        if (range.isValid()) count += range.width() * range.height();
    return count;
}

QList<QAccessibleInterface*> TGridAccessible::selectedCells() const {
    const QItemSelectionModel* selection = Grid()->selectionModel();
    const TGridModel* model = Grid()->GridModel();
    QList<QAccessibleInterface*> cells;
    if (!selection || !model) return cells;
    for (const QItemSelectionRange& range : selection->selection()) {
        if (!range.isValid()) continue;
        for (int row = range.top(); row <= range.bottom(); ++row) {
            for (int column = range.left(); column <= range.right(); ++column) {
                if (cells.size() >= kMostSelectedCellsListed) return cells;
                if (QAccessibleInterface* cell = cellAt(row, column)) cells.append(cell);
            }
        }
    }
    return cells;
}

namespace {

// Whether the spans (first and last of each, in any order, overlapping or not) together
// cover 0 .. count - 1.
bool SpansCover(std::vector<std::pair<int, int>> spans, int count) {
    std::sort(spans.begin(), spans.end());
    int next = 0;
    for (const auto& [first, last] : spans) {
        if (first > next) return false;
        next = std::max(next, last + 1);
    }
    return count > 0 && next >= count;
}

}  // namespace

// Rows and columns are found from the selection's ranges, never cell by cell: a whole
// table of a hundred thousand rows is one range.
QList<int> TGridAccessible::selectedColumns() const {
    QList<int> columns;
    for (int column = 0; column < columnCount(); ++column)
        if (isColumnSelected(column)) columns.append(column);
    return columns;
}

QList<int> TGridAccessible::selectedRows() const {
    const QItemSelectionModel* selection = Grid()->selectionModel();
    std::vector<std::pair<int, int>> spans;
    if (selection && columnCount() > 0) {
        for (const QItemSelectionRange& range : selection->selection())
            if (range.isValid() && range.left() == 0 && range.right() == columnCount() - 1)
                spans.emplace_back(range.top(), range.bottom());
    }
    std::sort(spans.begin(), spans.end());
    QList<int> rows;
    int next = 0;
    for (const auto& [first, last] : spans) {
        for (int row = std::max(first, next); row <= last; ++row) rows.append(row);
        next = std::max(next, last + 1);
    }
    return rows;
}

int TGridAccessible::selectedColumnCount() const {
    return static_cast<int>(selectedColumns().size());
}

int TGridAccessible::selectedRowCount() const {
    return static_cast<int>(selectedRows().size());
}

bool TGridAccessible::isColumnSelected(int column) const {
    const QItemSelectionModel* selection = Grid()->selectionModel();
    if (!selection || column < 0 || column >= columnCount()) return false;
    std::vector<std::pair<int, int>> spans;
    for (const QItemSelectionRange& range : selection->selection())
        if (range.isValid() && range.left() <= column && column <= range.right())
            spans.emplace_back(range.top(), range.bottom());
    return SpansCover(std::move(spans), rowCount());
}

bool TGridAccessible::isRowSelected(int row) const {
    const QItemSelectionModel* selection = Grid()->selectionModel();
    if (!selection || row < 0 || row >= rowCount()) return false;
    std::vector<std::pair<int, int>> spans;
    for (const QItemSelectionRange& range : selection->selection())
        if (range.isValid() && range.top() <= row && row <= range.bottom())
            spans.emplace_back(range.left(), range.right());
    return SpansCover(std::move(spans), columnCount());
}

bool TGridAccessible::SelectRange(int top, int left, int bottom, int right, bool select) {
    QItemSelectionModel* selection = Grid()->selectionModel();
    const TGridModel* model = Grid()->GridModel();
    if (!selection || !model || Grid()->selectionMode() == QAbstractItemView::NoSelection) return false;
    if (top < 0 || left < 0 || bottom >= rowCount() || right >= columnCount() || top > bottom || left > right)
        return false;
    const QItemSelection range(model->index(top, left), model->index(bottom, right));
    // The grid keeps one rectangle selected: a new one replaces the old.
    const bool single = Grid()->selectionMode() == QAbstractItemView::SingleSelection ||
                        Grid()->selectionMode() == QAbstractItemView::ContiguousSelection;
    selection->select(range, !select  ? QItemSelectionModel::Deselect
                             : single ? QItemSelectionModel::ClearAndSelect
                                      : QItemSelectionModel::Select);
    return true;
}

bool TGridAccessible::selectRow(int row) {
    return SelectRange(row, 0, row, columnCount() - 1, true);
}

bool TGridAccessible::selectColumn(int column) {
    return SelectRange(0, column, rowCount() - 1, column, true);
}

bool TGridAccessible::unselectRow(int row) {
    return SelectRange(row, 0, row, columnCount() - 1, false);
}

bool TGridAccessible::unselectColumn(int column) {
    return SelectRange(0, column, rowCount() - 1, column, false);
}

// Cells are kept by their place, which rows and columns coming, going or moving give to
// other texts: the made ones are dropped and made afresh when asked for. A changed text
// keeps its cell, which reads the text each time.
void TGridAccessible::modelChange(QAccessibleTableModelChangeEvent* event) {
    if (event->modelChangeType() != QAccessibleTableModelChangeEvent::DataChanged) ForgetCells();
}

namespace {

TGridAccessible::TNoticeHandler noticeHandler = nullptr;

// Whether anyone takes the grid's notices: an assistive technology through the
// platform's bridge, or a handler set in its place.
bool SomeoneListens() {
    return noticeHandler || QAccessible::isActive();
}

void Tell(QAccessibleEvent& event) {
    if (noticeHandler)
        noticeHandler(&event);
    else
        QAccessible::updateAccessibility(&event);
}

int ChildIndexOf(const TGridModel& model, const QModelIndex& index) {
    return model.GridRow(index) * model.GridColCount() + model.GridCol(index);
}

}  // namespace

TGridAccessible::TNoticeHandler TGridAccessible::SetNoticeHandler(TNoticeHandler handler) {
    return std::exchange(noticeHandler, handler);
}

// Qt's item view already tells the table itself as focused when the current cell moves
// (it knows no cells of this grid); this tells which cell has the focus now.
void TGridAccessible::CurrentCellChanged(TSortGrid* grid, const QModelIndex& current) {
    const TGridModel* model = grid->GridModel();
    if (!model || !current.isValid() || !grid->hasFocus() || !SomeoneListens()) return;
    QAccessibleEvent focus(grid, QAccessible::Focus);
    focus.setChild(ChildIndexOf(*model, current));
    Tell(focus);
}

// One cell more or less is told as that cell; anything larger as a change within the
// table, for the reader to ask after, since telling a large range would go cell by cell.
void TGridAccessible::SelectionChanged(TSortGrid* grid, const QItemSelection& selected,
                                       const QItemSelection& deselected) {
    const TGridModel* model = grid->GridModel();
    if (!model || !SomeoneListens()) return;
    const auto oneCell = [](const QItemSelection& ranges) {
        return ranges.size() == 1 && ranges.first().width() == 1 && ranges.first().height() == 1;
    };
    const auto send = [&](QAccessible::Event type, const QItemSelection& ranges) {
        QAccessibleEvent event(grid, type);
        if (!ranges.isEmpty()) event.setChild(ChildIndexOf(*model, ranges.first().topLeft()));
        Tell(event);
    };
    if (!(selected.isEmpty() || oneCell(selected)) || !(deselected.isEmpty() || oneCell(deselected))) {
        send(QAccessible::SelectionWithin, {});
        return;
    }
    if (!selected.isEmpty()) send(QAccessible::SelectionAdd, selected);
    if (!deselected.isEmpty()) send(QAccessible::SelectionRemove, deselected);
}

// A row switched on or off (by a click or the row header's action) is told as its
// header's new state and name. A load or an import that rewrites many markers at once
// is not told row by row: the readers ask again.
void TGridAccessible::RowHeadersChanged(TSortGrid* grid, int first, int last) {
    const TGridModel* model = grid->GridModel();
    if (!model || model->FixedCols() == 0 || first != last || !SomeoneListens()) return;
    const int child = (first + model->FixedRows()) * model->GridColCount();
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent state(grid, changed);
    state.setChild(child);
    Tell(state);
    QAccessibleEvent name(grid, QAccessible::NameChanged);
    name.setChild(child);
    Tell(name);
}
