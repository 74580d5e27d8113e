#pragma once
// The cells add and set are given on the command line, and the checks they pass before a
// row is written.

#include <optional>
#include <string>
#include <vector>

#include "cli/CommandOptions.h"
#include "core/ScheduleTable.h"

namespace tarvimo::cli {

// The texts given (UTF-8, as typed), each only when given.
struct TGivenCells {
    std::optional<std::string> program, description, nextRun, cycle, parameters;
};

// --program, --description, --at, --cycle and --params, in the order the usage line shows
// them, each taking its text into `cells`.
std::vector<TOption> CellOptions(TGivenCells& cells);

// The cells given as options, into the row; columns found by their captions. Throws
// TUsageError for a text without a Windows-1252 form, TCommandError for a file without
// the column.
void WriteGivenCells(const TGivenCells& options, TScheduleTable& table, int row);

// A next run or a cycle that was given must leave a row the scheduler can run: throws
// TUsageError with the reason when it does not.
void CheckTiming(const TGivenCells& options, const TScheduleTable& table, int row);

// --options TEXT (each command declares it): the row's run options (core/RunOptions.h),
// written as given; the first options of a file make its "Optionen" column, a blank text
// makes none. Throws TUsageError as WriteGivenCells does. An item the notation does not
// read is written all the same, as the window keeps it, and named on standard error.
TOption RunOptionsOption(std::optional<std::string>& text);
void WriteGivenRunOptions(const std::optional<std::string>& text, TScheduleTable& table, int row);

// A cycle such as "2 Std Montag" runs every 2 minutes, as the notation reads it; the row
// is written all the same, but the user hears of it on standard error.
void WarnOfUnreadUnit(const TGivenCells& options);

}  // namespace tarvimo::cli
