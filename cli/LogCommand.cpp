// log: the recent events of the schedule's launch journal.

#include <sys/stat.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/CliError.h"
#include "cli/Command.h"
#include "cli/CommandOptions.h"
#include "cli/JournalLine.h"
#include "cli/ScheduleEdit.h"
#include "core/LaunchEvent.h"
#include "journal/JournalFile.h"
#include "journal/RowLaunches.h"

namespace tarvimo::cli {

namespace {

// The options narrow the journal together: an event must pass every filter that is set, so
// --failed and --missed do not add up to a larger selection.
class TLogCommand final : public TScheduleCommand {
public:
    TLogCommand()
        : TScheduleCommand("log",
                           "The last N events (default 10) of the launch journal, oldest first: time,\n"
                           "event, trigger, row, description, program, parameters, outcome, duration\n"
                           "in ms, and the end of the program's standard output and error. --row keeps\n"
                           "one row's events, --failed the failed starts and unsuccessful ends,\n"
                           "--missed the runs that did not happen (event miss: the reason, how many,\n"
                           "the first and the last missed run).") {
        Declare(CountOption(count_));
        Declare(RowOption(row_));
        Declare(SwitchOption("--failed", failedOnly_));
        Declare(SwitchOption("--missed", missedOnly_));
        Declare(JsonOption(json_));
    }

    int Run() override;

private:
    std::size_t count_ = 10;
    int row_ = 0;  // 0: every row
    bool failedOnly_ = false;
    bool missedOnly_ = false;
    bool json_ = false;
};

// Reads the journal's lines, filters them in file order and keeps the last ones that pass. The
// schedule itself is opened only for --row; otherwise it is enough that its file exists.
int TLogCommand::Run() {
    const std::string path = SchedulePath();
    struct stat st {};
    // Tested before the journal's path is derived, so a mistyped schedule name is reported as such
    // and not as a matter of the journal.
    if (stat(path.c_str(), &st) != 0) throw TCommandError("no schedule file \"" + path + "\"");

    std::string error;
    const std::vector<std::string> lines =
        ReadJournalLines(JournalPathFor(path), 4 * kJournalSizeLimit, &error);
    if (!error.empty()) throw TCommandError("cannot read the launch journal: " + error);
    // A row's launches by the one rule the window's history follows: its texts, not the
    // number it had at the launch, which another row may have taken over since.
    std::optional<TRowLaunches> row;
    if (row_ != 0) {
        const std::unique_ptr<TOpenSchedule> schedule = OpenSchedule("later rows are not known");
        const TScheduleTable& table = schedule->document.Table();
        // Must come before RowLaunchesOf, which takes the row's texts from the table and so needs
        // a row that exists.
        RequireRow(table, row_);
        row = RowLaunchesOf(table, ResolveColumns(table), row_);
    }
    // Holds the newest matching events, oldest at the front.
    std::deque<TLaunchEvent> shown;
    for (const std::string& line : lines) {
        auto event = ParseJournalLine(line);
        if (!event) continue;  // not ours, or cut by a crash
        if (row && !row->Holds(*event)) continue;
        if (failedOnly_ && !event->IsFailure()) continue;
        if (missedOnly_ && event->kind != TLaunchEventKind::Missed) continue;
        shown.push_back(std::move(*event));
        // Counting after the filters makes --failed show the last N failures, not the failures
        // among the last N events. With a count of 2, matches A, B and C leave B and C; a count of
        // 0 leaves none.
        if (shown.size() > count_) shown.pop_front();
    }
    if (json_) {
        // Printed even when nothing matched, so a reader still gets a valid document with an empty
        // events array; the plain form prints no line then.
        PrintJournalEventsJson({shown.begin(), shown.end()});
    } else {
        for (const TLaunchEvent& event : shown) PrintJournalEvent(event);
    }
    return kExitOk;
}

}  // namespace

std::unique_ptr<TCommand> NewLogCommand() {
    return std::make_unique<TLogCommand>();
}

}  // namespace tarvimo::cli
