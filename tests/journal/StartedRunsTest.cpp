// "Was this row's run started already?" as the journal answers it: a scheduler's start for
// that due time, of that row by the row rule, read at first and again once another
// scheduler wrote to the journal; lines of other kinds or of no kind this reader knows
// are passed over.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/DateTime.h"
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

}  // namespace

namespace {

// A scheduler killed while it spawned a row's program leaves the run's begin line alone:
// the run counts, not confirmed. Its start confirms it; a failed launch started nothing.
TEST_F(StartedRunsTest, ABeginCountsUnconfirmedUntilItsStartOrFailFollows) {
    const auto begun = [](int row, const std::string& program, std::int64_t dueMs) {
        TLaunchEvent event = Start(row, program, dueMs);
        event.kind = TLaunchEventKind::Begun;
        event.timeMs = event.startMs = dueMs + 100;
        event.pid = 0;
        return event;
    };
    TLaunchEvent failed = Start(2, "/bin/b", Ms(8, 12));
    failed.kind = TLaunchEventKind::Failed;
    Append(begun(1, "/bin/a", Ms(8, 2)));
    Append(begun(2, "/bin/b", Ms(8, 2)));
    Append(Start(2, "/bin/b", Ms(8, 2)));
    Append(begun(2, "/bin/b", Ms(8, 2)));  // a later begin for a run started changes nothing
    TJournalStartedRuns runs(path_);

    const auto cutShort = Asked(runs, 1, Ms(8, 2));
    ASSERT_TRUE(cutShort);
    EXPECT_FALSE(cutShort->confirmed);
    EXPECT_EQ(cutShort->startMs, Ms(8, 2) + 100);
    EXPECT_EQ(AlreadyStartedReason(*cutShort),
              "vielleicht gestartet um 2027-01-04 08:02:00.100 (tarvimo-cli run)");
    const auto confirmed = Asked(runs, 2, Ms(8, 2));
    ASSERT_TRUE(confirmed);
    EXPECT_TRUE(confirmed->confirmed);
    EXPECT_EQ(confirmed->startMs, Ms(8, 2) + 120);

    Append(begun(2, "/bin/b", Ms(8, 12)));
    EXPECT_TRUE(Asked(runs, 2, Ms(8, 12)));
    Append(failed);
    EXPECT_FALSE(Asked(runs, 2, Ms(8, 12)));
}

}  // namespace
