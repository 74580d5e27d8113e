#pragma once
// What the sortable grid needs of its cell store: a table model whose cells are
// single-byte texts, addressed in grid coordinates. What the bytes mean (their
// characters, how a column sorts, which characters a cell refuses) is the model's.
// Row 0 is the fixed caption row and column 0 the fixed column, each only while the
// table has more than one row (column); the Qt model itself shows the cells below and
// right of them, and the view shows the fixed ones in its headers.

#include <QAbstractTableModel>
#include <QString>
#include <QValidator>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    virtual int GridColCount() const = 0;
    // The columns the views show: the first ones, all of them in any real schedule.
    virtual int ShownColCount() const { return GridColCount(); }
    virtual int GridRowCount() const = 0;
    int FixedCols() const { return GridColCount() > 1 ? 1 : 0; }
    int FixedRows() const { return GridRowCount() > 1 ? 1 : 0; }

    // The cell's bytes; empty outside the table.
    virtual std::string CellBytes(int col, int row) const = 0;
    // The text that cell bytes stand for.
    virtual QString TextOfBytes(std::string_view bytes) const = 0;
    virtual QString CellText(int col, int row) const = 0;
    // As much of the cell's text as a cell can show.
    virtual QString ShownText(int col, int row) const { return CellText(col, row); }
    // Hands `use` the texts of one column's cells from grid row `first` on, read in place
    // rather than copied: the views are valid only while `use` runs.
    virtual void ReadColumn(int col, int first,
                            const std::function<void(const std::vector<std::string_view>&)>& use) const = 0;
    // Hands `use` each row's texts of its first `cols` cells in turn, row 0 first, read
    // in place: the views are valid only while that call runs.
    virtual void ReadRows(
        int cols, const std::function<void(int row, const std::vector<std::string_view>&)>& use) const = 0;
    // Writes one cell and tells the views; never touches Modified.
    virtual void SetCellText(int col, int row, const QString& text) = 0;

    virtual bool Modified() const = 0;
    virtual void SetModified(bool modified) = 0;

    // Structural changes made by the grid; each tells the views and keeps persistent
    // indexes (the current cell among them) on their cells.
    virtual void MoveGridRow(int from, int to) = 0;
    virtual void MoveGridColumn(int from, int to) = 0;
    // newOrder[i] is the old grid row that goes to grid row first + i.
    virtual void ReorderGridRows(int first, const std::vector<int>& newOrder) = 0;
    virtual void InsertGridRow(int index) = 0;
    virtual void DeleteGridRow(int index) = 0;

    // The pixel width of the widest text of the column in the grid's cell font.
    virtual int ColumnTextWidth(int col) const = 0;

    // The order of one column's texts after a sort: result[i] is the index of the text
    // that goes to place i.
    virtual std::vector<int> SortedOrder(const std::vector<std::string_view>& texts,
                                         bool descending) const = 0;
    // The characters an edit mask's '/' and ':' stand for.
    virtual char DateSeparator() const = 0;
    virtual char TimeSeparator() const = 0;
    // The validator of a cell editor, owned by `parent`; none when null.
    virtual QValidator* NewEditValidator(QObject* parent) const = 0;

    // Model index <-> grid coordinates.
    QModelIndex IndexOfCell(int col, int row) const { return index(row - FixedRows(), col - FixedCols()); }
    int GridCol(const QModelIndex& index) const { return index.column() + FixedCols(); }
    int GridRow(const QModelIndex& index) const { return index.row() + FixedRows(); }
};
