#include "ui/TableEdits.h"

#include "ui/ScheduleModel.h"
#include "ui/grid/SortGrid.h"

TTableEdits::TTableEdits(TSortGrid& grid, TScheduleModel& model) : grid_(grid), model_(model) {}

const tarvimo::TScheduleTable& TTableEdits::Table() const {
    return model_.Table();
}

bool TTableEdits::AddRowBelowCurrent() {
    const int row = grid_.Row(), col = grid_.Col();
    if (row < 0) return false;
    grid_.InsertRow(row + 1);
    grid_.SetCurrentCell(col, row + 1);
    grid_.scrollTo(grid_.currentIndex());
    model_.SetModified(true);
    return true;
}

void TTableEdits::RemoveCurrentRow() {
    const int row = grid_.Row(), col = grid_.Col();
    const int rowCount = Table().RowCount();
    if (row < 1 || rowCount < 2) return;
    if (rowCount > 2) {
        grid_.DeleteRow(row);
        grid_.SetCurrentCell(col, Table().RowCount() - 1);
    } else {
        grid_.HideEditor();
        for (int c = 0; c < Table().ColCount(); ++c) model_.SetCellText(c, row, QString());
        grid_.TakeBaseline();
    }
    model_.SetModified(true);
}

void TTableEdits::SwitchRow(int row) {
    const bool off = Table().GetCell(tarvimo::scMarker, row) == tarvimo::kMarkerOff;
    model_.SetCellText(tarvimo::scMarker, row, off ? QString() : QStringLiteral("#"));
    model_.SetModified(true);
}

void TTableEdits::SetCycle(int col, int row, const std::string& cycle) {
    if (cycle == Table().GetCell(col, row)) return;
    model_.SetCellText(col, row, TScheduleModel::BytesToText(cycle));
    grid_.TakeBaseline();
    model_.SetModified(true);
}

void TTableEdits::PutText(int col, int row, const QString& text) {
    if (text != model_.CellText(col, row)) {
        model_.SetModified(true);
        model_.SetCellText(col, row, text);
    }
    WidenColumn(col);
}

void TTableEdits::WidenColumn(int col) {
    grid_.SetColWidth(col, model_.ColumnTextWidth(col) + 5);
}
