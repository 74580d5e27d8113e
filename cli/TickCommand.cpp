// tick: one full tick of the real tick code at a fixed instant, nothing started.

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "cli/CliError.h"
#include "cli/Command.h"
#include "cli/CommandOptions.h"
#include "cli/DateTimeArgument.h"
#include "cli/DryRunLauncher.h"
#include "cli/Output.h"
#include "cli/ScheduleSource.h"
#include "cli/StatusPanels.h"
#include "core/Clock.h"
#include "core/Cp1252.h"
#include "core/SchedulerTick.h"
#include "journal/JournalFile.h"
#include "journal/LaunchSummary.h"
#include "journal/MissedRuns.h"
#include "storage/ScheduleFile.h"

namespace tarvimo::cli {

namespace {

// Runs the scheduler's tick once over the opened table, with a manual clock, a dry-run launcher
// and panels that record what it reports, then prints those records. The tick changes the
// document's own table in memory; the file is written only with --write.
class TTickCommand final : public TScheduleCommand {
public:
    TTickCommand()
        : TScheduleCommand("tick",
                           "One tick of the scheduler with the clock at that local time; nothing is\n"
                           "started, launches are listed. Prints tab-separated lines: panel0 and the\n"
                           "clock text, panel1 and the message text, then per launch: launch, row,\n"
                           "program, parameters; per row rolled past runs it did not launch: miss, row,\n"
                           "program, the runs missed and why (nothing is journalled).\n"
                           "--write saves the table the tick left.") {
        TOption at = DateTimeOption("--at", at_);
        at.missing = "tick needs --at " + std::string(kDateTimeArgumentShape);
        Declare(std::move(at));
        // Any value but the two is a usage error, so launchSucceeds_ changes only on a valid one;
        // without the option launches count as successful.
        Declare({"--launch-result", "ok|fail", [this](const std::string& value) {
                     if (value != "ok" && value != "fail") throw TUsageError("--launch-result is ok or fail");
                     launchSucceeds_ = value == "ok";
                 }});
        Declare(SwitchOption("--write", write_));
    }

    int Run() override;

private:
    std::optional<TScheduleDateTime> at_;
    bool launchSucceeds_ = true;
    bool write_ = false;
};

int TTickCommand::Run() {
    const std::unique_ptr<TOpenSchedule> open = OpenSchedule();
    TScheduleDocument& document = open->document;
    // Asked before the tick, and only when the table is to be saved over the file.
    if (write_) RequireWholeFile(document.FileName(), open->report);

    // Dereferenced without a test: Run relies on --at having been given, which is why the
    // constructor declares the option with a text for its absence.
    TManualClock clock(*at_);
    TStatusPanels panels;
    TDryRunLauncher launcher(launchSucceeds_);
    TSchedulerTick tick(document.Table(), clock, launcher, panels);
    // Has to be set before Tick: this command makes a single tick, so no later one could do what a
    // held-off tick left out.
    tick.HoldOffTicks = 0;
    tick.Tick();

    // Saved before anything is printed: a failed save leaves standard output empty.
    if (write_) {
        SaveSchedule(document);
    }

    // The panels and the recorded texts are Windows-1252; each is converted as it is printed.
    PrintFields({"panel0", Cp1252ToUtf8(panels.Panel(0))});
    PrintFields({"panel1", Cp1252ToUtf8(panels.Panel(1))});
    // Worded as run words them, from the journal as it is; a dry tick writes no line.
    TMissJournal misses(nullptr, clock, TLaunchTrigger::CommandLine,
                        LastHeardOf(JournalPathFor(document.Session().Path())));
    for (const TTickRecord& outcome : panels.Outcomes()) {
        if (outcome.kind == TTickOutcome::Missed) {
            // Take may give nothing, and then the miss gets no line. The outcome passed in only
            // points into the record, which panels keeps alive through the loop.
            if (const auto miss = misses.Take(outcome.Outcome()))
                PrintFields(
                    {"miss", std::to_string(outcome.row), Cp1252ToUtf8(outcome.program), MissedText(*miss)});
            continue;
        }
        // A failed launch is listed just like a successful one, so --launch-result fail does not
        // shorten the list; other kinds of outcome print nothing.
        if (outcome.kind != TTickOutcome::Launched && outcome.kind != TTickOutcome::LaunchFailed) continue;
        PrintFields({"launch", std::to_string(outcome.row), Cp1252ToUtf8(outcome.program),
                     Cp1252ToUtf8(outcome.parameters)});
    }
    return kExitOk;
}

}  // namespace

std::unique_ptr<TCommand> NewTickCommand() {
    return std::make_unique<TTickCommand>();
}

}  // namespace tarvimo::cli
