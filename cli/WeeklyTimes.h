#pragma once
// The times a schedule row fires at, as minutes of a week, when the same set repeats
// every week; what crontab lines, systemd calendar events and Kubernetes CronJobs can say.

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvimo::cli {

inline constexpr int kMinutesPerWeek = 7 * 1440;

// Minute 0 is Monday 00:00 local wall-clock time.
using TWeekMinutes = std::bitset<kMinutesPerWeek>;

// What decides a row's times, in local wall-clock milliseconds since 30.12.1899 00:00.
struct TRowTiming {
    std::int64_t nextRunMs = 0;     // the next-run cell's value
    std::int32_t cycleMinutes = 0;  // CycleMinutes, above 0
    std::array<bool, 7> days{};     // the cycle's weekdays, Monday first
    std::int64_t nowMs = 0;         // when the rules are made
    std::int64_t firstRunMs = 0;    // the row's first launch after this minute, on its whole minute
};

struct TWeeklyTimes {
    TWeekMinutes minutes;
    std::string reason;  // set when no weekly rule gives exactly the row's times
};

// Exact or nothing: the cycle must divide a week (so the row's times repeat every week),
// the row must fire on some weekday, and the weekly rule's first time after this minute
// must be the row's first launch (a next run beyond that, a row that starts later, is
// refused). A rule time the clocks skip in spring counts where the row makes it, at the
// first wall-clock time after the change, so the verdict never depends on whether that
// night comes first.
TWeeklyTimes WeeklyTimesOf(const TRowTiming& timing);

// One calendar rule: every combination of its weekdays, hours and minutes.
struct TCalendarRule {
    std::bitset<7> days;  // Monday first
    std::bitset<24> hours;
    std::bitset<60> minutes;
};

// The times split into rules that never share a time, grouping minutes that fall in the
// same hours and weekdays, then hours that fall on the same weekdays.
std::vector<TCalendarRule> CalendarRulesOf(const TWeekMinutes& times);

// The minute of the week (Monday 00:00 is 0) of a local wall-clock time.
int MinuteOfWeek(std::int64_t localMs);

}  // namespace tarvimo::cli
