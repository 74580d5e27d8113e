#pragma once
// What a screen reader is told of the sortable grid. The grid is no table view, so Qt
// has no table to offer for it; this is one: the data cells as a table, the caption row
// as column headers and the fixed column as row headers that say whether the row is
// switched on (the marker the form draws there), and can switch it as a click does.
//
// Nothing here is made before an assistive technology asks: the cells are made one by
// one when asked for and kept by their id until the grid's rows or columns change, so a
// hundred thousand rows cost what ten do. Rows coming and going are told by Qt's item
// view, which the grid is; the grid adds the focused cell, the selection and the
// markers, and only while someone listens.
//
// Children are the grid's cells in grid coordinates, row by row: with a caption row
// and a fixed column, child 0 is the corner, children 1.. the captions, and each later
// row starts with its row header. The table interface counts the data cells only.

#include <QAccessibleTableModelChangeEvent>
#include <QAccessibleWidget>
#include <QHash>

class QItemSelection;
class QModelIndex;
class TSortGrid;

class TGridAccessible final : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit TGridAccessible(TSortGrid* grid);
    ~TGridAccessible() override;

    // Makes every grid answer with this interface; any number of calls install it once.
    static void Install();

    // Where the grid's notices go: by default to Qt, which passes them on to the
    // platform's bridge while an assistive technology is active. A handler set here
    // takes every notice instead, bridge or not (the offscreen platform has none that
    // could be made active). Returns the handler it replaces; null restores Qt.
    using TNoticeHandler = void (*)(QAccessibleEvent* event);
    static TNoticeHandler SetNoticeHandler(TNoticeHandler handler);

    // The grid's notices. Each costs nothing while nobody listens.
    static void CurrentCellChanged(TSortGrid* grid, const QModelIndex& current);
    static void SelectionChanged(TSortGrid* grid, const QItemSelection& selected,
                                 const QItemSelection& deselected);
    // The fixed column's texts (the markers) of data rows first .. last changed.
    static void RowHeadersChanged(TSortGrid* grid, int first, int last);

    TSortGrid* Grid() const;
    // The interface of a cell in grid coordinates (fixed ones included); null outside
    // the grid. Made on the first request, then kept.
    QAccessibleInterface* GridCell(int col, int row) const;
    // The child index of a cell in grid coordinates; -1 outside the grid.
    int ChildIndex(int col, int row) const;

    // QAccessibleInterface
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    // QAccessibleTableInterface: rows and columns of the data cells.
    QAccessibleInterface* caption() const override;
    QAccessibleInterface* summary() const override;
    QAccessibleInterface* cellAt(int row, int column) const override;
    int selectedCellCount() const override;
    QList<QAccessibleInterface*> selectedCells() const override;
    QString columnDescription(int column) const override;
    QString rowDescription(int row) const override;
    int selectedColumnCount() const override;
    int selectedRowCount() const override;
    int columnCount() const override;
    int rowCount() const override;
    QList<int> selectedColumns() const override;
    QList<int> selectedRows() const override;
    bool isColumnSelected(int column) const override;
    bool isRowSelected(int row) const override;
    bool selectRow(int row) override;
    bool selectColumn(int column) override;
    bool unselectRow(int row) override;
    bool unselectColumn(int column) override;
    void modelChange(QAccessibleTableModelChangeEvent* event) override;

    // Most cells selectedCells lists: a whole selected table of a hundred thousand rows
    // would otherwise make an interface for each of its cells at once. The count says
    // how many there are.
    static constexpr int kMostSelectedCellsListed = 1000;

private:
    void ForgetCells();
    bool SelectRange(int top, int left, int bottom, int right, bool select);

    // Made cells by grid position, kept by id so that the registry owns them.
    mutable QHash<quint64, QAccessible::Id> cells_;
};
