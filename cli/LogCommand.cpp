// log: the recent events of the schedule's launch journal.

#include <sys/stat.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "cli/CliError.h"
#include "cli/Commands.h"
#include "cli/JournalLine.h"
#include "cli/ScheduleEdit.h"
#include "cli/ScheduleSource.h"
#include "core/LaunchEvent.h"
#include "journal/JournalFile.h"
#include "journal/RowLaunches.h"

namespace tarvimo::cli {

int RunLogCommand(const TCliOptions& options) {
    const std::string path = ScheduleFileFor(options);
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) throw TCommandError("no schedule file \"" + path + "\"");

    std::string error;
    const std::vector<std::string> lines =
        ReadJournalLines(JournalPathFor(path), 4 * kJournalSizeLimit, &error);
    if (!error.empty()) throw TCommandError("cannot read the launch journal: " + error);
    // A row's launches by the one rule the window's history follows: its texts, not the
    // number it had at the launch, which another row may have taken over since.
    std::optional<TRowLaunches> row;
    if (options.row != 0) {
        TScheduleSession session(path);
        TScheduleTable table;
        ReadSchedule(session, table, "later rows are not known");
        RequireRow(table, options.row);
        row = RowLaunchesOf(table, ResolveColumns(table), options.row);
    }
    std::deque<TLaunchEvent> shown;
    for (const std::string& line : lines) {
        auto event = ParseJournalLine(line);
        if (!event) continue;  // not ours, or cut by a crash
        if (row && !row->Holds(*event)) continue;
        if (options.failedOnly && !event->IsFailure()) continue;
        if (options.missedOnly && event->kind != TLaunchEventKind::Missed) continue;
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
