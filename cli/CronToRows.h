#pragma once
// A crontab schedule as schedule rows: each row a start time and a cycle that fires on
// a fixed set of times of day, on the weekdays cron runs, so that the rows together fire
// at exactly cron's times, each time once.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/CrontabLine.h"

namespace tarvimo::cli {

struct TCronRow {
    std::int64_t nextRunMs = 0;  // local wall-clock, ms since 30.12.1899 00:00
    std::string cycleText;       // Windows-1252, as the cycle dialog composes it
};

struct TCronRows {
    std::vector<TCronRow> rows;
    std::string reason;  // set, and no rows, when cron's times cannot be matched
};

inline constexpr std::size_t kMostRowsPerCronLine = 24;

// Only schedules that repeat every week can become rows (a cycle counts minutes, hours,
// days or weeks, never calendar months): months and days of the month must be unrestricted,
// unless cron's either-or rule makes every day run anyway. The times of day are split into
// the fewest cycles that give exactly them (cli/DayTimeCosets.h); more than `mostRows` rows
// is refused.
// Each row's next run is its first time after `nowMs` on which cron runs.
TCronRows RowsForCronSchedule(const TCronSchedule& schedule, std::int64_t nowMs,
                              std::size_t mostRows = kMostRowsPerCronLine);

}  // namespace tarvimo::cli
