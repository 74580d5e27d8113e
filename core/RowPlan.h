#pragma once
// Whether a row will run, and why not: the one place that decides it. The tick, the list of
// coming launches, the command line's check and the window's tool tips all ask here, and the
// reasons' texts are written here once, in German for the window and the tick, in English
// for the command line.
//
// The tests come in the tick's order, each stage only when the ones before it passed:
// marker, program, next run, cycle (what the tick itself looks at, done as the row is read:
// core/ScheduleRow.h), then the weekdays the cycle names and whether its steps ever land on
// one (what decides whether it ever launches).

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

using TWeekdayMask = unsigned;  // bit weekday-1 set (1 Sunday .. 7 Saturday) when the cycle names it

struct TScheduleRow;  // core/ScheduleRow.h: a row read once, with the tick's tests done

// The whole plan: rpRuns only for a row that will launch some day. To the tick's tests it
// adds the cycle's weekdays (rpNoWeekday when it names none) and whether its steps from the
// next run ever land on one of them.
TRowPlan PlanRow(const TScheduleRow& row);
// The same for a row of the table, read through its columns.
TRowPlan PlanRow(const TScheduleTable& table, const TColumnMap& columns, int row);

// The cycle's tests on their own (the count, then the weekdays), for a command that checks
// what it was given: rpNoCycle, rpInvalidCycle, rpNoWeekday; rpRuns when the cell passes.
// The next run's are ReadNextRun's (core/ScheduleRow.h).
TRowPlan CyclePlan(std::string_view cycleText);

// The first ms + j*step (j >= 0) on a weekday in mask, nullopt when there is none up to limit.
std::optional<std::int64_t> FirstOnAllowedDay(std::int64_t ms, std::int64_t step, TWeekdayMask mask,
                                              std::int64_t limit);
bool IsOnAllowedDay(TWeekdayMask mask, std::int64_t ms);
// 1 Sunday .. 7 Saturday of the local date at a millisecond count since 30.12.1899 00:00.
int WeekdayOfMilliseconds(std::int64_t milliseconds);

// The reason in a few words, Windows-1252: "Keine Zykluseingabe", "Kein Wochentag im Zyklus:
// läuft nie"; empty for rpRuns.
std::string RowPlanReason(TRowPlan plan);
// The same in the command line's English: "no cycle", "its cycle names no weekday, so it
// never runs"; empty for rpRuns.
std::string_view RowPlanEnglishReason(TRowPlan plan);
// The reason for one row as the tick and check write it: "Keine Zykluseingabe in Zeile 5",
// "Kein Wochentag im Zyklus in Zeile 5: läuft nie". The invalid-date message starts with the
// next-run text exactly as the cell holds it: "32.01.2005 10:00Ungültiges Datum in Zeile 2".
std::string RowPlanMessage(TRowPlan plan, int row, std::string_view nextRunText = {});
// "Konnte Programm in Zeile 3 nicht starten": the tick's report of a launch that failed.
std::string LaunchFailedMessage(int row);
// The plans the tick reports in its status panel; it passes over the others without a word.
inline bool TickReports(TRowPlan plan) {
    return plan == rpInvalidDate || plan == rpNoCycle || plan == rpInvalidCycle;
}

}  // namespace tarvimo
