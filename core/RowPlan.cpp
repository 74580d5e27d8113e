#include "core/RowPlan.h"

#include <limits>
#include <numeric>

#include "core/Cycle.h"
#include "core/DateTime.h"
#include "core/ScheduleRow.h"

namespace tarvimo {

namespace {

constexpr std::int64_t kDay = kMillisecondsPerDay;
constexpr std::int64_t kWeek = 7 * kDay;
// No bound for the question whether a row runs at all; the steps stay far from overflow.
constexpr std::int64_t kNoLimit = std::numeric_limits<std::int64_t>::max() / 4;

// Each reason once: its words, what follows the row number where a row is named, and the
// command line's English.
struct TPlanText {
    std::string_view reason;
    std::string_view tail;
    std::string_view english;
};
constexpr TPlanText kPlanTexts[] = {
    /* rpSwitchedOff */ {"Ausgeschaltet", "", "switched off"},
    /* rpNoProgram */ {"Kein Programm", "", "no program"},
    /* rpNoNextRun */ {"Keine Ausf\xFChrungszeit", "", "no next run"},
    /* rpInvalidDate */ {"Ung\xFCltiges Datum", "", "its next run is no date"},
    /* rpNotPositive */ {"Ausf\xFChrungszeit nicht nach dem 30.12.1899", "", "no next run"},
    /* rpNoCycle */ {"Keine Zykluseingabe", "", "no cycle"},
    /* rpInvalidCycle */ {"Ung\xFCltige Zykluseingabe", "", "its cycle is invalid"},
    /* rpNoWeekday */
    {"Kein Wochentag im Zyklus", ": l\xE4uft nie", "its cycle names no weekday, so it never runs"},
    /* rpNeverOnAllowedDay */
    {"Zyklus trifft keinen erlaubten Wochentag", ": l\xE4uft nie",
     "its cycle never lands on one of its weekdays"},
    /* rpRuns */ {"", "", ""},
};
static_assert(std::size(kPlanTexts) == rpRuns + 1);

int WeekdayOfDay(std::int64_t day) {
    // Day 0, 30.12.1899, was a Saturday (7).
    return static_cast<int>(((day % 7) + 7 + 6) % 7) + 1;
}

// How many steps of `move` (0 < |move| <= one day) take ms into the nearest allowed day in
// that direction. A move of at most a day lands in every day it passes.
std::optional<std::int64_t> StepsToAllowedDay(std::int64_t ms, std::int64_t move, TWeekdayMask mask) {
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

}  // namespace

int WeekdayOfMilliseconds(std::int64_t milliseconds) {
    return WeekdayOfDay(FloorDiv(milliseconds, kDay));
}

bool IsOnAllowedDay(TWeekdayMask mask, std::int64_t ms) {
    return (mask >> (WeekdayOfMilliseconds(ms) - 1)) & 1u;
}

std::optional<std::int64_t> FirstOnAllowedDay(std::int64_t ms, std::int64_t step, TWeekdayMask mask,
                                              std::int64_t limit) {
    if (mask == 0 || ms > limit) return std::nullopt;
    if (IsOnAllowedDay(mask, ms)) return ms;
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
            if (IsOnAllowedDay(mask, ms)) return ms;
        }
        return std::nullopt;
    }
    if (!steps || *steps > (limit - ms) / step) return std::nullopt;
    return ms + *steps * step;
}

TRowPlan CyclePlan(std::string_view cycleText) {
    const TRowPlan count = CycleCountPlan(cycleText);
    if (count != rpRuns) return count;
    return ReadRowCycle(cycleText).weekdays == 0 ? rpNoWeekday : rpRuns;
}

TRowPlan PlanRow(const TScheduleRow& row) {
    if (row.plan != rpRuns) return row.plan;
    const TRowCycle cycle = row.Cycle();
    if (cycle.weekdays == 0) return rpNoWeekday;
    return FirstOnAllowedDay(row.nextRunMs, cycle.stepMs, cycle.weekdays, kNoLimit) ? rpRuns
                                                                                    : rpNeverOnAllowedDay;
}

TRowPlan PlanRow(const TScheduleTable& table, const TColumnMap& columns, int row) {
    const auto cells = table.ReadCells();
    return PlanRow(ReadScheduleRow(cells, columns, row));
}

std::string RowPlanReason(TRowPlan plan) {
    const TPlanText& text = kPlanTexts[plan];
    return std::string(text.reason) + std::string(text.tail);
}

std::string_view RowPlanEnglishReason(TRowPlan plan) {
    return kPlanTexts[plan].english;
}

std::string RowPlanMessage(TRowPlan plan, int row, std::string_view nextRunText) {
    const TPlanText& text = kPlanTexts[plan];
    std::string message;
    if (plan == rpInvalidDate) message = nextRunText;
    message += text.reason;
    message += " in Zeile ";
    message += std::to_string(row);
    message += text.tail;
    return message;
}

std::string LaunchFailedMessage(int row) {
    return "Konnte Programm in Zeile " + std::to_string(row) + " nicht starten";
}

}  // namespace tarvimo
