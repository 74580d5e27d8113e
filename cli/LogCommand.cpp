// log: the recent events of the schedule's launch journal.

#include <sys/stat.h>

#include <deque>
#include <string>

#include "cli/CliError.h"
#include "cli/Commands.h"
#include "cli/JournalLine.h"
#include "cli/ScheduleSource.h"
#include "core/LaunchEvent.h"
#include "journal/JournalFile.h"

namespace tarvimo::cli {

int RunLogCommand(const TCliOptions& options) {
    const std::string path = ScheduleFileFor(options);
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) throw TCommandError("no schedule file \"" + path + "\"");

    std::deque<TLaunchEvent> shown;
    for (const std::string& line : ReadJournalLines(JournalPathFor(path))) {
        auto event = ParseJournalLine(line);
        if (!event) continue;  // not ours, or cut by a crash
        if (options.row != 0 && event->row != options.row) continue;
        if (options.failedOnly && !event->IsFailure()) continue;
        shown.push_back(std::move(*event));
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
