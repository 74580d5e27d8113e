#pragma once
// Which launches of the journal belong to a row of the schedule: the one rule that
// `tarvimo-cli log --row`, the history window's "this row only" and the tool tips' last
// launch go by.
//
// A journal line keeps what the launch was handed of its row (the program and the
// description, and for a launch of the scheduler its parameters, trimmed; the run-at-once
// command hands none) and the row's number at that moment. The number alone goes wrong as
// soon as rows are sorted, moved, inserted or removed: another row takes it over. Program
// and description alone cannot tell two rows of one program apart. So the texts decide,
// and what is left tells the rows that share them apart:
// - a launch belongs only to a row whose program and description are the launch's;
// - among those rows, the ones whose parameters are the launch's (for a launch of the
//   scheduler) are the ones in question, when there are any: a row whose parameters were
//   edited since keeps its launches while no other row has the old ones;
// - among those still in question, the one that carries the number the launch was made
//   under is the one; when none carries it (they moved since), the launch belongs to each
//   of them, as nothing tells which one it was.
// A removed row's launches so belong to no row, unless one with the same texts is left.
// Texts are compared as the journal holds them: the cells as UTF-8, whole (a text the
// journal had to cut no longer matches).

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/LaunchEvent.h"
#include "core/ScheduleTable.h"

namespace tarvimo {

struct TRowLaunches {
    struct TEqualRow;
    TRowLaunches(std::string program, std::string description, std::string parameters = {}, int row = 0,
                 std::vector<TEqualRow> equalRows = {})
        : program(std::move(program)),
          description(std::move(description)),
          parameters(std::move(parameters)),
          row(row),
          equalRows(std::move(equalRows)) {}

    std::string program;  // UTF-8, as a launch hands them over
    std::string description;
    std::string parameters;  // trimmed
    int row = 0;             // the row's number in the table now
    // The other rows with the same program and description: their numbers and parameters.
    struct TEqualRow {
        int row = 0;
        std::string parameters;  // UTF-8, trimmed
    };
    std::vector<TEqualRow> equalRows;

    bool Holds(const TLaunchEvent& event) const;
};

// The rule for data row `row` of the table as it stands; nullopt outside the data rows.
std::optional<TRowLaunches> RowLaunchesOf(const TScheduleTable& table, const TColumnMap& columns, int row);

// The one data row a launch belongs to now, by the rule above: the row of its number when
// it holds the launch, else the first row with its program and description that does
// (its row moved since); nullopt when none does.
std::optional<int> RowOfLaunch(const TScheduleTable& table, const TColumnMap& columns,
                               const TLaunchEvent& event);

}  // namespace tarvimo
