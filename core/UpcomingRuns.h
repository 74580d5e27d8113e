#pragma once
// The launches a schedule will make, by the tick's rules, computed per row from its next
// run and cycle instead of by ticking second by second.
//
// What the tick does to a row, and so what this assumes: a valid active row is launched on
// the first tick in the minute that begins at its next run, when the clock's weekday then is
// named in its cycle; every tick rolls the next run forward by whole cycles to the first time
// after now and writes it back as "hh:mm", which drops any seconds. With a tick every second,
// the clock at a launch lies within a second of the next run, so a launch counts on the
// weekday of its next run (the one of `from` for a row already due at `from`).
//
// Daylight saving, in the local zone: a run at a wall-clock time the clocks jump over in
// spring is listed at the time they jump to, where the first tick after the change makes it,
// once; in autumn each wall-clock time is listed once, as the tick launches it only once.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/DateTime.h"
#include "core/RowPlan.h"
#include "core/ScheduleTable.h"

namespace tarvimo {

struct TUpcomingRun {
    TScheduleDateTime when;  // the next run the launch belongs to; for a skipped one, the launch
    int row;
};

// The first `count` launches from `from` on, in the order the tick makes them: by time, rows
// in table order on a tie; rows already due at `from` come first, launched together.
// Rows whose plan is not rpRuns never appear. Each row costs O(1) to start for cycles up to
// a day and at most one week of steps beyond, however many rows there are.
std::vector<TUpcomingRun> UpcomingRuns(const TScheduleTable& table, TScheduleDateTime from,
                                       std::size_t count);
// The same for one row read on its own (an export asks for the row's first runs).
std::vector<TUpcomingRun> UpcomingRuns(const TScheduleRow& row, TScheduleDateTime from, std::size_t count);

}  // namespace tarvimo
