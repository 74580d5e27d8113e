// The launch journal with real processes: what the journal file says about programs that
// write, fail, are killed or flood their output, and about documents handed to the
// desktop's opener.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/ChildWatcher.h"
#include "core/Clock.h"
#include "core/DesktopLauncher.h"
#include "journal/JournalFile.h"
#include "journal/LaunchJournal.h"
#include "tests/support/GenericDesktop.h"

using namespace tarvimo;
namespace fs = std::filesystem;

namespace {

// Launches real child processes through a TDesktopLauncher that reports to a TLaunchJournal, then
// checks the events parsed back from the journal's file against what each program did. A test
// launches something, lets WaitForEvents poll the file until enough events of one kind are there,
// and compares their fields. The file is written apart from the launch, so reads go through a
// flush first. Start times come from a manual clock that stands still, while deadlines use the
// steady clock. kPatience limits the polling, so an event that never comes shows up as a wrong
// count and not as a hang.
constexpr auto kPatience = std::chrono::seconds(20);

// The temporary stream is destroyed at the end of its statement, so the file is complete and
// closed before its mode is set and before anyone executes it. The default mode makes scripts
// executable; documents pass 0644. A failed ASSERT leaves only this helper, not the calling test.
void WriteFile(const fs::path& path, const std::string& text, mode_t mode = 0755) {
    std::ofstream(path, std::ios::binary) << text;
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

class LaunchJournalTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tarvimo-journal-XXXXXX";
        // mkdtemp writes the final name into its argument, which is why pattern is a writable
        // array and is copied to dir_ only afterwards.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        journalPath_ = (dir_ / "Tarvimo.cfg.journal").string();
        journal_ = std::make_shared<TLaunchJournal>(journalPath_);
        launcher_.SetJournal(journal_, &clock_);
    }
    // Takes down in reverse: the launcher lets go of the journal and the clock, then the fixture
    // drops its journal, and only then does the folder holding the journal's file go. The error
    // code keeps remove_all from throwing.
    void TearDown() override {
        launcher_.SetJournal(nullptr, nullptr);
        journal_.reset();
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    // The events of the journal file, begin lines too, as ParseJournalLine reads them back.
    std::vector<TLaunchEvent> FileEvents() {
        journal_->Flush();
        std::vector<TLaunchEvent> events;
        for (const std::string& line : ReadJournalLines(journalPath_)) {
            auto event = ParseJournalLine(line, TBeginLines::Read);
            EXPECT_TRUE(event) << "not a journal line: " << line;
            if (event) events.push_back(std::move(*event));
        }
        return events;
    }

    // Waits until the journal holds `count` events of `kind`.
    std::vector<TLaunchEvent> WaitForEvents(TLaunchEventKind kind, std::size_t count = 1) {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        for (;;) {
            std::vector<TLaunchEvent> found;
            for (TLaunchEvent& event : FileEvents())
                if (event.kind == kind) found.push_back(std::move(event));
            // On timeout this returns the events found so far, possibly fewer than asked for, and
            // it can also return more. Callers therefore assert the size before they index.
            if (found.size() >= count || std::chrono::steady_clock::now() > deadline) return found;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    fs::path dir_;
    std::string journalPath_;
    // Day 46007 counts from 30.12.1899, and 8 * 3600 * 1000 adds 28,800,000 ms for eight o'clock.
    TManualClock clock_{FromMilliseconds(ToMilliseconds(46007.0) + 8 * 3600 * 1000)};  // 16.12.2025 08:00
    std::shared_ptr<TLaunchJournal> journal_;
    // Declared after clock_, whose address it is given, and so destroyed before it.
    TDesktopLauncher launcher_;
};

TEST_F(LaunchJournalTest, ProgramWritingBothStreamsEndsWithItsStatusDurationAndTails) {
    const fs::path script = dir_ / "sicherung";
    WriteFile(script,
              "#!/bin/sh\n"
              "echo \"Anfang $1\"\n"
              "echo 'Warnung: Platte fast voll' >&2\n"
              "sleep 0.3\n"
              "printf 'Ende\\tmit Tab\\n'\n"
              "exit 3\n");
    const TLaunchContext context{
        4, ToMilliseconds(clock_.CurrentDateTime()) - 500, "T\xE4gliche Sicherung", {}};
    ASSERT_TRUE(launcher_.LaunchRow(context, script.string(), "erster"));

    const auto ends = WaitForEvents(TLaunchEventKind::Ended);
    ASSERT_EQ(ends.size(), 1u);
    const std::vector<TLaunchEvent> all = FileEvents();
    ASSERT_EQ(all.size(), 3u);
    // A run of the schedule: its begin comes first, with what its start will say.
    const TLaunchEvent& begun = all[0];
    EXPECT_EQ(begun.kind, TLaunchEventKind::Begun);
    EXPECT_EQ(begun.pid, 0);
    EXPECT_EQ(begun.dueMs, context.dueMs);
    EXPECT_EQ(begun.row, 4);
    EXPECT_EQ(begun.parameters, "erster");
    const TLaunchEvent& start = all[1];
    EXPECT_EQ(start.kind, TLaunchEventKind::Started);
    EXPECT_GT(start.pid, 0);
    EXPECT_EQ(start.row, 4);
    EXPECT_EQ(start.trigger, TLaunchTrigger::Tick);
    EXPECT_EQ(start.dueMs, context.dueMs);
    EXPECT_EQ(start.startMs, clock_.CurrentMilliseconds());
    EXPECT_EQ(start.description, "T\xC3\xA4gliche Sicherung");
    EXPECT_EQ(start.program, script.string());
    EXPECT_EQ(start.parameters, "erster");

    const TLaunchEvent& end = ends[0];
    EXPECT_EQ(end.pid, start.pid);
    EXPECT_EQ(end.exitCode, 3);
    EXPECT_EQ(end.signal, 0);
    EXPECT_TRUE(end.IsFailure());
    EXPECT_GE(end.durationMs, 250);
    EXPECT_LT(end.durationMs, 15000);
    EXPECT_EQ(end.timeMs, end.startMs + end.durationMs);
    EXPECT_EQ(end.stdoutTail, "Anfang erster\nEnde\tmit Tab\n");
    EXPECT_EQ(end.stderrTail, "Warnung: Platte fast voll\n");
    EXPECT_FALSE(end.viaOpener);
}

TEST_F(LaunchJournalTest, ProgramKilledBySignalIsJournalledWithTheSignal) {
    // The single quotes keep the script together as the one argument of -c. $$ is the shell's own
    // pid, so the launched process itself dies by the signal.
    ASSERT_TRUE(launcher_.LaunchProgram("/bin/sh", "-c 'echo vorher; kill -KILL $$'"));
    const auto ends = WaitForEvents(TLaunchEventKind::Ended);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].signal, 9);
    // A killed process has no exit status; -1 stands in its place, so it can't be taken for exit
    // 0.
    EXPECT_EQ(ends[0].exitCode, -1);
    EXPECT_EQ(OutcomeText(ends[0]), "signal 9 (SIGKILL)");
    EXPECT_EQ(ends[0].stdoutTail, "vorher\n");
}

TEST_F(LaunchJournalTest, FloodOfOutputNeverStallsTheProgramAndOnlyItsTailIsKept) {
    // 100 MB on standard output and 20 MB on standard error, each ending in a mark; a
    // program blocked on a full pipe would never get to its mark and never end.
    const fs::path script = dir_ / "flut";
    WriteFile(script,
              "#!/bin/sh\n"
              "head -c 20000000 /dev/zero | tr '\\0' e >&2\n"
              "head -c 100000000 /dev/zero | tr '\\0' o\n"
              "echo ' STDOUT-ENDE'\n"
              "echo ' STDERR-ENDE' >&2\n");
    ASSERT_TRUE(launcher_.LaunchProgram(script.string(), ""));
    const auto ends = WaitForEvents(TLaunchEventKind::Ended);
    ASSERT_EQ(ends.size(), 1u) << "the program did not end on its own";
    EXPECT_EQ(ends[0].exitCode, 0);
    // Both streams wrote far more than is kept, so each tail must be filled exactly to the limit.
    ASSERT_EQ(ends[0].stdoutTail.size(), kKeptOutputBytes);
    ASSERT_EQ(ends[0].stderrTail.size(), kKeptOutputBytes);
    // The mark is 13 bytes with its blank and line break; the three letters before it show that
    // the tail runs on from the flood without a gap.
    EXPECT_TRUE(ends[0].stdoutTail.ends_with("ooo STDOUT-ENDE\n"));
    EXPECT_TRUE(ends[0].stderrTail.ends_with("eee STDERR-ENDE\n"));
    // The file holds the line whole: one line per event whatever the output held.
    EXPECT_LT(fs::file_size(journalPath_), 3 * kKeptOutputBytes);
}

TEST_F(LaunchJournalTest, WhatCannotStartIsJournalledWithItsReason) {
    // The script exists, yet executing it fails with the same ENOENT as a missing file. The
    // journal has to tell the two apart.
    WriteFile(dir_ / "ohne-interpreter", "#!/gibt/es/nicht\n", 0755);
    // Ten bytes: three control bytes and seven letters. The executable mode matters, since without
    // it the refusal would be about permission and not about format.
    WriteFile(dir_ / "daten.bin", std::string("\x01\x02\x03garbage", 10), 0755);
    fs::create_directories(dir_ / "ordner");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {(dir_ / "fehlt").string(), "Datei nicht gefunden"},
        {"tarvimo-kein-solches-programm", "Datei nicht gefunden"},
        {(dir_ / "ohne-interpreter").string(), "Interpreter nicht gefunden"},
        {(dir_ / "daten.bin").string(), "Kein ausf\xC3\xBChrbares Format"},
        {(dir_ / "ordner").string(), "Ist ein Ordner"},
    };
    for (const auto& [program, reason] : cases)
        EXPECT_FALSE(launcher_.LaunchProgram(program, "x")) << program;
    // Failures are expected in the order of the launches, because the loop below pairs them with
    // cases by index.
    const auto failed = WaitForEvents(TLaunchEventKind::Failed, cases.size());
    ASSERT_EQ(failed.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(failed[i].program, cases[i].first);
        EXPECT_EQ(failed[i].reason, cases[i].second) << cases[i].first;
        EXPECT_EQ(failed[i].pid, 0);
        EXPECT_TRUE(failed[i].IsFailure());
    }
}

TEST_F(LaunchJournalTest, RunAtOnceCountsAsTheButton) {
    ASSERT_TRUE(launcher_.RunAtOnce("/bin/true", {2, 0, "Knopf", TLaunchTrigger::Button}));
    const auto ends = WaitForEvents(TLaunchEventKind::Ended);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].trigger, TLaunchTrigger::Button);
    EXPECT_EQ(ends[0].row, 2);
    EXPECT_EQ(ends[0].dueMs, 0);
    EXPECT_FALSE(ends[0].IsFailure());
}

// A thousand programs at once keep the same few threads: one watcher, one journal writer.
TEST_F(LaunchJournalTest, ManyProgramsShareOneWatcherThread) {
    // Linux lists one entry in /proc/self/task for each thread of the process.
    const auto threads = [] {
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task")) ++n;
        return n;
    };
    ASSERT_TRUE(launcher_.LaunchProgram("/bin/true", ""));  // the watcher's thread is up
    // The end has been through the watcher and the journal before the threads are counted, so both
    // belong to the baseline.
    WaitForEvents(TLaunchEventKind::Ended);
    const std::size_t before = threads();
    std::size_t most = before;
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(launcher_.LaunchProgram("/bin/sleep", "0.5")) << i;
        // Samples at i = 0, 100, ... 900, ten in all, and once more after the loop, so a passing
        // peak between launches has a chance to show.
        if (i % 100 == 0) most = std::max(most, threads());
    }
    most = std::max(most, threads());
    EXPECT_EQ(most, before);
    // The thousand sleeps and the first /bin/true.
    EXPECT_EQ(WaitForEvents(TLaunchEventKind::Ended, 1001).size(), 1001u);
    EXPECT_EQ(TChildWatcher::Instance().RunningCount(), 0u);
}

TEST_F(LaunchJournalTest, UnwritableJournalNeverStopsALaunchAndIsReportedOnce) {
    // Root may write into a folder without write permission; a path below a plain file
    // cannot be written by anybody.
    WriteFile(dir_ / "kein-ordner", "", 0644);
    fs::create_directories(dir_ / "nur-lesen");
    chmod((dir_ / "nur-lesen").c_str(), 0555);
    const std::string path = geteuid() == 0 ? (dir_ / "kein-ordner/Tarvimo.cfg.journal").string()
                                            : (dir_ / "nur-lesen/Tarvimo.cfg.journal").string();
    auto journal = std::make_shared<TLaunchJournal>(path);
    // Guards reports and ends, which the listeners may change from another thread while the test
    // reads them.
    std::mutex mutex;
    std::vector<std::string> reports;
    std::size_t ends = 0;
    journal->SetFailureListener([&](const std::string& reason) {
        std::lock_guard lock(mutex);
        reports.push_back(reason);
    });
    journal->SetEventListener([&](const TLaunchEvent& event) {
        std::lock_guard lock(mutex);
        if (event.kind == TLaunchEventKind::Ended) ++ends;
    });
    TDesktopLauncher launcher;
    launcher.SetJournal(journal, &clock_);
    const fs::path ran = dir_ / "lief";
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(launcher.LaunchProgram("/bin/sh", "-c 'echo x >> " + ran.string() + "'"));
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
        // Flushed before the mutex is taken: a listener that needs the mutex may have to run
        // before the flush can finish.
        journal->Flush();
        std::lock_guard lock(mutex);
        if (ends == 3) break;
    }
    journal->Flush();
    // Read only after the ends were awaited, so each echo has already written its line.
    std::ifstream in(ran);
    std::string lines((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(lines, "x\nx\nx\n") << "every launch ran";
    std::lock_guard lock(mutex);
    EXPECT_EQ(ends, 3u) << "the listener still hears every end";
    // Three launches mean several lines that cannot be written, yet the listener hears of the
    // trouble once.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("Tarvimo.cfg.journal"), std::string::npos) << reports[0];
    // The journal is declared before the mutex, reports and ends, so it outlives them; the
    // listeners hold references to these and must be gone first.
    journal->SetFailureListener(nullptr);
    journal->SetEventListener(nullptr);
}

// A scheduler killed right after its launches: every program that ran (it writes its pid
// down) has its start line, even while the journal's thread is behind (here held by a slow
// listener), as the start is written before the launch returns.
TEST_F(LaunchJournalTest, EveryLaunchBeforeAKillHasItsStartLine) {
    const std::string path = (dir_ / "absturz.journal").string();
    const fs::path ran = dir_ / "liefen";
    int launched[2];
    ASSERT_EQ(pipe(launched), 0);
    const pid_t scheduler = fork();
    ASSERT_GE(scheduler, 0);
    if (scheduler == 0) {
        auto journal = std::make_shared<TLaunchJournal>(path);
        journal->SetEventListener(
            [](const TLaunchEvent&) { std::this_thread::sleep_for(std::chrono::seconds(2)); });
        TDesktopLauncher launcher;
        launcher.SetJournal(journal, &clock_);
        for (int i = 0; i < 5; ++i) launcher.LaunchProgram("/bin/sh", "-c 'echo $$ >> " + ran.string() + "'");
        if (write(launched[1], "x", 1) != 1) _exit(1);
        pause();
        _exit(0);
    }
    close(launched[1]);
    pollfd ready{launched[0], POLLIN, 0};
    char byte = 0;
    const bool said = poll(&ready, 1, 20000) == 1 && read(launched[0], &byte, 1) == 1;
    close(launched[0]);
    if (!said) kill(scheduler, SIGKILL);
    ASSERT_TRUE(said) << "the launches did not return";
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    std::string pids;
    while (std::count(pids.begin(), pids.end(), '\n') < 5 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(ran);
        pids.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    kill(scheduler, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(scheduler, &status, 0), scheduler);

    std::vector<int> journalled;
    for (const std::string& line : ReadJournalLines(path)) {
        const auto event = ParseJournalLine(line);
        ASSERT_TRUE(event) << line;
        if (event->kind == TLaunchEventKind::Started) journalled.push_back(event->pid);
    }
    std::istringstream in(pids);
    int count = 0;
    for (int pid; in >> pid; ++count)
        EXPECT_NE(std::find(journalled.begin(), journalled.end(), pid), journalled.end())
            << "no start line for " << pid;
    EXPECT_EQ(count, 5);
}

// A file that cannot grow (a full disk; here a file-size limit, as only root may mount a
// small tmpfs): the lines lost meanwhile leave one gap line once writing works again,
// before the first line that could be written.
TEST_F(LaunchJournalTest, LinesLostToAFullDiskLeaveOneGapLineOnceWritingWorks) {
    const std::string path = (dir_ / "voll.journal").string();
    TLaunchEvent event;
    event.program = "/bin/programm";
    const std::size_t lineSize = FormatJournalLine(event).size();
    const auto at = [](int second) { return std::int64_t{1767225600000} + second * 1000; };
    // The limit is the process's: the journal writes in a child of its own.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        const rlim_t open = limit.rlim_cur;
        limit.rlim_cur = 2 * lineSize + lineSize / 2;
        setrlimit(RLIMIT_FSIZE, &limit);
        int code = 0;
        {
            TLaunchJournal journal(path);
            // Two starts fit; the third, an end and a failure do not.
            const TLaunchEventKind kinds[] = {TLaunchEventKind::Started, TLaunchEventKind::Started,
                                              TLaunchEventKind::Started, TLaunchEventKind::Ended,
                                              TLaunchEventKind::Failed};
            for (int i = 0; i < 5; ++i) {
                TLaunchEvent e = event;
                e.kind = kinds[i];
                e.timeMs = e.startMs = at(i);
                journal.Record(e);
            }
            if (!journal.Flush(std::chrono::seconds(10))) code = 1;
            limit.rlim_cur = open;
            setrlimit(RLIMIT_FSIZE, &limit);
            for (int i = 5; i < 7; ++i) {
                TLaunchEvent e = event;
                e.timeMs = e.startMs = at(i);
                journal.Record(e);
            }
            if (!journal.Flush(std::chrono::seconds(10))) code = 1;
        }
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    const std::vector<std::string> lines = ReadJournalLines(path);
    ASSERT_EQ(lines.size(), 5u);
    std::vector<TLaunchEvent> events;
    for (const std::string& line : lines) {
        auto parsed = ParseJournalLine(line);
        ASSERT_TRUE(parsed) << line;
        events.push_back(*parsed);
    }
    EXPECT_EQ(events[0].timeMs, at(0));
    EXPECT_EQ(events[1].timeMs, at(1));
    EXPECT_EQ(events[2].kind, TLaunchEventKind::Gap);
    EXPECT_EQ(events[2].lostLines, 3);
    EXPECT_EQ(events[2].startMs, at(2)) << "since the first line lost";
    EXPECT_EQ(OutcomeText(events[2]), "3 Zeilen verloren seit " + JournalTimeText(at(2)));
    EXPECT_EQ(lines[2].substr(0, 4), "gap\t") << lines[2];
    EXPECT_EQ(std::count(lines[2].begin(), lines[2].end(), '\t'), 14) << "as many fields as any line";
    EXPECT_EQ(events[3].timeMs, at(5));
    EXPECT_EQ(events[4].timeMs, at(6));
}

// When the open files run short, a program still starts, only its output is not read;
// its start line says so.
TEST_F(LaunchJournalTest, ProgramStartedWithoutItsOutputSaysSoInItsStart) {
    // The journal's file and the watcher are in place after a first launch.
    ASSERT_TRUE(launcher_.LaunchProgram("/bin/true", ""));
    ASSERT_EQ(WaitForEvents(TLaunchEventKind::Ended).size(), 1u);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    rlimit low = old;
    // Lowers only the soft limit, which can be raised again without privileges. At most 512
    // descriptors also keeps the filling loop short.
    low.rlim_cur = std::min<rlim_t>(old.rlim_cur, 512);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    // Every descriptor taken but two: one pipe, not the two that reading the output needs.
    std::vector<int> taken;
    // Runs until open fails for want of a descriptor. O_CLOEXEC keeps the launched program from
    // inheriting the lot.
    for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken.push_back(fd);
    for (int i = 0; i < 2 && !taken.empty(); ++i) {
        close(taken.back());
        taken.pop_back();
    }
    const bool started = launcher_.LaunchProgram("/bin/sh", "-c 'echo verloren'");
    // Descriptors and limit are restored before the result is asserted, so a failed launch can't
    // leave later tests short, and before the journal's file is read, which needs a descriptor
    // itself.
    for (int fd : taken) close(fd);
    setrlimit(RLIMIT_NOFILE, &old);
    ASSERT_TRUE(started);

    const auto starts = WaitForEvents(TLaunchEventKind::Started, 2);
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(OutcomeText(starts[0]), "");
    EXPECT_EQ(OutcomeText(starts[1]), "ohne Ausgabe: zu viele offene Dateien");
    const auto ends = WaitForEvents(TLaunchEventKind::Ended, 2);
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(OutcomeText(ends[1]), "exit 0");
    EXPECT_EQ(ends[1].stdoutTail, "");
}

// A journal file that some other process keeps locked holds the journal's thread; the
// end of the program must not wait for it beyond a second.
TEST_F(LaunchJournalTest, EndingWaitsForAStuckJournalAboutASecondOnly) {
    const std::string path = (dir_ / "gesperrt.journal").string();
    // A flock belongs to the open file description, so this descriptor can hold up the journal's
    // own one even within the same process.
    const int holder = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    // Lets go in any case, so a journal that waits for ever fails the test instead of hanging it.
    std::promise<void> ended;
    std::thread release([holder, done = ended.get_future()] {
        // Wakes as soon as ended is set, or after 15 s.
        done.wait_for(std::chrono::seconds(15));
        flock(holder, LOCK_UN);
    });
    auto journal = std::make_unique<TLaunchJournal>(path);
    TLaunchEvent event;
    event.program = "/bin/true";
    journal->Record(event);
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_FALSE(journal->Flush(std::chrono::milliseconds(200))) << "the line cannot be written yet";
    // The destructor is what is being timed, together with the 200 ms flush above. The 5 s limit
    // lies well under the 15 s release, so a pass can't come from the lock having been let go.
    journal.reset();
    const auto took = std::chrono::steady_clock::now() - begin;
    ended.set_value();
    EXPECT_LT(took, std::chrono::seconds(5));
    // The thread still uses holder for the unlock, so it is joined before the descriptor is
    // closed.
    release.join();
    close(holder);
}

// A desktop of our own in temporary XDG folders: text/plain opens in a recording viewer.
class OpenerJournalTest : public LaunchJournalTest {
protected:
    void SetUp() override {
        LaunchJournalTest::SetUp();
        // Built only after the base SetUp, as it needs dir_. The viewer prints a line, which must
        // not turn up in the journal, and writes its argument to a file named after itself with
        // .out added.
        desktop_.emplace(dir_, "#!/bin/sh\necho Betrachter sagt was\necho \"$1\" > \"$0.out\"\n",
                         std::vector<std::string>{"text/plain"});
    }
    void TearDown() override {
        desktop_.reset();
        LaunchJournalTest::TearDown();
    }

    // Optional, so that it can be created after the folder exists and destroyed before the folder
    // is removed.
    std::optional<test::TGenericDesktop> desktop_;
};

TEST_F(OpenerJournalTest, DocumentGoesThroughTheOpenerWhoseStatusIsTheOutcomeWithoutOutput) {
    const fs::path document = dir_ / "brief.txt";
    WriteFile(document, "Hallo\n", 0644);
    ASSERT_TRUE(launcher_.LaunchProgram(document.string(), "--nicht-weitergeben"));
    const auto ends = WaitForEvents(TLaunchEventKind::Ended);
    ASSERT_EQ(ends.size(), 1u);
    const auto events = FileEvents();
    // A document's first event is Opened where a program's is Started.
    EXPECT_EQ(events[0].kind, TLaunchEventKind::Opened);
    EXPECT_TRUE(events[0].viaOpener);
    EXPECT_EQ(events[0].parameters, "") << "parameters do not reach the opener";
    EXPECT_TRUE(ends[0].viaOpener);
    EXPECT_EQ(ends[0].exitCode, 0);
    // The viewer did print something, so an empty tail shows that output behind the opener is not
    // collected.
    EXPECT_EQ(ends[0].stdoutTail, "");
    EXPECT_EQ(ends[0].stderrTail, "");
    // This file comes from the viewer itself and proves that the document got past the opener.
    EXPECT_TRUE(fs::exists(dir_ / "viewer.out"));
}

TEST_F(OpenerJournalTest, UrlWithoutHandlerEndsAsAFailureOfTheOpener) {
    // No application for https on this desktop and no browser: the opener gives up.
    ASSERT_TRUE(launcher_.LaunchProgram("https://example.org/", ""));
    const auto ends = WaitForEvents(TLaunchEventKind::Ended);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_TRUE(ends[0].viaOpener);
    // LaunchProgram has already returned true, since the opener did start; only its exit status
    // tells that nothing was opened.
    EXPECT_NE(ends[0].exitCode, 0);
    EXPECT_TRUE(ends[0].IsFailure());
}

}  // namespace
