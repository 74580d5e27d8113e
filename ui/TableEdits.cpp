#include "ui/TableEdits.h"

#include <QScrollBar>
#include <vector>

#include "document/ScheduleDocument.h"
#include "ui/ScheduleModel.h"
#include "ui/grid/SortGrid.h"

TTableEdits::TTableEdits(TSortGrid& grid, TScheduleModel& model, tarvimo::TScheduleDocument& document)
    : grid_(grid), model_(model), document_(document) {}

const tarvimo::TScheduleTable& TTableEdits::Table() const {
    return document_.Table();
}

// The grid inserts through its model, which asks the document: the view follows the one
// row rather than starting afresh.
bool TTableEdits::AddRowBelowCurrent() {
    const int row = grid_.Row(), col = grid_.Col();
    if (row < 0) return false;
    grid_.InsertRow(row + 1);
    grid_.SetCurrentCell(col, row + 1);
    grid_.scrollTo(grid_.currentIndex());
    return true;
}

void TTableEdits::RemoveCurrentRow() {
    const int row = grid_.Row(), col = grid_.Col();
    const int rowCount = Table().RowCount();
    if (row < 1 || rowCount < 2) return;
    if (rowCount > 2) {
        grid_.DeleteRow(row);
        grid_.SetCurrentCell(col, Table().RowCount() - 1);
        return;
    }
    grid_.HideEditor();
    document_.RemoveRow(row);
    model_.FlushChanges();
    grid_.TakeBaseline();
}

void TTableEdits::SwitchRow(int row) {
    if (document_.SwitchRow(row)) {
        model_.FlushChanges();
        return;
    }
    // The corner's mark, which the sort by markers flips along with the order: no data
    // row's, but a change of the file all the same.
    const bool off = Table().GetCell(tarvimo::scMarker, row) == tarvimo::kMarkerOff;
    model_.SetCellText(tarvimo::scMarker, row, off ? QString() : QStringLiteral("#"));
    document_.MarkModified();
}

void TTableEdits::SetCycle(int col, int row, const std::string& cycle) {
    if (cycle == Table().GetCell(col, row)) return;
    document_.SetCell(col, row, cycle);
    model_.FlushChanges();
    grid_.TakeBaseline();
}

bool TTableEdits::PutText(int col, int row, const QString& text) {
    const std::string bytes = TScheduleModel::TextToBytes(text);
    bool fits = true;
    if (bytes != Table().GetCell(col, row)) {
        fits = document_.SetCell(col, row, bytes).Fits();
        model_.FlushChanges();
    }
    WidenColumn(col);
    return fits;
}

// A column appended changes the table's shape, and the grid starts afresh as after a
// load; the user's place and the widths the columns had are put back.
bool TTableEdits::SetRunOptions(int row, const std::string& text) {
    const int colCount = Table().ColCount();
    const int col = grid_.Col(), current = grid_.Row();
    std::vector<int> widths;
    for (int c = 0; c < model_.ShownColCount(); ++c) widths.push_back(grid_.ColWidth(c));
    const int across = grid_.horizontalScrollBar()->value(), down = grid_.verticalScrollBar()->value();
    const bool fits = document_.SetRunOptions(row, text).Fits();
    model_.FlushChanges();
    if (Table().ColCount() != colCount) {
        for (int c = 0; c < static_cast<int>(widths.size()); ++c)
            grid_.SetColWidth(c, widths[static_cast<std::size_t>(c)]);
        if (col >= 0 && current >= 0) grid_.SetCurrentCell(col, current);
        grid_.horizontalScrollBar()->setValue(across);
        grid_.verticalScrollBar()->setValue(down);
    }
    // The new column as wide as its texts (an empty column taking the caption too).
    const int options = tarvimo::ResolveColumns(Table()).options;
    if (options >= 0 && grid_.ColWidth(options) < model_.ColumnTextWidth(options) + 5) WidenColumn(options);
    grid_.TakeBaseline();
    return fits;
}

void TTableEdits::WidenColumn(int col) {
    grid_.SetColWidth(col, model_.ColumnTextWidth(col) + 5);
}
