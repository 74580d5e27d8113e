#pragma once
// Which launches of the journal belong to a row of the schedule: the one rule that
// `tarvimo-cli log --row`, the history window's "this row only" and the tool tips' last
// launch go by.
//
// A journal line keeps what the launch was handed of its row (the program and the
// description, and for a launch of the scheduler its parameters, trimmed; the run-at-once
// command hands none) and the row's number at that moment. The number alone goes wrong as
// soon as rows are sorted, moved, inserted or removed: another row takes it over. The texts
// alone cannot tell two equal rows apart. So the texts decide, and the number only tells
// equal rows apart:
// - a launch belongs to a row when its program and description are the row's, and its
//   parameters too unless it was a run at once;
// - when another row of the table matches the launch as well and carries the number the
//   launch was made with, the launch is that row's; when none of the matching rows carries
//   it (they moved since), it belongs to each of them, as nothing tells which one it was.
// A removed row's launches so belong to no row, unless one with the same texts is left.
// Texts are compared as the journal holds them: the cells as UTF-8, whole (a text the
// journal had to cut no longer matches).

#include <optional>
#include <string>
#include <vector>

#include "core/LaunchEvent.h"
#include "core/ScheduleTable.h"

namespace tarvimo {

struct TRowLaunches {
    std::string program;  // UTF-8, as a launch hands them over
    std::string description;
    std::string parameters;  // trimmed
    int row = 0;             // the row's number in the table now
    // The other rows with the same program and description: their numbers, and whether
    // their parameters are this row's too.
    struct TEqualRow {
        int row = 0;
        bool sameParameters = false;
    };
    std::vector<TEqualRow> equalRows;

    bool Holds(const TLaunchEvent& event) const;
};

// The rule for data row `row` of the table as it stands; nullopt outside the data rows.
std::optional<TRowLaunches> RowLaunchesOf(const TScheduleTable& table, const TColumnMap& columns, int row);

}  // namespace tarvimo
