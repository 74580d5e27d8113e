#include "ui/TableEdits.h"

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

void TTableEdits::WidenColumn(int col) {
    grid_.SetColWidth(col, model_.ColumnTextWidth(col) + 5);
}
