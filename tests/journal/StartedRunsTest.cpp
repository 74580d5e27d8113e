// "Was this row's run started already?" as the journal answers it: a scheduler's start for
// that due time, of that row by the row rule, read at first and again once another
// scheduler wrote to the journal; lines of other kinds or of no kind this reader knows
// are passed over.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/ChildProcess.h"
#include "core/Clock.h"
#include "core/DateTime.h"
#include "journal/RunningRuns.h"
#include "journal/StartedRuns.h"
#include "tests/support/ScheduleTables.h"

using namespace tarvimo;
namespace fs = std::filesystem;

namespace {

std::int64_t Ms(int hour, int minute, int second = 0) {
    return ToMilliseconds(*EncodeDate(2027, 1, 4)) +
           ((hour * 60 + minute) * 60 + second) * std::int64_t{1000};
}

TLaunchEvent Start(int row, const std::string& program, std::int64_t dueMs,
                   TLaunchTrigger trigger = TLaunchTrigger::CommandLine) {
    TLaunchEvent event;
    event.kind = TLaunchEventKind::Started;
    event.trigger = trigger;
    event.timeMs = event.startMs = dueMs + 120;
    event.dueMs = dueMs;
    event.row = row;
    event.pid = 4242;
    event.description = "Aufgabe";
    event.program = program;
    event.parameters = "-v";
    return event;
}

class StartedRunsTest : public testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        setenv("LANG", "C", 1);
        tzset();
        char pattern[] = "/tmp/tarvimo-started-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        path_ = (dir_ / "Tarvimo.cfg.journal").string();
    }
    void TearDown() override { fs::remove_all(dir_); }

    void Append(const std::string& bytes) { std::ofstream(path_, std::ios::binary | std::ios::app) << bytes; }
    void Append(const TLaunchEvent& event) { Append(FormatJournalLine(event)); }

    std::optional<TStartedRun> Asked(TJournalStartedRuns& runs, int row, std::int64_t dueMs) {
        return runs.StartedBefore(table_, ResolveColumns(table_), row, dueMs);
    }
    std::optional<TStartedRun> Running(TJournalStartedRuns& runs, int row) {
        return runs.StillRunning(table_, ResolveColumns(table_), row);
    }

    fs::path dir_;
    std::string path_;
    TScheduleTable table_ = test::ScheduleWithRows({{"", "Aufgabe", "/bin/a", "", "", " -v "},
                                                    {"", "Aufgabe", "/bin/b", "", "", "-v"},
                                                    {"", "Aufgabe", "/bin/a", "", "", "-w"}});
};

TEST_F(StartedRunsTest, AScheduledStartForThatDueTimeOfThatRowCounts) {
    TLaunchEvent atOnce = Start(2, "/bin/b", Ms(8, 2), TLaunchTrigger::Button);
    TLaunchEvent failed = Start(2, "/bin/b", Ms(8, 12));
    failed.kind = TLaunchEventKind::Failed;
    TLaunchEvent ended = Start(2, "/bin/b", Ms(8, 22));
    ended.kind = TLaunchEventKind::Ended;
    TLaunchEvent skipped = Start(2, "/bin/b", Ms(8, 32));
    skipped.kind = TLaunchEventKind::Skipped;
    Append(Start(1, "/bin/a", Ms(8, 2)));
    Append(atOnce);
    Append(failed);
    Append(ended);
    Append(skipped);
    // A later version's line, and a torn one.
    Append("someday\t2027-01-04 08:02:00.000\t\t\tcli\tprogram\t2\n");
    Append("start\t2027-01-04 08:0");
    TJournalStartedRuns runs(path_);

    const auto started = Asked(runs, 1, Ms(8, 2));
    ASSERT_TRUE(started);
    EXPECT_EQ(started->startMs, Ms(8, 2) + 120);
    EXPECT_EQ(started->trigger, TLaunchTrigger::CommandLine);
    // Another due time, another row of the program (its parameters are not the launch's),
    // another row with the launch's number: nothing started.
    EXPECT_FALSE(Asked(runs, 1, Ms(8, 12)));
    EXPECT_FALSE(Asked(runs, 3, Ms(8, 2)));
    for (const std::int64_t due : {Ms(8, 2), Ms(8, 12), Ms(8, 22), Ms(8, 32)})
        EXPECT_FALSE(Asked(runs, 2, due));
}

TEST_F(StartedRunsTest, AStartAnotherSchedulerWritesLaterIsSeenAndTheRowRuleFollowsMovedRows) {
    TJournalStartedRuns runs(path_);  // no journal yet
    EXPECT_FALSE(Asked(runs, 2, Ms(8, 2)));
    // The window started /bin/b as row 1, before the rows were sorted.
    Append(Start(1, "/bin/b", Ms(8, 2), TLaunchTrigger::Tick));
    const auto started = Asked(runs, 2, Ms(8, 2));
    ASSERT_TRUE(started);
    EXPECT_EQ(started->trigger, TLaunchTrigger::Tick);
    EXPECT_FALSE(Asked(runs, 1, Ms(8, 2)));
    // Its next run started too: the row's last start is the one kept.
    Append(Start(1, "/bin/b", Ms(8, 12), TLaunchTrigger::Tick));
    EXPECT_TRUE(Asked(runs, 2, Ms(8, 12)));
    EXPECT_FALSE(Asked(runs, 2, Ms(8, 2)));
}

// What still runs: another scheduler's start without an end counts while its process lives
// and is the one that started then (a pid is used again once its program ended); a zombie
// or an end line ends it.
TEST_F(StartedRunsTest, AnotherSchedulersRunRunsWhileItsVeryProcessLives) {
    const TSystemClock clock;
    const std::int64_t startMs = clock.CurrentMilliseconds();
    TSpawnedChild sleeper;
    ASSERT_EQ(SpawnChild("/bin/sleep", {"sleep", "30"}, false, &sleeper), 0);
    TSpawnedChild gone;
    ASSERT_EQ(SpawnChild("/bin/true", {"true"}, false, &gone), 0);
    int status = 0;
    ASSERT_EQ(waitpid(gone.pid, &status, 0), gone.pid);

    TLaunchEvent running = Start(2, "/bin/b", Ms(8, 2), TLaunchTrigger::Tick);
    running.pid = sleeper.pid;
    running.timeMs = running.startMs = startMs;
    // The same number an hour before: another program that had it then.
    TLaunchEvent reused = Start(1, "/bin/a", Ms(8, 2));
    reused.pid = sleeper.pid;
    reused.parameters = "-v";
    reused.timeMs = reused.startMs = startMs - 3'600'000;
    TLaunchEvent ended = Start(3, "/bin/a", Ms(8, 2));
    ended.parameters = "-w";
    ended.pid = gone.pid;
    ended.timeMs = ended.startMs = startMs;
    for (const TLaunchEvent& event : {running, reused, ended}) Append(event);
    TJournalStartedRuns runs(path_);

    const auto still = Running(runs, 2);
    ASSERT_TRUE(still);
    EXPECT_EQ(still->startMs, startMs);
    EXPECT_EQ(still->trigger, TLaunchTrigger::Tick);
    EXPECT_FALSE(Running(runs, 1));
    EXPECT_FALSE(Running(runs, 3));

    // Ended but not yet reaped by its scheduler: a zombie runs no more.
    ASSERT_EQ(kill(sleeper.pid, SIGKILL), 0);
    for (int i = 0; i < 200 && Running(runs, 2); ++i) usleep(10'000);
    EXPECT_FALSE(Running(runs, 2));
    ASSERT_EQ(waitpid(sleeper.pid, &status, 0), sleeper.pid);
}

TEST_F(StartedRunsTest, AnEndLineEndsTheRunAndOwnRunsCountFromMemory) {
    TSpawnedChild sleeper;
    ASSERT_EQ(SpawnChild("/bin/sleep", {"sleep", "30"}, false, &sleeper), 0);
    TLaunchEvent start = Start(2, "/bin/b", Ms(8, 2), TLaunchTrigger::Tick);
    start.pid = sleeper.pid;
    start.timeMs = start.startMs = TSystemClock().CurrentMilliseconds();
    Append(start);

    // This scheduler's own run, journalled or not: its pid is not looked up.
    struct TKept final : TLaunchRecorder {
        void Record(TLaunchEvent event) override { events.push_back(std::move(event)); }
        std::vector<TLaunchEvent> events;
    };
    auto journal = std::make_shared<TKept>();
    TRunningRuns own(journal);
    TLaunchEvent mine = Start(1, "/bin/a", Ms(8, 2));
    mine.pid = 999'999'999;
    own.Record(mine);
    TJournalStartedRuns runs(path_, &own);
    EXPECT_TRUE(Running(runs, 1));
    EXPECT_TRUE(Running(runs, 2));

    TLaunchEvent end = start;
    end.kind = TLaunchEventKind::Ended;
    end.exitCode = 0;
    Append(end);
    mine.kind = TLaunchEventKind::Ended;
    own.Record(mine);
    EXPECT_FALSE(Running(runs, 1));
    EXPECT_FALSE(Running(runs, 2)) << "the journal says it ended";
    // Every event went on to the journal.
    ASSERT_EQ(journal->events.size(), 2u);
    EXPECT_EQ(journal->events[1].kind, TLaunchEventKind::Ended);

    kill(sleeper.pid, SIGKILL);
    int status = 0;
    waitpid(sleeper.pid, &status, 0);
}

}  // namespace
