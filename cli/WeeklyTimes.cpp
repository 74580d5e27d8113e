#include "cli/WeeklyTimes.h"

#include <algorithm>
#include <map>

#include "core/DateTime.h"
#include "core/LocalZone.h"

namespace tarvimo::cli {

namespace {

constexpr std::int64_t kMinuteMs = kMillisecondsPerMinute;
constexpr std::int64_t kWeekMs = static_cast<std::int64_t>(kMinutesPerWeek) * kMinuteMs;

// The % operator keeps the sign of `a`, so times before day 0 need the correction: FloorMod(-1,
// 60000) is 59999.
std::int64_t FloorMod(std::int64_t a, std::int64_t b) {
    const std::int64_t r = a % b;
    return r < 0 ? r + b : r;
}

// Uses the largest unit that divides the cycle evenly: 2880 gives "2 day(s)", 90 stays "90
// minute(s)".
std::string CycleWords(std::int32_t minutes) {
    if (minutes % 43200 == 0) {
        return std::to_string(minutes / 43200) + " month(s) of 30 days";
    }
    if (minutes % 1440 == 0) return std::to_string(minutes / 1440) + " day(s)";
    if (minutes % 60 == 0) return std::to_string(minutes / 60) + " hour(s)";
    return std::to_string(minutes) + " minute(s)";
}

}  // namespace

int MinuteOfWeek(std::int64_t localMs) {
    // Day 0, 30.12.1899, was a Saturday: five days after a Monday.
    const std::int64_t sinceMonday = FloorMod(localMs + 5 * kMillisecondsPerDay, kWeekMs);
    return static_cast<int>(sinceMonday / kMinuteMs);
}

TWeeklyTimes WeeklyTimesOf(const TRowTiming& timing) {
    TWeeklyTimes result;
    const std::int32_t step = timing.cycleMinutes;
    if (step <= 0) {
        result.reason = "no valid cycle";
        return result;
    }
    if (kMinutesPerWeek % step != 0) {
        result.reason =
            "a cycle of " + CycleWords(step) + " does not divide a week, so no calendar rule repeats it";
        return result;
    }
    // The tick writes the next run back as "hh:mm": every run lies on a whole minute.
    const int anchor = MinuteOfWeek(timing.nextRunMs - FloorMod(timing.nextRunMs, kMinuteMs));
    for (int minute = anchor % step; minute < kMinutesPerWeek; minute += step) {
        if (timing.days[minute / 1440]) result.minutes.set(minute);
    }
    if (result.minutes.none()) {
        result.reason = "its cycle never lands on one of its weekdays";
        return result;
    }
    // The weekly rule's first time after now: cron starts at once, the row at its next run.
    const std::int64_t nowMinute = timing.nowMs - FloorMod(timing.nowMs, kMinuteMs);
    const int nowInWeek = MinuteOfWeek(nowMinute);
    for (int ahead = 1; ahead <= kMinutesPerWeek; ++ahead) {
        if (!result.minutes[(nowInWeek + ahead) % kMinutesPerWeek]) continue;
        std::int64_t ruleFirst = nowMinute + ahead * kMinuteMs;
        // A time the clocks skip in spring is made right after the change, and listed there;
        // the rule keeps its wall-clock time, and the target's own rules decide that night.
        if (const auto end = SkippedWallTimeEnd(ruleFirst)) ruleFirst = *end;
        if (ruleFirst != timing.firstRunMs) {
            // Every run of the row is a time of the rule, so the row's first can only be later.
            result.reason = "its first run lies later than the calendar rule's: " +
                            FormatDateTimeText(FromMilliseconds(timing.firstRunMs), kNextRunPattern) +
                            " instead of " + FormatDateTimeText(FromMilliseconds(ruleFirst), kNextRunPattern);
            result.minutes.reset();
        }
        break;
    }
    return result;
}

// Each minute of the hour gets a key of 168 digits, one per weekday and hour. For 08:00 and 08:30
// from Monday to Friday, minutes 0 and 30 share a key, hour 8 has the same five days for both, and
// one rule results. A minute belongs to one key and an hour to one day set within it, so rules
// cannot overlap.
std::vector<TCalendarRule> CalendarRulesOf(const TWeekMinutes& times) {
    // Minutes of the hour with the same (weekday, hour) set go together.
    std::map<std::string, std::bitset<60>> minutesBySlots;
    for (int minute = 0; minute < 60; ++minute) {
        std::string slots(7 * 24, '0');
        bool any = false;
        for (int slot = 0; slot < 7 * 24; ++slot) {
            if (times[slot * 60 + minute]) {
                slots[slot] = '1';
                any = true;
            }
        }
        if (any) minutesBySlots[slots].set(minute);
    }
    std::vector<TCalendarRule> rules;
    for (const auto& [slots, minutes] : minutesBySlots) {
        // Within them, hours that fall on the same weekdays.
        std::map<unsigned long, std::bitset<24>> hoursByDays;
        for (int hour = 0; hour < 24; ++hour) {
            std::bitset<7> days;
            for (int day = 0; day < 7; ++day) days[day] = slots[day * 24 + hour] == '1';
            if (days.any()) hoursByDays[days.to_ulong()].set(hour);
        }
        for (const auto& [days, hours] : hoursByDays) rules.push_back({std::bitset<7>(days), hours, minutes});
    }
    // In the order of the week, as a reader expects them.
    const auto firstMinute = [](const TCalendarRule& rule) {
        // The searches need no bound: a rule is built only with at least one day, hour and minute
        // set.
        int day = 0, hour = 0, minute = 0;
        while (!rule.days[day]) ++day;
        while (!rule.hours[hour]) ++hour;
        while (!rule.minutes[minute]) ++minute;
        return (day * 24 + hour) * 60 + minute;
    };
    std::stable_sort(rules.begin(), rules.end(), [&](const TCalendarRule& a, const TCalendarRule& b) {
        return firstMinute(a) < firstMinute(b);
    });
    return rules;
}

}  // namespace tarvimo::cli
