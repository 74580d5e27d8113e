// start ROW: one row's program started now, as the scheduler would start it.
//
// The launch is the tick's (core/RowLaunch.h): the program cell, the trimmed parameters,
// the desktop launcher, the journal, counted as a run now. The next run stays where it
// is and the file is not written. The command waits for the program's end: the end and
// the ends of its output go into the journal as a scheduled run's do, and a program whose
// output pipes lost their reader would die at its next line.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "cli/CliError.h"
#include "cli/Command.h"
#include "cli/CommandOptions.h"
#include "cli/JournalLine.h"
#include "cli/Output.h"
#include "cli/ScheduleEdit.h"
#include "cli/StopSignals.h"
#include "core/Clock.h"
#include "core/Cp1252.h"
#include "core/DateTime.h"
#include "core/DesktopLauncher.h"
#include "core/RowLaunch.h"
#include "journal/JournalFile.h"
#include "journal/LaunchJournal.h"

namespace tarvimo::cli {

namespace {

// The one launch's last event as the journal hands it over on its thread: its failed
// start or its end; and why the journal could not take it, if it could not.
class TLaunchOutcome {
public:
    explicit TLaunchOutcome(TLaunchJournal& journal) : journal_(journal) {
        journal_.SetEventListener([this](const TLaunchEvent& event) {
            if (event.kind != TLaunchEventKind::Failed && event.kind != TLaunchEventKind::Ended) return;
            std::lock_guard lock(mutex_);
            last_ = event;
            done_.notify_all();
        });
        journal_.SetFailureListener([this](const std::string& reason) {
            std::lock_guard lock(mutex_);
            if (journalError_.empty()) journalError_ = reason;
        });
    }
    ~TLaunchOutcome() {
        journal_.SetEventListener(nullptr);
        journal_.SetFailureListener(nullptr);
    }

    std::string JournalError() {
        std::lock_guard lock(mutex_);
        return journalError_;
    }

    // The event once it came, or nullopt after `patience`.
    std::optional<TLaunchEvent> Wait(std::chrono::milliseconds patience) {
        std::unique_lock lock(mutex_);
        done_.wait_for(lock, patience, [this] { return last_.has_value(); });
        return last_;
    }

private:
    TLaunchJournal& journal_;
    std::mutex mutex_;
    std::condition_variable done_;
    std::optional<TLaunchEvent> last_;
    std::string journalError_;
};

class TStartCommand final : public TScheduleCommand {
public:
    TStartCommand()
        : TScheduleCommand("start",
                           "Starts the row's program now with its parameters, as the scheduler would,\n"
                           "also when the row is switched off (you asked for that row). The next run\n"
                           "stays and the file is not written. The launch goes into the launch journal\n"
                           "with the trigger \"now\". Prints the clock, start, row, program and\n"
                           "parameters, waits for the program to end and prints its end as run does.\n"
                           "Exit status 0 once started, 1 when it could not start (the reason on\n"
                           "standard error). SIGINT or SIGTERM ends the wait, not the program.") {
        Declare(RowOperand(row_));
    }

    int Run() override;

private:
    int row_ = 0;
};

int TStartCommand::Run() {
    const std::unique_ptr<TOpenSchedule> open = OpenSchedule("later rows cannot be started");
    const TScheduleTable& table = open->document.Table();
    RequireRow(table, row_);
    const TRowLaunch launch = RowLaunchOf(table, ResolveColumns(table), row_);
    if (IsBlankText(launch.program)) {
        std::fprintf(stderr, "tarvimo-cli: row %d has no program; nothing started\n", row_);
        return kExitProblems;
    }

    // The end of a program it waits for, and Ctrl+C, which ends the wait, not the program.
    TStopSignals stopSignals;
    TSystemClock clock;
    auto journal = std::make_shared<TLaunchJournal>(JournalPathFor(open->document.Session().Path()));
    TLaunchOutcome outcome(*journal);
    TDesktopLauncher launcher;
    launcher.SetJournal(journal, &clock, TLaunchTrigger::CommandLine);
    const auto now = [&] { return Cp1252ToUtf8(FormatDateTimeText(clock.CurrentDateTime(), kClockPattern)); };

    // The launch stands whether or not its record could be written; a record lost is said.
    const auto sayJournalError = [&] {
        journal->Flush(TLaunchJournal::kEndPatience);
        if (const std::string error = outcome.JournalError(); !error.empty())
            std::fprintf(stderr, "tarvimo-cli: cannot write the launch journal: %s\n", error.c_str());
    };
    if (!StartRowLaunch(launcher, launch, 0, TLaunchTrigger::RunNow)) {
        const std::optional<TLaunchEvent> failed = outcome.Wait(TLaunchJournal::kEndPatience);
        std::fprintf(stderr, "tarvimo-cli: cannot start row %d (%s): %s\n", row_,
                     Cp1252ToUtf8(launch.program).c_str(),
                     failed ? failed->reason.c_str() : "the launch journal did not say why");
        sayJournalError();
        return kExitProblems;
    }
    PrintFields({now(), "start", std::to_string(row_), Cp1252ToUtf8(launch.program),
                 Cp1252ToUtf8(launch.parameters)});
    std::fflush(stdout);
    for (;;) {
        if (const std::optional<TLaunchEvent> end = outcome.Wait(std::chrono::milliseconds(200))) {
            PrintProgramEnd(now(), *end);
            break;
        }
        if (stopSignals.StopRequested()) {
            std::fprintf(
                stderr, "tarvimo-cli: stopped waiting; row %d's program runs on, its end is not journalled\n",
                row_);
            break;
        }
    }
    sayJournalError();
    return kExitOk;
}

}  // namespace

std::unique_ptr<TCommand> NewStartCommand() {
    return std::make_unique<TStartCommand>();
}

}  // namespace tarvimo::cli
