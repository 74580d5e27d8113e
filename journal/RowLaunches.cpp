/*
 * Decides which row of the table a recorded launch belongs to. RowLaunchesOf takes a snapshot of
 * one row's texts and of the rows sharing its program and description; Holds then tests an event
 * against that snapshot without touching the table. RowOfLaunch repeats the two over candidate
 * rows until one holds. A snapshot describes the table as it was read, so an edit or a move calls
 * for a new one.
 */
#include "journal/RowLaunches.h"

#include <algorithm>

#include "core/Cp1252.h"
#include "core/ScheduleRow.h"

namespace tarvimo {

bool TRowLaunches::Holds(const TLaunchEvent& event) const {
    if (event.program != program || event.description != description) return false;
    const bool mine = event.parameters == parameters;
    const auto others = [&](auto&& test) { return std::any_of(equalRows.begin(), equalRows.end(), test); };
    // A run at once hands no parameters over, so they tell nothing about it.
    const bool byParameters =
        event.trigger != TLaunchTrigger::Button &&
        (mine || others([&](const TEqualRow& other) { return other.parameters == event.parameters; }));
    // Another row still has the launch's parameters, so this one, whose own differ, is out.
    if (byParameters && !mine) return false;
    if (event.row == row) return true;
    // A rival takes the launch only if it carries the number and is itself still in question. With
    // rows 3 and 5 both holding the launch's parameters, a launch made as row 5 is refused to row
    // 3; one made as row 9 is held by both.
    return !others([&](const TEqualRow& other) {
        return other.row == event.row && (!byParameters || other.parameters == event.parameters);
    });
}

std::optional<TRowLaunches> RowLaunchesOf(const TScheduleTable& table, const TColumnMap& columns, int row) {
    // Row 0 is no data row: they run from 1 to RowCount() - 1.
    if (row < 1 || row >= table.RowCount()) return std::nullopt;
    const auto cells = table.ReadCells();
    const TScheduleRow value = ReadScheduleRow(cells, columns, row, TMarkerReading::Ignored);
    TRowLaunches launches{Cp1252ToUtf8(value.program),
                          Cp1252ToUtf8(value.description),
                          Cp1252ToUtf8(value.LaunchParameters()),
                          row,
                          {}};
    // Windows-1252 to UTF-8 is one to one, so equal cells are equal texts in the journal.
    for (int other = 1; other < table.RowCount(); ++other) {
        if (other == row || cells.Cell(columns.program, other) != value.program ||
            cells.Cell(columns.description, other) != value.description)
            continue;
        launches.equalRows.push_back({other, Cp1252ToUtf8(TrimText(cells.Cell(columns.parameters, other)))});
    }
    return launches;
}

std::optional<int> RowOfLaunch(const TScheduleTable& table, const TColumnMap& columns,
                               const TLaunchEvent& event) {
    const auto holds = [&](int row) {
        const std::optional<TRowLaunches> launches = RowLaunchesOf(table, columns, row);
        return launches && launches->Holds(event);
    };
    if (holds(event.row)) return event.row;
    // Compared as the cells hold them: one conversion, not one per row.
    bool lossless = true;
    const std::string program = Utf8ToCp1252(event.program, &lossless);
    const std::string description = Utf8ToCp1252(event.description, &lossless);
    // A text with a character outside Windows-1252 can equal no cell, while its lossy form might
    // match a wrong one.
    if (!lossless) return std::nullopt;
    std::vector<int> candidates;
    {
        // This read of the cells ends with the block, before holds() reads the table again.
        const auto cells = table.ReadCells();
        for (int row = 1; row < table.RowCount(); ++row)
            if (row != event.row && cells.Cell(columns.program, row) == program &&
                cells.Cell(columns.description, row) == description)
                candidates.push_back(row);
    }
    for (const int row : candidates)
        if (holds(row)) return row;
    return std::nullopt;
}

}  // namespace tarvimo
