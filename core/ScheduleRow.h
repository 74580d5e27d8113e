#pragma once
// A schedule row as every rule reads it: its cells found once through the resolved columns,
// its next run parsed and its cycle's count tested, in the tick's order. The tick, the plan
// (core/RowPlan.h), the coming launches, the command line and the window's tool tips all
// read a row through this value, so none of them looks a column up or parses a cell again.
//
// The texts are views into the table's cells, valid while the reader they were read with
// lives; a caller that changes the table or hands a text on beyond that copies it first.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/Cycle.h"
#include "core/DateTime.h"
#include "core/RowPlan.h"
#include "core/ScheduleTable.h"

namespace tarvimo {

// The cycle worked out: its length and the weekdays it names.
struct TRowCycle {
    std::int32_t minutes = 0;  // CycleMinutes: 0 or less for an invalid cycle
    std::int64_t stepMs = 0;
    TWeekdayMask weekdays = 0;
};
TRowCycle ReadRowCycle(std::string_view cycleText);

struct TScheduleRow {
    int number = 0;  // the table's row
    std::string_view marker;
    std::string_view description;
    std::string_view program;  // untrimmed, as it is launched
    std::string_view nextRunText;
    std::string_view cycleText;
    std::string_view parameters;  // untrimmed; LaunchParameters() as a launch hands them over

    // How far the tick's own tests get: the first of rpSwitchedOff, rpNoProgram, rpNoNextRun,
    // rpInvalidDate, rpNotPositive, rpNoCycle, rpInvalidCycle that holds, else rpRuns. The
    // weekdays are not looked at here (PlanRow does that).
    TRowPlan plan = rpSwitchedOff;
    // Once plan is past the next run's tests (rpNoCycle and beyond): its value, and whether
    // its text is already as the tick writes it.
    std::int64_t nextRunMs = 0;
    bool canonical = false;

    std::string_view LaunchParameters() const { return TrimText(parameters); }
    // The length and weekdays: a keyword search, which the tick leaves to the rows it moves.
    TRowCycle Cycle() const { return ReadRowCycle(cycleText); }
};

// Whether the marker counts: the export of a row the user names and the edit commands'
// checks read a switched-off row as it would be switched on.
enum class TMarkerReading { Heeded, Ignored };

// Each stage is looked at only when the ones before it passed, so a switched-off row costs
// its marker and nothing more. A row outside the table reads as blank cells.
TScheduleRow ReadScheduleRow(const TScheduleTable::TCellReader& cells, const TColumnMap& columns, int row,
                             TMarkerReading marker = TMarkerReading::Heeded);

// The tick's tests of one cell on their own, rpRuns when the cell passes them: reading a row
// goes through them in order, a command that checks what it was given asks them one by one.
// The next run's: rpNoNextRun, rpInvalidDate, rpNotPositive, with the value once it parsed
// and whether its text is already as the tick writes it.
struct TNextRunReading {
    TRowPlan plan = rpNoNextRun;
    std::int64_t ms = 0;
    bool canonical = false;
};
TNextRunReading ReadNextRun(std::string_view nextRunText);
// The cycle's count, which is all the tick asks of it: rpNoCycle, rpInvalidCycle.
TRowPlan CycleCountPlan(std::string_view cycleText);

// Inline, as the tick reads every row through them each second: out of line, the calls and
// the values they hand back cost a tenth of a tick of 100,000 rows (bench/TickBench.cpp).

inline TNextRunReading ReadNextRun(std::string_view nextRunText) {
    TNextRunReading reading;
    if (IsBlankText(nextRunText)) return reading;
    // A text already in canonical form comes back unchanged from the format, so the tick
    // rewrites it only when its value moves.
    reading.plan = rpInvalidDate;
    std::optional<std::int64_t> parsed = ParseCanonicalNextRunText(nextRunText);
    reading.canonical = parsed.has_value();
    if (!reading.canonical) parsed = ParseDateTimeMilliseconds(nextRunText);
    if (!parsed) return reading;
    reading.ms = *parsed;
    reading.plan = reading.ms <= 0 ? rpNotPositive : rpRuns;
    return reading;
}

inline TRowPlan CycleCountPlan(std::string_view cycleText) {
    if (IsBlankText(cycleText)) return rpNoCycle;
    // Validity needs only the count word; the length (the keyword search) is worked out by
    // those who need it, which for a row in the future is nobody within the tick.
    return CycleIsValid(cycleText) ? rpRuns : rpInvalidCycle;
}

inline TScheduleRow ReadScheduleRow(const TScheduleTable::TCellReader& cells, const TColumnMap& columns,
                                    int row, TMarkerReading marker) {
    TScheduleRow value{row,
                       cells.Cell(scMarker, row),
                       cells.Cell(columns.description, row),
                       cells.Cell(columns.program, row),
                       cells.Cell(columns.nextRun, row),
                       cells.Cell(columns.cycle, row),
                       cells.Cell(columns.parameters, row)};

    if (marker == TMarkerReading::Heeded && (value.marker == kMarkerOff || value.marker == kMarkerRunning))
        return value;
    value.plan = rpNoProgram;
    if (IsBlankText(value.program)) return value;
    const TNextRunReading nextRun = ReadNextRun(value.nextRunText);
    value.plan = nextRun.plan;
    value.nextRunMs = nextRun.ms;
    value.canonical = nextRun.canonical;
    if (value.plan != rpRuns) return value;
    value.plan = CycleCountPlan(value.cycleText);
    return value;
}

}  // namespace tarvimo
