// run: the scheduler without a window.
//
// The table ticks in memory, and whenever a tick moves a next run (a launch, or a run
// rolled forward) the table is saved back to the file at once. That keeps the file the
// truth: a restart or a re-read after an outside edit finds every next run already past
// the launches made, so nothing within the current minute is started a second time, and
// nothing is lost when the scheduler stops. The file is re-read whenever its inode, size
// or modification time changes, so edits made elsewhere (the window, an editor) reach the
// scheduler within a second; our own saves are not mistaken for such edits.
//
// A save replaces only the version of the file the table came from (same inode, size,
// time and bytes): when someone else wrote the file meanwhile, nothing is saved and the
// file is read again, so a writer's rows are never lost under ours. A file the load could
// not read whole is never written back, and one that looks half written (its last line
// without a line end) is taken only once it has stayed the same for two seconds.

#include <chrono>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "cli/CliError.h"
#include "cli/Commands.h"
#include "cli/JournalLine.h"
#include "cli/Output.h"
#include "cli/ScheduleSource.h"
#include "cli/StatusPanels.h"
#include "cli/StopSignals.h"
#include "cli/TickWatch.h"
#include "core/Clock.h"
#include "core/Cp1252.h"
#include "core/DesktopLauncher.h"
#include "core/SchedulerTick.h"
#include "journal/JournalFile.h"
#include "journal/LaunchJournal.h"
#include "storage/ScheduleFile.h"
#include "storage/SchedulerLock.h"

namespace tarvimo::cli {

namespace {

// One loaded version of the file and what ticks it. Rebuilt on every re-read, because the
// tick and the watch hold on to their table.
struct TTickedSchedule {
    TTickedSchedule(TScheduleTable loaded, const TClock& clock, TLauncher& launcher, TStatusSink& status)
        : table(std::move(loaded)), watch(table), tick(table, clock, launcher, status) {
        // No window and no cell editor: nothing to hold off for.
        tick.HoldOffTicks = 0;
    }

    TScheduleTable table;
    TTickWatch watch;
    TSchedulerTick tick;
};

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
// with the next tick's lines, so no two threads write standard output.
class TJournalNews {
public:
    explicit TJournalNews(TLaunchJournal& journal) : journal_(journal) {
        journal_.SetEventListener([this](const TLaunchEvent& event) {
            if (event.kind != TLaunchEventKind::Ended) return;
            std::lock_guard lock(mutex_);
            ends_.push_back(event);
        });
        journal_.SetFailureListener([this](const std::string& reason) {
            std::lock_guard lock(mutex_);
            errors_.push_back("cannot write the launch journal: " + reason);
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

}  // namespace

int RunRunCommand(const TCliOptions& options) {
    const std::string path = ScheduleFileFor(options);
    const std::optional<std::string> recovered = RecoverScheduleFile(path);

    // A wrong path fails here, before the lock leaves its companion file beside it.
    TScheduleTable first;
    RequireWholeFile(path, LoadSchedule(first, path));

    TSchedulerLock lock;
    if (!lock.TryAcquire(path)) {
        if (lock.HeldElsewhere()) {
            throw TCommandError("another scheduler is already running for \"" + path + "\" (it holds \"" +
                                lock.LockFilePath() + "\"); not starting a second one");
        }
        throw TCommandError(lock.ErrorText());
    }

    // Read again under the lock: the schedule we tick is the one no other scheduler has.
    TLoadReport firstRead = LoadSchedule(first, path, true);
    RequireWholeFile(path, firstRead);

    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    TStopSignals stopSignals;
    TSystemClock clock;
    TRunLog log(clock);
    // Declared before the launcher, so it outlives every launch that feeds it.
    auto journal = std::make_shared<TLaunchJournal>(JournalPathFor(path));
    TJournalNews journalNews(*journal);
    TDesktopLauncher desktopLauncher;
    desktopLauncher.SetJournal(journal, &clock, TLaunchTrigger::CommandLine);
    TStatusPanels panels;
    if (recovered) log.Line("info", *recovered);

    TFileAdoption adoption;
    while (!adoption.MayAdopt(firstRead, std::chrono::steady_clock::now())) {
        if (!stopSignals.WaitForNextSecond()) return kExitOk;
        firstRead = LoadSchedule(first, path, true);
        RequireWholeFile(path, firstRead);
    }
    TFileVersion loaded = firstRead.version;  // what a save may replace
    bool readAgain = false;                   // a save found the file changed under the same stamp
    auto schedule = std::make_unique<TTickedSchedule>(std::move(first), clock, desktopLauncher, panels);
    log.Line("info", "Zeitplaner l\xC3\xA4uft: " + path + " (" +
                         std::to_string(schedule->table.RowCount() - 1) + " Zeilen)");

    std::set<std::string> shownMessages;
    std::string lastReadError;
    std::string lastSaveError;
    do {
        if (readAgain || !TFileVersion::Stat(path).SameStamp(loaded)) {
            readAgain = false;
            try {
                TScheduleTable reread;
                const TLoadReport report = LoadSchedule(reread, path, true);
                if (report.stop) {
                    log.ErrorOnce(lastReadError, "not taking \"" + path + "\": reading stops in " +
                                                     ReadStopText(*report.stop) +
                                                     "; nothing is saved until it reads whole");
                } else if (adoption.MayAdopt(report, std::chrono::steady_clock::now())) {
                    loaded = report.version;
                    schedule =
                        std::make_unique<TTickedSchedule>(std::move(reread), clock, desktopLauncher, panels);
                    shownMessages.clear();
                    lastReadError.clear();
                    lastSaveError.clear();
                    log.Line("info", "Zeitplan neu gelesen (" +
                                         std::to_string(schedule->table.RowCount() - 1) + " Zeilen)");
                }
            } catch (const TCommandError& error) {
                // Most often a save by another program caught half way; the table in memory
                // goes on ticking and the next second tries again.
                log.ErrorOnce(lastReadError, error.what());
            }
        }

        panels.ClearOutcomes();
        schedule->watch.ClearNextRunChanged();
        schedule->tick.Tick();

        const std::string clockText = Cp1252ToUtf8(panels.Panel(0));
        for (const TTickRecord& outcome : panels.Outcomes()) {
            if (outcome.kind == TTickOutcome::RowProblem) continue;
            PrintFields({clockText, "launch", std::to_string(outcome.row), Cp1252ToUtf8(outcome.program),
                         outcome.kind == TTickOutcome::Launched ? "ok" : "fail"});
        }
        // A problem row reports itself every second; the log shows it when it appears.
        std::set<std::string> messages;
        for (const TTickRecord& outcome : panels.Outcomes()) {
            if (outcome.message.empty()) continue;
            if (!shownMessages.count(outcome.message))
                log.Line(clockText, "status", Cp1252ToUtf8(outcome.message));
            messages.insert(outcome.message);
        }
        shownMessages = std::move(messages);
        journalNews.Print(log);

        if (schedule->watch.NextRunChanged()) {
            try {
                TFileVersion written;
                TReplaceOptions save;
                save.expected = &loaded;
                save.written = &written;
                SaveDelimitedFile(schedule->table, path, kScheduleDelimiter, save);
                loaded = written;
                lastSaveError.clear();
            } catch (const TFileChanged&) {
                // Someone else wrote the file since it was read: theirs stays, and the next
                // second reads it and goes on from there.
                readAgain = true;
                log.ErrorOnce(
                    lastSaveError,
                    "\"" + path + "\" changed on disk since it was read; not saved, reading it again");
            } catch (const std::exception& error) {
                log.ErrorOnce(lastSaveError,
                              std::string("cannot save next runs to \"") + path + "\": " + error.what());
            }
        }
    } while (stopSignals.WaitForNextSecond());

    journal->Flush();
    journalNews.Print(log);
    log.Line("info", "Zeitplaner beendet");
    return kExitOk;
}

}  // namespace tarvimo::cli
