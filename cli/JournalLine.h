#pragma once
// A journal event as tarvimo-cli prints it: one line, fields separated by one tab:
// time, event, trigger, row, description, program, parameters, outcome, duration in ms,
// standard output's end, standard error's end (escaped as in the journal file). A miss
// has the reason as its outcome, then the count, the first and the last missed run.

#include <vector>

#include "core/LaunchEvent.h"

namespace tarvimo::cli {

void PrintJournalEvent(const TLaunchEvent& event);

// The events as one JSON document: {"events": [...]}, each event an object with the fields
// event, time, due, started (ISO 8601 local time with offset, or null), trigger, via, row,
// pid, outcome, durationMs (null where the event has none), description, program,
// parameters, stdout, stderr (texts, unescaped); a miss ("event": "miss") adds firstDue,
// lastDue, count and reason.
void PrintJournalEventsJson(const std::vector<TLaunchEvent>& events);

// The same fields behind the clock and "end", for the end of a program in run's log.
void PrintProgramEnd(const std::string& clockText, const TLaunchEvent& event);

}  // namespace tarvimo::cli
