#pragma once
// A table as plain rows of strings, to compare whole tables in one expectation.

#include <algorithm>
#include <string>
#include <vector>

#include "core/ScheduleTable.h"

namespace tarvimo::test {

using Rows = std::vector<std::vector<std::string>>;

// Row 0 as the program writes it.
inline const std::vector<std::string> kCaptionRow = {"",       "Beschreibung", "Programm", "Ausf\xFChrung",
                                                     "Zyklus", "Parameter"};

inline Rows CellsOf(const TScheduleTable& table) {
    Rows rows;
    for (int r = 0; r < table.RowCount(); ++r) {
        auto& row = rows.emplace_back();
        for (int c = 0; c < table.ColCount(); ++c) row.push_back(table.GetCell(c, r));
    }
    return rows;
}

// A table as wide as the widest row; shorter rows end in empty cells.
inline TScheduleTable TableOf(const Rows& rows) {
    std::size_t cols = 1;
    for (const auto& row : rows) cols = std::max(cols, row.size());
    TScheduleTable table(static_cast<int>(cols), static_cast<int>(rows.size()));
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            table.SetCell(static_cast<int>(c), static_cast<int>(r), rows[r][c]);
    return table;
}

}  // namespace tarvimo::test
