#include "core/UpcomingRuns.h"

#include <cstdint>
#include <limits>
#include <numeric>
#include <queue>

#include "core/Cycle.h"
#include "core/LocalZone.h"

namespace tarvimo {

namespace {

constexpr std::int64_t kDay = kMillisecondsPerDay;
constexpr std::int64_t kWeek = 7 * kDay;
constexpr std::int64_t kMinute = kMillisecondsPerMinute;
// No bound for the question whether a row runs at all; the steps stay far from overflow.
constexpr std::int64_t kNoLimit = std::numeric_limits<std::int64_t>::max() / 4;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if (a % b != 0 && (a < 0) != (b < 0)) --q;
    return q;
}

int WeekdayOfDay(std::int64_t day) {
    // Day 0, 30.12.1899, was a Saturday (7).
    return static_cast<int>(((day % 7) + 7 + 6) % 7) + 1;
}

using TDayMask = unsigned;  // bit weekday-1 set when the weekday is allowed

bool IsAllowed(TDayMask mask, std::int64_t ms) {
    return (mask >> (WeekdayOfMilliseconds(ms) - 1)) & 1u;
}

// How many steps of `move` (0 < |move| <= one day) take ms into the nearest allowed day in
// that direction. A move of at most a day lands in every day it passes.
std::optional<std::int64_t> StepsToAllowedDay(std::int64_t ms, std::int64_t move, TDayMask mask) {
    const std::int64_t day = FloorDiv(ms, kDay);
    const int direction = move > 0 ? 1 : -1;
    for (int d = 1; d <= 7; ++d) {
        const std::int64_t target = day + direction * d;
        if (!((mask >> (WeekdayOfDay(target) - 1)) & 1u)) continue;
        if (move > 0) return (target * kDay - ms + move - 1) / move;
        const std::int64_t lastOfTarget = (target + 1) * kDay - 1;
        return (ms - lastOfTarget - move - 1) / -move;
    }
    return std::nullopt;
}

// The first ms + j*step (j >= 0) on an allowed weekday, or nullopt when there is none up to limit.
std::optional<std::int64_t> SeekAllowed(std::int64_t ms, std::int64_t step, TDayMask mask,
                                        std::int64_t limit) {
    if (mask == 0 || ms > limit) return std::nullopt;
    if (IsAllowed(mask, ms)) return ms;
    // Only the time modulo one week decides the weekday, and modulo a week each step moves
    // by step % week forward, or by week - that backward. When that move is at most a day,
    // the steps can jump straight to the first one in the next allowed day.
    const std::int64_t forward = step % kWeek;
    std::optional<std::int64_t> steps;
    if (forward == 0) return std::nullopt;  // the same weekday for ever
    if (forward <= kDay) {
        steps = StepsToAllowedDay(ms, forward, mask);
    } else if (kWeek - forward <= kDay) {
        steps = StepsToAllowedDay(ms, forward - kWeek, mask);
    } else {
        // Otherwise the times modulo a week repeat after week / gcd(step, week) steps (at
        // most 10080, steps being whole minutes): no allowed day within one period, none ever.
        const std::int64_t period = kWeek / std::gcd(forward, kWeek);
        for (std::int64_t j = 1; j < period; ++j) {
            ms += step;
            if (ms > limit) return std::nullopt;
            if (IsAllowed(mask, ms)) return ms;
        }
        return std::nullopt;
    }
    if (!steps || *steps > (limit - ms) / step) return std::nullopt;
    return ms + *steps * step;
}

struct TRowRule {
    TRowPlan plan = rpSwitchedOff;
    std::int64_t value = 0;  // next run, ms
    std::int64_t step = 0;   // cycle, ms
    TDayMask mask = 0;
};

// Everything but the search for an allowed day, so the caller decides how far to look.
TRowRule ReadRow(const TScheduleTable& table, const TColumnMap& columns, int row) {
    TRowRule rule;
    const auto cells = table.ReadCells();
    const std::string_view marker = cells.Cell(scMarker, row);
    if (marker == kMarkerOff || marker == kMarkerRunning) return rule;
    rule.plan = rpNoProgram;
    if (IsBlankText(cells.Cell(columns.program, row))) return rule;
    rule.plan = rpNoNextRun;
    const std::string_view nextRun = cells.Cell(columns.nextRun, row);
    if (IsBlankText(nextRun)) return rule;
    rule.plan = rpInvalidDate;
    const auto value = ParseDateTimeText(nextRun);
    if (!value) return rule;
    rule.plan = rpNotPositive;
    rule.value = ToMilliseconds(*value);
    if (rule.value <= 0) return rule;
    const std::string_view cycle = cells.Cell(columns.cycle, row);
    rule.plan = rpNoCycle;
    if (IsBlankText(cycle)) return rule;
    rule.plan = rpInvalidCycle;
    const std::int32_t minutes = CycleMinutes(cycle);
    if (minutes <= 0) return rule;
    rule.step = static_cast<std::int64_t>(minutes) * kMinute;
    for (int weekday = 1; weekday <= 7; ++weekday) {
        if (CycleAllowsWeekday(cycle, weekday)) rule.mask |= 1u << (weekday - 1);
    }
    rule.plan = rule.mask == 0 ? rpNoWeekday : rpRuns;
    return rule;
}

// The last millisecond of 31.12.9999: dates beyond have no text form.
std::int64_t LastRepresentable() {
    const auto last = EncodeDate(9999, 12, 31);
    return last ? ToMilliseconds(*last) + kDay - 1 : kNoLimit;
}

}  // namespace

int WeekdayOfMilliseconds(std::int64_t milliseconds) {
    return WeekdayOfDay(FloorDiv(milliseconds, kDay));
}

TRowPlan PlanRow(const TScheduleTable& table, const TColumnMap& columns, int row) {
    const TRowRule rule = ReadRow(table, columns, row);
    if (rule.plan != rpRuns) return rule.plan;
    return SeekAllowed(rule.value, rule.step, rule.mask, kNoLimit) ? rpRuns : rpNeverOnAllowedDay;
}

std::vector<TUpcomingRun> UpcomingRuns(const TScheduleTable& table, TScheduleDateTime from,
                                       std::size_t count) {
    std::vector<TUpcomingRun> runs;
    if (count == 0) return runs;
    const TColumnMap columns = ResolveColumns(table);
    const std::int64_t now = ToMilliseconds(from);
    const std::int64_t limit = LastRepresentable();

    struct TEntry {
        std::int64_t when;   // when the tick launches it: the order of the list
        std::int64_t shown;  // the next run it belongs to
        int row;
        std::int64_t resume;  // where the row's search goes on after this launch
        std::int64_t step;
        TDayMask mask;
        bool placed = false;  // checked against the zone's skipped wall-clock times
        bool operator>(const TEntry& other) const {
            return when != other.when ? when > other.when : row > other.row;
        }
    };
    std::vector<TEntry> entries;
    for (int row = 1; row < table.RowCount(); ++row) {
        const TRowRule rule = ReadRow(table, columns, row);
        if (rule.plan != rpRuns) continue;
        // The tick at `from` rolls the value to the first step after now and writes it as
        // "hh:mm"; from then on the row steps from that whole minute.
        const std::int64_t rolled =
            rule.value > now ? rule.value : rule.value + ((now - rule.value) / rule.step + 1) * rule.step;
        const std::int64_t resume = FloorDiv(rolled, kMinute) * kMinute;
        if (rule.value <= now && now - rule.value < kMinute && IsAllowed(rule.mask, now)) {
            // Due at `from` itself: launched by the very next tick, with every other row
            // due then, in row order.
            entries.push_back({now, rule.value, row, resume, rule.step, rule.mask, true});
        } else if (const auto first = SeekAllowed(resume, rule.step, rule.mask, limit)) {
            entries.push_back({*first, *first, row, *first + rule.step, rule.step, rule.mask});
        }
    }

    std::priority_queue<TEntry, std::vector<TEntry>, std::greater<TEntry>> queue(std::greater<TEntry>{},
                                                                                 std::move(entries));
    while (!queue.empty() && runs.size() < count) {
        TEntry entry = queue.top();
        queue.pop();
        // A run whose wall-clock time the clocks jump over is made by the first tick after
        // the jump, once, and the row goes on from the first step after that moment. The
        // zone is asked only for runs about to be listed, so a long table costs no more.
        if (!entry.placed) {
            entry.placed = true;
            if (const auto end = SkippedWallTimeEnd(entry.when)) {
                entry.resume = entry.when + ((*end - entry.when) / entry.step + 1) * entry.step;
                if (IsAllowed(entry.mask, *end)) {
                    entry.when = entry.shown = *end;
                    queue.push(entry);
                } else if (const auto next = SeekAllowed(entry.resume, entry.step, entry.mask, limit)) {
                    queue.push({*next, *next, entry.row, *next + entry.step, entry.step, entry.mask});
                }
                continue;
            }
        }
        runs.push_back({FromMilliseconds(entry.shown), entry.row});
        if (const auto next = SeekAllowed(entry.resume, entry.step, entry.mask, limit)) {
            entry.when = entry.shown = *next;
            entry.resume = *next + entry.step;
            entry.placed = false;
            queue.push(entry);
        }
    }
    return runs;
}

}  // namespace tarvimo
