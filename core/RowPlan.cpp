#include "core/RowPlan.h"

#include <limits>
#include <numeric>

#include "core/Cycle.h"
#include "core/DateTime.h"

namespace tarvimo {

namespace {

constexpr std::int64_t kDay = kMillisecondsPerDay;
constexpr std::int64_t kWeek = 7 * kDay;
// No bound for the question whether a row runs at all; the steps stay far from overflow.
constexpr std::int64_t kNoLimit = std::numeric_limits<std::int64_t>::max() / 4;

// Each reason once: its words, and what follows the row number where a row is named.
struct TPlanText {
    std::string_view reason;
    std::string_view tail;
};
constexpr TPlanText kPlanTexts[] = {
    /* rpSwitchedOff */ {"Ausgeschaltet", ""},
    /* rpNoProgram */ {"Kein Programm", ""},
    /* rpNoNextRun */ {"Keine Ausf\xFChrungszeit", ""},
    /* rpInvalidDate */ {"Ung\xFCltiges Datum", ""},
    /* rpNotPositive */ {"Ausf\xFChrungszeit nicht nach dem 30.12.1899", ""},
    /* rpNoCycle */ {"Keine Zykluseingabe", ""},
    /* rpInvalidCycle */ {"Ung\xFCltige Zykluseingabe", ""},
    /* rpNoWeekday */ {"Kein Wochentag im Zyklus", ": l\xE4uft nie"},
    /* rpNeverOnAllowedDay */ {"Zyklus trifft keinen erlaubten Wochentag", ": l\xE4uft nie"},
    /* rpRuns */ {"", ""},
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

TRowReading ReadRowPlan(const TScheduleTable::TCellReader& cells, const TColumnMap& columns, int row) {
    TRowReading reading;
    const std::string_view marker = cells.Cell(scMarker, row);
    if (marker == kMarkerOff || marker == kMarkerRunning) return reading;
    reading.plan = rpNoProgram;
    if (IsBlankText(cells.Cell(columns.program, row))) return reading;
    reading.plan = rpNoNextRun;
    reading.nextRunText = cells.Cell(columns.nextRun, row);
    if (IsBlankText(reading.nextRunText)) return reading;

    // A text already in canonical form comes back unchanged from the format, so the tick
    // rewrites it only when its value moves.
    reading.plan = rpInvalidDate;
    std::optional<std::int64_t> parsed = ParseCanonicalNextRunText(reading.nextRunText);
    reading.canonical = parsed.has_value();
    if (!reading.canonical) parsed = ParseDateTimeMilliseconds(reading.nextRunText);
    if (!parsed) return reading;
    reading.plan = rpNotPositive;
    reading.nextRunMs = *parsed;
    if (reading.nextRunMs <= 0) return reading;

    reading.plan = rpNoCycle;
    reading.cycleText = cells.Cell(columns.cycle, row);
    if (IsBlankText(reading.cycleText)) return reading;
    // Validity needs only the count word; the length (the keyword search) is worked out by
    // those who need it, which for a row in the future is nobody within the tick.
    reading.plan = CycleIsValid(reading.cycleText) ? rpRuns : rpInvalidCycle;
    return reading;
}

TRowRule ReadRowRule(const TScheduleTable& table, const TColumnMap& columns, int row) {
    const auto cells = table.ReadCells();
    const TRowReading reading = ReadRowPlan(cells, columns, row);
    TRowRule rule{reading.plan, reading.nextRunMs};
    if (rule.plan != rpRuns) return rule;
    rule.stepMs = std::int64_t{CycleMinutes(reading.cycleText)} * kMillisecondsPerMinute;
    for (int weekday = 1; weekday <= 7; ++weekday) {
        if (CycleAllowsWeekday(reading.cycleText, weekday)) rule.weekdays |= 1u << (weekday - 1);
    }
    if (rule.weekdays == 0) rule.plan = rpNoWeekday;
    return rule;
}

TRowPlan PlanRow(const TScheduleTable& table, const TColumnMap& columns, int row) {
    const TRowRule rule = ReadRowRule(table, columns, row);
    if (rule.plan != rpRuns) return rule.plan;
    return FirstOnAllowedDay(rule.nextRunMs, rule.stepMs, rule.weekdays, kNoLimit) ? rpRuns
                                                                                   : rpNeverOnAllowedDay;
}

std::string RowPlanReason(TRowPlan plan) {
    const TPlanText& text = kPlanTexts[plan];
    return std::string(text.reason) + std::string(text.tail);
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

bool TickReports(TRowPlan plan) {
    return plan == rpInvalidDate || plan == rpNoCycle || plan == rpInvalidCycle;
}

}  // namespace tarvimo
