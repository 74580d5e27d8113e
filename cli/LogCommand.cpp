// log: the recent events of the schedule's launch journal.

#include <sys/stat.h>

#include <deque>
#include <string>
#include <vector>

#include "cli/CliError.h"
#include "cli/Commands.h"
#include "cli/JournalLine.h"
#include "cli/ScheduleSource.h"
#include "core/LaunchEvent.h"
#include "journal/JournalFile.h"

namespace tarvimo::cli {

// Checks that the schedule file exists, reads the lines of the journal that belongs to it and
// turns them into events, skipping those that do not parse. The row and failure filters run before
// the window of the last `options.count` events, so the count applies to matching events only.
// What remains is printed in journal order, as JSON or line by line.
int RunLogCommand(const TCliOptions& options) {
    const std::string path = ScheduleFileFor(options);
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) throw TCommandError("no schedule file \"" + path + "\"");

    std::string error;
    const std::vector<std::string> lines =
        ReadJournalLines(JournalPathFor(path), 4 * kJournalSizeLimit, &error);
    if (!error.empty()) throw TCommandError("cannot read the launch journal: " + error);
    std::deque<TLaunchEvent> shown;
    for (const std::string& line : lines) {
        auto event = ParseJournalLine(line);
        if (!event) continue;  // not ours, or cut by a crash
        if (options.row != 0 && event->row != options.row) continue;
        if (options.failedOnly && !event->IsFailure()) continue;
        shown.push_back(std::move(*event));
        // With a count of 2, a third match makes the size 3 and drops the first; a count of 0
        // leaves nothing.
        if (shown.size() > options.count) shown.pop_front();
    }
    if (options.json) {
        PrintJournalEventsJson({shown.begin(), shown.end()});
    } else {
        for (const TLaunchEvent& event : shown) PrintJournalEvent(event);
    }
    return kExitOk;
}

}  // namespace tarvimo::cli
