#pragma once
// A journal event as tarvimo-cli prints it: one line, fields separated by one tab:
// time, event, trigger, row, description, program, parameters, outcome, duration in ms,
// standard output's end, standard error's end (escaped as in the journal file).

#include "core/LaunchEvent.h"

namespace tarvimo::cli {

void PrintJournalEvent(const TLaunchEvent& event);

// The same fields behind the clock and "end", for the end of a program in run's log.
void PrintProgramEnd(const std::string& clockText, const TLaunchEvent& event);

}  // namespace tarvimo::cli
