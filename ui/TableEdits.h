#pragma once
// The user's changes to the table that a command makes rather than typing: a row added
// or removed, a row switched off or on, a cycle set through its dialog, a text put into
// a cell. Each is the document's verb (which marks the table changed, to be offered for
// saving), with the grid's current cell, editor and validation baseline around it left
// as typing would leave them. The toolbar's handlers, the row menu and a drop all make
// them here.

#include <QString>
#include <string>

#include "core/ScheduleTable.h"

class TScheduleModel;
class TSortGrid;

namespace tarvimo {
class TScheduleDocument;
}

class TTableEdits {
public:
    // `model` is the grid's, over `document`.
    TTableEdits(TSortGrid& grid, TScheduleModel& model, tarvimo::TScheduleDocument& document);

    const tarvimo::TScheduleTable& Table() const;

    // An empty row below the current one, made current and scrolled to; false without a
    // current row.
    bool AddRowBelowCurrent();
    // The current data row goes; the last data row stays, emptied (its marker too): the
    // table keeps one row.
    void RemoveCurrentRow();
    // The row off ("#"), or on again, as a press on its marker does; the corner (row 0)
    // flips its mark likewise.
    void SwitchRow(int row);
    // A cycle chosen in the cycle dialog; nothing when it is the cell's own.
    void SetCycle(int col, int row, const std::string& cycle);
    // A text put into a data row's cell as typing puts it there (the check of the cell is
    // the caller's); the column widens for it. False when the cell rule
    // (core/CellContent.h) refuses the text: nothing is written.
    bool PutText(int col, int row, const QString& text);
    // A row's run options (core/RunOptions.h) as the document writes them: the first
    // options of a table make its "Optionen" column, which the grid then shows with the
    // current cell and the other columns' widths as they were. False when the cell rule
    // refuses the text: nothing is written.
    bool SetRunOptions(int row, const std::string& text);
    // The column as wide as its widest text and 5 pixels more, as while typing.
    void WidenColumn(int col);

private:
    TSortGrid& grid_;
    TScheduleModel& model_;
    tarvimo::TScheduleDocument& document_;
};
