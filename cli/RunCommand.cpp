// run: the scheduler without a window.
//
// The table ticks in memory, and whenever a tick moves a next run (a launch, or a run
// rolled forward) the table is saved back to the file at once. That keeps the file the
// truth: a restart finds every next run already past the launches made, so nothing within
// the current minute is started a second time, and nothing is lost when the scheduler
// stops. An outside edit saved between a launch and our save wins (ours is refused); the
// re-read carries the launches over (core/LaunchedRuns.h). The file is read again
// whenever it changed on disk and has settled, so edits made elsewhere (the window, an
// editor) reach the scheduler within a few seconds, and a file another program is still
// writing is never taken half way. How a save never writes over someone else's edit,
// and when a changed file is taken, is the schedule session's (storage/ScheduleSession.h);
// the schedule in hand, its re-reads and the runs carried over are the document's
// (document/ScheduleDocument.h), which keeps one table, so the tick goes on with it.

#include <chrono>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "cli/CliError.h"
#include "cli/Command.h"
#include "cli/JournalLine.h"
#include "cli/Output.h"
#include "cli/RunWake.h"
#include "cli/ScheduleSource.h"
#include "cli/StatusPanels.h"
#include "cli/StopSignals.h"
#include "cli/TickWatch.h"
#include "core/Clock.h"
#include "core/Cp1252.h"
#include "core/DesktopLauncher.h"
#include "core/NextWake.h"
#include "core/SchedulerTick.h"
#include "document/ScheduleDocument.h"
#include "document/SchedulerRecord.h"
#include "journal/JournalFile.h"
#include "journal/LaunchJournal.h"
#include "journal/LaunchSummary.h"
#include "journal/MissedRuns.h"
#include "storage/FileError.h"
#include "storage/ScheduleSession.h"

namespace tarvimo::cli {

namespace {

class TRunLog {
public:
    explicit TRunLog(const TClock& clock) : clock_(clock) {}

    void Line(std::string_view kind, std::string_view text) { Line(Now(), kind, text); }
    void Line(const std::string& clockText, std::string_view kind, std::string_view text) {
        PrintFields({clockText, kind, text});
    }
    // An error that may repeat every second is written when it first appears.
    void ErrorOnce(std::string& last, const std::string& text) {
        if (text != last) Line("error", text);
        last = text;
    }
    std::string Now() const {
        return Cp1252ToUtf8(FormatDateTimeText(clock_.CurrentDateTime(), kClockPattern));
    }

private:
    const TClock& clock_;
};

// Ends of programs and journal troubles arrive on the journal's thread; they are printed
// with the next tick's lines, so no two threads write standard output; each piece of news
// wakes the scheduler for the next second.
class TJournalNews {
public:
    TJournalNews(TLaunchJournal& journal, TRunWake& wake) : journal_(journal) {
        journal_.SetEventListener([this, &wake](const TLaunchEvent& event) {
            if (event.kind != TLaunchEventKind::Ended) return;
            {
                std::lock_guard lock(mutex_);
                ends_.push_back(event);
            }
            wake.Notify();
        });
        journal_.SetFailureListener([this, &wake](const std::string& reason) {
            {
                std::lock_guard lock(mutex_);
                errors_.push_back("cannot write the launch journal: " + reason);
            }
            wake.Notify();
        });
    }
    ~TJournalNews() {
        journal_.SetEventListener(nullptr);
        journal_.SetFailureListener(nullptr);
    }

    void Print(TRunLog& log) {
        std::deque<TLaunchEvent> ends;
        std::deque<std::string> errors;
        {
            std::lock_guard lock(mutex_);
            ends.swap(ends_);
            errors.swap(errors_);
        }
        for (const std::string& error : errors) log.Line("error", error);
        for (const TLaunchEvent& end : ends) PrintProgramEnd(log.Now(), end);
    }

private:
    TLaunchJournal& journal_;
    std::mutex mutex_;
    std::deque<TLaunchEvent> ends_;
    std::deque<std::string> errors_;
};

[[noreturn]] void RefuseSecondScheduler(const TScheduleSession& session) {
    const TSchedulerLock& lock = session.SchedulerLock();
    if (!lock.HeldElsewhere()) throw TCommandError(lock.ErrorText());
    throw TSchedulerBusyError("another scheduler is already running for \"" + session.FileName() +
                              "\" (it holds \"" + lock.HeldElsewherePath() +
                              "\"); not starting a second one");
}

// A scheduler killed while it started a program leaves that program a copy of the lock
// until it has become the program, a moment later (longer on a busy machine): a restart
// waits that long before it takes the lock for another scheduler's.
constexpr std::chrono::seconds kLockPatience{3};

bool HoldLockAtStart(TScheduleDocument& document) {
    const auto deadline = std::chrono::steady_clock::now() + kLockPatience;
    while (!document.HoldSchedulerLock()) {
        if (!document.Session().SchedulerLock().HeldElsewhere() ||
            std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// Nothing to do and nothing changing still ticks this often: a zone's rules are only
// searched this far ahead for a change of its offset.
constexpr std::chrono::milliseconds kLongestSleep = std::chrono::hours(1);

// Said once while a file is not taken because it keeps changing.
std::string KeepsChangingText(const TScheduleSession& session) {
    const auto settle = std::chrono::duration_cast<std::chrono::seconds>(session.SettleTime());
    return "not taking \"" + session.FileName() +
           "\" yet: it keeps changing; it is read once it has stood still for " +
           std::to_string(settle.count()) + " s";
}

// Reads the file under the lock until it has settled (a writer may be at work; a file
// already standing still is taken at once); false when a stop signal came first.
bool ReadSettledFile(TScheduleDocument& document, TStopSignals& stopSignals, TRunLog& log,
                     const TClock& clock) {
    const std::string& path = document.FileName();
    for (bool told = false;;) {
        document.ReadAgainAtNextPoll();
        const TPoll read = document.Poll(std::chrono::steady_clock::now(), clock.CurrentMilliseconds());
        if (read.outcome == TPollOutcome::Unreadable)
            throw TCommandError("cannot read schedule file \"" + path + "\": " + read.error);
        RequireWholeFile(path, read.report);
        if (read.outcome == TPollOutcome::ReadAgain) return true;
        if (read.keepsChanging && !told) log.Line("info", KeepsChangingText(document.Session()));
        told = told || read.keepsChanging;
        if (!stopSignals.WaitForNextSecond()) return false;
    }
}

// When the next tick is due. A tick every second launches and writes nothing new
// between the instants the table names (core/NextWake.h), so the scheduler sleeps until
// the first of them, or until the file, the clock, a program's end or a signal wakes it.
// A file that changed and is not taken yet (settling, stopping short, refused save) is
// looked at every second, as is one whose folder cannot be watched.
// A save still to make (it failed: the file or its folder cannot be written now) is tried
// again every second, so it is made as soon as it can be, not at the next launch. The
// row options' own launches (a run to make up, a retry) have their times too.
std::int64_t NextTickUtc(const TScheduleSession& session, const TScheduleTable& table, TRunWake& wake,
                         const TClock& clock, bool savePending, std::optional<std::int64_t> extraMs) {
    // Changes seen so far are in the file's state asked for next; a later one wakes us.
    wake.ForgetFileChanges();
    const TClockReading now = clock.CurrentReading();
    if (!wake.Watching() || session.ChangedOnDisk() || savePending) return 0;
    std::optional<std::int64_t> work = NextTickWork(table, ResolveColumns(table), now.localMilliseconds);
    if (extraMs && (!work || *extraMs < *work)) work = extraMs;
    return WakeUtcMilliseconds(now, work, kLongestSleep.count());
}

class TRunCommand final : public TScheduleCommand {
public:
    TRunCommand()
        : TScheduleCommand("run",
                           "Ticks every second and starts due programs, logging to standard output.\n"
                           "Reads the file again when it changes; saves moved next runs back to it.\n"
                           "Stops on SIGINT or SIGTERM. Refuses to start while another scheduler\n"
                           "ticks the same file. Every launch goes into the launch journal, and the\n"
                           "end of every started program is logged too.") {}

    int Run() override;
};

int TRunCommand::Run() {
    const std::string fileName = SchedulePath();
    std::optional<std::string> recovered;
    {
        // A wrong path fails here, before the lock leaves its companion file beside it.
        // This read only proves the file; it goes before the one under the lock builds its
        // table, or two schedules would be in memory at once.
        TScheduleDocument first(fileName);
        recovered = RecoverScheduleFile(first.Session());
        RequireWholeFile(fileName, LoadSchedule(first));
    }
    TScheduleDocument document(fileName);
    const std::string& path = document.FileName();
    if (!HoldLockAtStart(document)) RefuseSecondScheduler(document.Session());

    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    TStopSignals stopSignals;
    TSystemClock clock;
    TRunLog log(clock);
    // Read again under the lock: the schedule we tick is the one no other scheduler has,
    // and one no other program is still writing, so no save of ours goes over half a file.
    if (!ReadSettledFile(document, stopSignals, log, clock)) return kExitOk;

    TRunWake wake(stopSignals, document.Session().Path());
    // Declared before the launcher, so it outlives every launch that feeds it.
    auto journal = std::make_shared<TLaunchJournal>(JournalPathFor(document.Session().Path()));
    TJournalNews journalNews(*journal, wake);
    // Read before this run writes a line: the journal's last one tells since when nothing
    // ran. Declared before the launcher, as the launches' events pass through it.
    TSchedulerRecord record(journal, clock, TLaunchTrigger::CommandLine);
    TDesktopLauncher desktopLauncher;
    TStatusPanels panels;
    if (recovered) log.Line("info", *recovered);

    // One table for the whole run: a re-read replaces its rows, and what ticks it stays.
    TScheduleTable& table = document.Table();
    TTickWatch watch(table);
    TSchedulerTick tick(table, clock, desktopLauncher, panels);
    // A run the window (or a run before this one) started is not started again; what a
    // scheduler stopped before it left to this one (a miss to make up, retries) is done.
    record.Attach(tick, desktopLauncher);
    record.TakeOverFrom(table);
    // No window and no cell editor: nothing to hold off for.
    tick.HoldOffTicks = 0;
    log.Line("info",
             "Zeitplaner l\xC3\xA4uft: " + path + " (" + std::to_string(table.RowCount() - 1) + " Zeilen)");

    std::set<std::string> shownMessages;
    std::string lastReadError;
    std::string lastSaveError;
    // Next runs in the table that the file does not hold yet: moved by the tick, or carried
    // over into a file read again.
    bool savePending = false;
    bool saveFailing = false;
    bool outputLost = false;
    bool toldKeepsChanging = false;
    // When the row options' own launches want the next tick.
    std::optional<std::int64_t> extraMs;
    do {
        // The lock follows the file to a new one another program saved.
        if (!document.HoldSchedulerLock()) RefuseSecondScheduler(document.Session());
        // No changes of a user's here: a changed file is always read again, with the
        // runs just started carried over (read before our last save went through, the
        // file may still hold them as due).
        const TPoll read = document.Poll(std::chrono::steady_clock::now(), clock.CurrentMilliseconds());
        if (read.outcome == TPollOutcome::Unreadable) {
            // Most often a save by another program caught half way; the table in memory
            // goes on ticking and the next second tries again.
            log.ErrorOnce(lastReadError, "cannot read schedule file \"" + path + "\": " + read.error);
        } else {
            if (read.keepsChanging && !toldKeepsChanging)
                log.Line("info", KeepsChangingText(document.Session()));
            toldKeepsChanging =
                read.keepsChanging || (toldKeepsChanging && read.outcome == TPollOutcome::Unsettled);
        }
        if (read.outcome == TPollOutcome::Short) {
            log.ErrorOnce(lastReadError, "not taking \"" + path + "\": reading stops in " +
                                             ReadStopText(*read.report.stop) +
                                             "; nothing is saved until it reads whole");
        } else if (read.outcome == TPollOutcome::ReadAgain) {
            shownMessages.clear();
            lastReadError.clear();
            // The file read again may still hold runs just started as due; what was carried
            // over goes back to it, or a restart would start them again.
            savePending = read.rowsMoved > 0;
            lastSaveError.clear();
            log.Line("info", "Zeitplan neu gelesen (" + std::to_string(table.RowCount() - 1) + " Zeilen)");
        }

        panels.ClearOutcomes();
        watch.ClearNextRunChanged();
        tick.Tick();

        const std::string clockText = Cp1252ToUtf8(panels.Panel(0));
        for (const TTickRecord& outcome : panels.Outcomes()) {
            if (outcome.kind == TTickOutcome::Missed) {
                if (const auto miss = record.Misses().Take(outcome.Outcome()))
                    PrintFields({clockText, "miss", std::to_string(outcome.row),
                                 Cp1252ToUtf8(outcome.program), MissedText(*miss)});
                continue;
            }
            if (outcome.kind == TTickOutcome::RowProblem) continue;
            if (outcome.trigger && outcome.kind != TTickOutcome::Skipped) {
                PrintFields({clockText, TriggerName(*outcome.trigger), std::to_string(outcome.row),
                             Cp1252ToUtf8(outcome.program),
                             outcome.kind == TTickOutcome::Launched ? "ok" : "fail"});
                continue;
            }
            document.TakeTickOutcome(outcome.Outcome(), clock.CurrentMilliseconds());
            if (outcome.kind == TTickOutcome::Skipped) {
                PrintFields({clockText, "skip", std::to_string(outcome.row), Cp1252ToUtf8(outcome.program),
                             outcome.message});
                continue;
            }
            PrintFields({clockText, "launch", std::to_string(outcome.row), Cp1252ToUtf8(outcome.program),
                         outcome.kind == TTickOutcome::Launched ? "ok" : "fail"});
        }
        // A problem row reports itself on every tick; the log shows it when it appears. A
        // failed launch is shown each time: the tick after it, which a scheduler ticking
        // every second has and which would clear it, is one this one sleeps through.
        std::set<std::string> messages;
        for (const TTickRecord& outcome : panels.Outcomes()) {
            if (outcome.message.empty() || outcome.kind == TTickOutcome::Skipped) continue;
            const bool problem = outcome.kind == TTickOutcome::RowProblem;
            if (!problem || !shownMessages.count(outcome.message))
                log.Line(clockText, "status", Cp1252ToUtf8(outcome.message));
            if (problem) messages.insert(outcome.message);
        }
        shownMessages = std::move(messages);
        journalNews.Print(log);
        // The scheduler goes on without its log; main reports the loss again at the end.
        if (!outputLost && std::ferror(stdout)) {
            std::fputs("tarvimo-cli: cannot write standard output; the scheduler goes on without its log\n",
                       stderr);
            outputLost = true;
        }

        if (watch.NextRunChanged()) savePending = true;
        if (savePending) {
            try {
                document.Save(TSavePolicy::OverVersionRead);
                savePending = false;
                // A failure was told once; its end is told as well.
                if (saveFailing) log.Line("info", "next runs saved to \"" + path + "\" again");
                saveFailing = false;
                lastSaveError.clear();
            } catch (const TFileChanged&) {
                // Someone else wrote the file since it was read: theirs stays, and the next
                // second reads it and goes on from there (with the runs just started).
                savePending = false;
                log.ErrorOnce(
                    lastSaveError,
                    "\"" + path + "\" changed on disk since it was read; not saved, reading it again");
            } catch (const std::exception& error) {
                saveFailing = true;
                log.ErrorOnce(lastSaveError,
                              std::string("cannot save next runs to \"") + path + "\": " + error.what());
            }
        }
        extraMs = record.NextExtraDueMs();
    } while (wake.WaitUntil(NextTickUtc(document.Session(), table, wake, clock, savePending, extraMs)));

    // A journal that cannot take its lines must not hold the end.
    journal->Flush(TLaunchJournal::kEndPatience);
    journalNews.Print(log);
    log.Line("info", "Zeitplaner beendet");
    return kExitOk;
}

}  // namespace

std::unique_ptr<TCommand> NewRunCommand() {
    return std::make_unique<TRunCommand>();
}

}  // namespace tarvimo::cli
