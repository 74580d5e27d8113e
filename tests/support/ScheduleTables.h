#pragma once
// A schedule table for a test, written the way the file is: the captions, then one row per
// list of cells in column order (marker, description, program, next run, cycle,
// parameters); a shorter list leaves the rest empty.

#include <string>
#include <vector>

#include "core/ScheduleTable.h"

namespace tarvimo::test {

inline TScheduleTable ScheduleWithRows(const std::vector<std::vector<std::string>>& rows) {
    TScheduleTable table(kScheduleColumnCount, 1);
    table.WriteCaptions();
    for (const auto& cells : rows) {
        const int row = table.RowCount();
        table.SetRowCount(row + 1);
        for (int col = 0; col < static_cast<int>(cells.size()); ++col) table.SetCell(col, row, cells[col]);
    }
    return table;
}

}  // namespace tarvimo::test
