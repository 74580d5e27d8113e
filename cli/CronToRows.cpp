/*
 * Works out schedule rows that together fire at the times of one cron schedule.
 * RowsForCronSchedule first reduces cron's day fields to a set of weekdays, then marks the allowed
 * minutes of a day and has them split into cosets, each an offset and a step. Every coset becomes
 * one row, with its first run after now and a cycle text limited to those weekdays. Failure at
 * either stage gives a reason and no rows.
 */
#include "cli/CronToRows.h"

#include <bitset>

#include "cli/DayTimeCosets.h"
#include "core/Cycle.h"
#include "core/DateTime.h"
#include "core/UpcomingRuns.h"

namespace tarvimo::cli {

namespace {

// The weekdays cron runs on, Monday first, or the reason no week describes them.
std::string RunningDays(const TCronSchedule& schedule, std::array<bool, 7>& days) {
    if (schedule.months.count() != 12)
        return "restricted to some months: a cycle cannot follow calendar months";
    const bool everyDayOfMonth = schedule.daysOfMonth.count() == 31;
    const bool everyWeekday = schedule.daysOfWeek.all();
    std::bitset<7> weekdays = schedule.daysOfWeek;  // 0 Sunday
    // With a star in either field cron wants both to match, so all 31 days must be allowed and the
    // weekday bits alone decide.
    if (schedule.dayOfMonthStar || schedule.dayOfWeekStar) {
        if (!everyDayOfMonth) return "restricted to days of the month: a cycle cannot follow calendar months";
    } else if (everyDayOfMonth || everyWeekday) {
        weekdays.set();  // either field matching is enough, and one matches every day
    } else {
        return "day of month and day of week both restricted: cron runs on either, which no cycle repeats";
    }
    // Turns Sunday-first into Monday-first: cron's 0 goes to index 6 and its 1 to index 0.
    for (int cronDay = 0; cronDay < 7; ++cronDay) days[(cronDay + 6) % 7] = weekdays[cronDay];
    return {};
}

bool AllowedDay(const std::array<bool, 7>& days, std::int64_t dayNumber) {
    const int weekday = WeekdayOfMilliseconds(dayNumber * kMillisecondsPerDay);  // 1 Sunday
    // Sunday's 1 gives index 6 and Monday's 2 gives 0, the same order RunningDays fills in.
    return days[(weekday + 5) % 7];
}

// The first time after now of the form day start + offset + j*step on an allowed day.
std::int64_t FirstRunAfter(std::int64_t nowMs, int offset, int step, const std::array<bool, 7>& days) {
    // Rounds down for negative times as well: for -1 ms the division gives 0 and the correction
    // makes it day -1. Without it the search would start a day late.
    std::int64_t day = nowMs / kMillisecondsPerDay - (nowMs % kMillisecondsPerDay < 0 ? 1 : 0);
    // Ends only when days allows at least one weekday and offset lies within the day.
    for (;; ++day) {
        if (!AllowedDay(days, day)) continue;
        for (int minute = offset; minute < kMinutesPerDay; minute += step) {
            const std::int64_t when = day * kMillisecondsPerDay + minute * kMillisecondsPerMinute;
            // Strictly later: with offset 30, step 480 and now at 08:30 the answer is 16:30; at
            // 16:30 it is 00:30 on the next allowed day.
            if (when > nowMs) return when;
        }
    }
}

std::string CycleText(int step, const std::array<bool, 7>& days) {
    TCycleParts parts;
    parts.days = days;
    // The largest unit that divides the step is tried first: 1440 minutes give 1 and Tage, 120
    // give 2 and Stunden, 90 stay 90 and Minuten.
    if (step % kMinutesPerDay == 0) {
        parts.countText = std::to_string(step / kMinutesPerDay);
        parts.unitText = "Tage";
    } else if (step % 60 == 0) {
        parts.countText = std::to_string(step / 60);
        parts.unitText = "Stunden";
    } else {
        parts.countText = std::to_string(step);
        parts.unitText = "Minuten";
    }
    return ComposeCycleText(parts);
}

}  // namespace

TCronRows RowsForCronSchedule(const TCronSchedule& schedule, std::int64_t nowMs, std::size_t mostRows) {
    TCronRows result;
    std::array<bool, 7> days{};
    result.reason = RunningDays(schedule, days);
    if (!result.reason.empty()) return result;

    TDayTimes times;
    for (int hour = 0; hour < 24; ++hour) {
        if (!schedule.hours[hour]) continue;
        for (int minute = 0; minute < 60; ++minute) {
            if (schedule.minutes[minute]) times.set(hour * 60 + minute);
        }
    }
    const TDayCosetSearch search = FewestDayCosets(times, mostRows);
    if (!search.cosets) {
        // cutOff means the search gave up at its bound, so a split may still exist; otherwise
        // there is none within mostRows.
        result.reason = search.cutOff ? "no split into " + std::to_string(mostRows) +
                                            " rows or fewer found within the search's bound"
                                      : "needs more than " + std::to_string(mostRows) + " rows";
        return result;
    }
    for (const TDayCoset& coset : *search.cosets) {
        result.rows.push_back(
            {FirstRunAfter(nowMs, coset.offset, coset.step, days), CycleText(coset.step, days)});
    }
    return result;
}

}  // namespace tarvimo::cli
