#pragma once
// A schedule row made ready for another scheduler: its command as argument words and the
// calendar rules that fire at exactly its times, or the reason it cannot be exported.

#include <cstdint>
#include <string>
#include <vector>

#include "cli/WeeklyTimes.h"
#include "core/RunOptions.h"
#include "core/ScheduleTable.h"

namespace tarvimo::cli {

struct TExportRow {
    int row = 0;
    std::string description;         // UTF-8
    std::vector<std::string> words;  // program, then the parameters as the launcher splits them; UTF-8
    std::vector<TCalendarRule> rules;
    std::int64_t cycleMs = 0;  // the shortest time between two of its runs
    TRunOptions options;       // every item understood: a row with an unknown one is left out
    std::string reason;        // set when the row is left out
};

// `named`: the user asked for this row, so a switched-off row counts with its times.
// `nowMs`: local wall-clock ms since 30.12.1899, the moment the rules must hold from.
TExportRow PrepareExportRow(const TScheduleTable& table, int row, std::int64_t nowMs, bool named);

// The words as one line for /bin/sh, quoted where needed; "/bin/sh -c X" is X itself.
std::string ShellCommandLine(const std::vector<std::string>& words);

}  // namespace tarvimo::cli
