#pragma once
// Whether a row will run, and why not: the one place that decides it. The tick, the list of
// coming launches, the command line's check and the window's tool tips all ask here, and the
// reasons' texts are written here once.
//
// The tests come in the tick's order, each stage only when the ones before it passed:
// marker, program, next run, cycle (what the tick itself looks at), then the weekdays the
// cycle names and whether its steps ever land on one (what decides whether it ever launches).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/ScheduleTable.h"

namespace tarvimo {

enum TRowPlan {
    rpSwitchedOff,        // marker "#" or "*": the tick leaves the row alone
    rpNoProgram,          // program cell blank: skipped without a message
    rpNoNextRun,          // next-run cell blank: skipped without a message
    rpInvalidDate,        // next-run text does not parse: the tick reports it
    rpNotPositive,        // next run on 30.12.1899 00:00 or before: skipped without a message
    rpNoCycle,            // cycle cell blank: the tick reports it
    rpInvalidCycle,       // CycleMinutes 0 or less: the tick reports it
    rpNoWeekday,          // the cycle names no weekday: rolled forward for ever, never launched
    rpNeverOnAllowedDay,  // the cycle's steps never land on a weekday it names
    rpRuns,
};

// What the tick's own tests find in a row. plan is rpRuns for a row with a valid next run
// and cycle, which the tick moves forward; its weekdays are not looked at here.
struct TRowReading {
    TRowPlan plan = rpSwitchedOff;
    std::int64_t nextRunMs = 0;
    bool canonical = false;        // the next-run text is already as the tick writes it
    std::string_view nextRunText;  // views into the cells, valid while the reader lives
    std::string_view cycleText;
};
TRowReading ReadRowPlan(const TScheduleTable::TCellReader& cells, const TColumnMap& columns, int row);

using TWeekdayMask = unsigned;  // bit weekday-1 set (1 Sunday .. 7 Saturday) when the cycle names it

// A row as the coming launches are computed from it: ReadRowPlan, then the cycle's length
// and weekdays (rpNoWeekday when it names none). Whether the steps ever meet a weekday is
// left to the caller, who knows how far to look.
struct TRowRule {
    TRowPlan plan = rpSwitchedOff;
    std::int64_t nextRunMs = 0;
    std::int64_t stepMs = 0;
    TWeekdayMask weekdays = 0;
};
TRowRule ReadRowRule(const TScheduleTable& table, const TColumnMap& columns, int row);

// The whole plan: rpRuns only for a row that will launch some day.
TRowPlan PlanRow(const TScheduleTable& table, const TColumnMap& columns, int row);

// The first ms + j*step (j >= 0) on a weekday in mask, nullopt when there is none up to limit.
std::optional<std::int64_t> FirstOnAllowedDay(std::int64_t ms, std::int64_t step, TWeekdayMask mask,
                                              std::int64_t limit);
bool IsOnAllowedDay(TWeekdayMask mask, std::int64_t ms);
// 1 Sunday .. 7 Saturday of the local date at a millisecond count since 30.12.1899 00:00.
int WeekdayOfMilliseconds(std::int64_t milliseconds);

// The reason in a few words, Windows-1252: "Keine Zykluseingabe", "Kein Wochentag im Zyklus:
// läuft nie"; empty for rpRuns.
std::string RowPlanReason(TRowPlan plan);
// The reason for one row as the tick and check write it: "Keine Zykluseingabe in Zeile 5",
// "Kein Wochentag im Zyklus in Zeile 5: läuft nie". The invalid-date message starts with the
// next-run text exactly as the cell holds it: "32.01.2005 10:00Ungültiges Datum in Zeile 2".
std::string RowPlanMessage(TRowPlan plan, int row, std::string_view nextRunText = {});
// "Konnte Programm in Zeile 3 nicht starten": the tick's report of a launch that failed.
std::string LaunchFailedMessage(int row);
// The plans the tick reports in its status panel; it passes over the others without a word.
bool TickReports(TRowPlan plan);

}  // namespace tarvimo
