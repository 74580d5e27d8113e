// Missed runs made up by a row's "Nachholen", through the tick with a manual clock.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/CatchUps.h"
#include "core/Clock.h"
#include "core/DateTime.h"
#include "core/ScheduleTable.h"
#include "core/SchedulerTick.h"
#include "core/StartedRuns.h"
#include "tests/support/TickFakes.h"

using namespace tarvimo;

namespace {

constexpr const char* kAllDays = "Montag Dienstag Mittwoch Donnerstag Freitag Samstag Sonntag";
constexpr int kOptions = 6;

std::int64_t Ms(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    const std::int64_t days = static_cast<std::int64_t>(*EncodeDate(year, month, day));
    return days * kMillisecondsPerDay + ((hour * 60 + minute) * 60 + second) * std::int64_t{1000};
}

// Answers "started already" from what a launcher started: what a scheduler before a
// restart (or another one) left in the journal.
class TLaunchedBefore final : public TStartedRuns {
public:
    explicit TLaunchedBefore(const test::TRecordingLauncher& launcher) : launcher_(launcher) {}
    std::optional<TStartedRun> StartedBefore(const TScheduleTable&, const TColumnMap&, int row,
                                             std::int64_t dueMs) override {
        for (const test::TRecordedLaunch& launch : launcher_.launches)
            if (launch.row == row && launch.dueMs == dueMs)
                return TStartedRun{launch.at.localMilliseconds, {}};
        return std::nullopt;
    }

    // Asked for rows with "Einzeln": the run that still runs, if any.
    std::optional<TStartedRun> StillRunning(const TScheduleTable&, const TColumnMap&, int) override {
        return running;
    }
    std::optional<TStartedRun> running;

private:
    const test::TRecordingLauncher& launcher_;
};

// One scheduler: its tick and what makes runs up; a restart is a new one on the same table.
struct TScheduler {
    TScheduler(TScheduleTable& table, TManualClock& clock, test::TRecordingLauncher& launcher,
               TStartedRuns* started)
        : catchUps(clock), tick(table, clock, launcher, status) {
        tick.HoldOffTicks = 0;
        tick.SetCatchUps(&catchUps);
        tick.SetStartedRuns(started);
    }
    test::TRecordingStatus status;
    TCatchUps catchUps;
    TSchedulerTick tick;
};

class CatchUpsTest : public ::testing::Test {
protected:
    CatchUpsTest() { table.WriteCaptions(); }
    void WithOptionsColumn() {
        table.SetColCount(kOptions + 1);
        table.SetCell(kOptions, 0, kCaptionOptions);
    }
    int AddRow(std::string_view nextRun, std::string_view cycle, std::string_view options) {
        const int row = table.RowCount();
        table.SetRowCount(row + 1);
        table.SetCell(scDescription, row, "Sicherung");
        table.SetCell(scProgram, row, "/bin/backup");
        table.SetCell(scNextRun, row, nextRun);
        table.SetCell(scCycle, row, cycle);
        if (table.ColCount() > kOptions) table.SetCell(kOptions, row, options);
        return row;
    }
    // Ticks once a second for `seconds`.
    void Run(TScheduler& scheduler, int seconds) {
        for (int i = 0; i < seconds; ++i) {
            scheduler.tick.Tick();
            clock.AdvanceMilliseconds(1000);
        }
    }
    std::string NextRun(int row) const { return table.GetCell(scNextRun, row); }

    TScheduleTable table{kScheduleColumnCount, 1};
    TManualClock clock;
    test::TRecordingLauncher launcher{&table, &clock};
};

}  // namespace

TEST_F(CatchUpsTest, TheLastMissedRunIsMadeUpOnceAtTheNextTickAndTheNextRunStays) {
    WithOptionsColumn();
    const int row = AddRow("04.01.2027 08:00", std::string("1 Tag ") + kAllDays, "Nachholen");
    AddRow("04.01.2027 08:00", std::string("1 Tag ") + kAllDays, "");  // missed as well, no option
    clock.Set(FromMilliseconds(Ms(2027, 1, 6, 10, 30)));
    TLaunchedBefore started(launcher);
    TScheduler scheduler(table, clock, launcher, &started);

    scheduler.tick.Tick();
    EXPECT_TRUE(launcher.launches.empty()) << "the tick that notices the miss reports it first";
    ASSERT_EQ(scheduler.status.Missed().size(), 2u);
    EXPECT_EQ(NextRun(row), "07.01.2027 08:00");

    clock.AdvanceMilliseconds(1000);
    Run(scheduler, 120);
    ASSERT_EQ(launcher.launches.size(), 1u);
    const test::TRecordedLaunch& made = launcher.launches[0];
    EXPECT_EQ(made.row, row);
    EXPECT_EQ(made.trigger, TLaunchTrigger::CatchUp);
    EXPECT_EQ(made.dueMs, Ms(2027, 1, 6, 8, 0)) << "the last missed run, not the first";
    EXPECT_EQ(made.at.localMilliseconds, Ms(2027, 1, 6, 10, 30, 1));
    EXPECT_EQ(made.markerDuringLaunch, kMarkerRunning);
    EXPECT_EQ(table.GetCell(scMarker, row), "");
    EXPECT_EQ(NextRun(row), "07.01.2027 08:00") << "a made-up run moves no next run";
    EXPECT_FALSE(scheduler.status.outcomes.empty());
}

// A scheduler killed after it made the run up but before its save: the next one finds the
// same miss, and the run started already.
TEST_F(CatchUpsTest, ARestartDoesNotMakeTheSameRunUpAgain) {
    WithOptionsColumn();
    const int row = AddRow("04.01.2027 08:00", std::string("1 Tag ") + kAllDays, "Nachholen");
    clock.Set(FromMilliseconds(Ms(2027, 1, 6, 10, 30)));
    TLaunchedBefore started(launcher);
    {
        TScheduler first(table, clock, launcher, &started);
        Run(first, 3);
    }
    ASSERT_EQ(launcher.launches.size(), 1u);
    table.SetCell(scNextRun, row, "04.01.2027 08:00");  // the file as it was before the kill

    TScheduler second(table, clock, launcher, &started);
    Run(second, 3);
    EXPECT_EQ(second.status.Missed().size(), 1u);
    EXPECT_EQ(launcher.launches.size(), 1u);
}

TEST_F(CatchUpsTest, WhatIsMadeUpAndWhatIsNot) {
    struct TCase {
        const char* name;
        const char* nextRun;
        std::string cycle;
        const char* options;
        std::optional<std::int64_t> madeUpDue;          // nothing: no run made up
        std::int64_t startMs = Ms(2027, 1, 6, 10, 30);  // Wednesday
    };
    const std::string daily = std::string("1 Tag ") + kAllDays;
    const TCase cases[] = {
        {"another option", "04.01.2027 08:00", daily, "Einzeln", std::nullopt},
        {"within the bound", "04.01.2027 08:00", daily, "Nachholen innerhalb 1 Tag", Ms(2027, 1, 6, 8, 0)},
        {"beyond the bound", "04.01.2027 08:00", "1 Tag Montag", "Nachholen innerhalb 1 Tag", std::nullopt},
        {"without a bound, however far back", "04.01.2027 08:00", "1 Tag Montag", "Nachholen",
         Ms(2027, 1, 4, 8, 0)},
        // Within the bound when noticed, past it by the tick that would make it up.
        {"the bound passing before the next tick", "06.01.2027 08:00", daily, "Nachholen innerhalb 2 Stunden",
         std::nullopt, Ms(2027, 1, 6, 9, 59, 59) + 500},
        // Tuesday's run is not one the cycle allows: nothing was missed.
        {"a weekday the cycle leaves out", "05.01.2027 08:00", "1 Tag Montag", "Nachholen", std::nullopt},
        // Monday's and Tuesday's runs were allowed; the last is made up on Wednesday all the same.
        {"made up on a day the cycle leaves out", "04.01.2027 08:00", "1 Tag Montag Dienstag", "nachholen",
         Ms(2027, 1, 5, 8, 0)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        table = TScheduleTable(kScheduleColumnCount, 1);
        table.WriteCaptions();
        WithOptionsColumn();
        launcher.launches.clear();
        clock.Set(FromMilliseconds(c.startMs));
        const int row = AddRow(c.nextRun, c.cycle, c.options);
        TScheduler scheduler(table, clock, launcher, nullptr);
        Run(scheduler, 3);
        EXPECT_EQ(scheduler.status.Missed().size(),
                  std::string_view(c.name) == "a weekday the cycle leaves out" ? 0u : 1u);
        if (!c.madeUpDue) {
            EXPECT_TRUE(launcher.launches.empty());
            continue;
        }
        ASSERT_EQ(launcher.launches.size(), 1u);
        EXPECT_EQ(launcher.launches[0].row, row);
        EXPECT_EQ(launcher.launches[0].trigger, TLaunchTrigger::CatchUp);
        EXPECT_EQ(launcher.launches[0].dueMs, *c.madeUpDue);
    }
}

// Runs passed over because the next run lay past when the scheduler first saw it (typed
// in, read, switched on so) were never due while it watched.
TEST_F(CatchUpsTest, ANextRunAlreadyPastIsNotMadeUp) {
    WithOptionsColumn();
    clock.Set(FromMilliseconds(Ms(2027, 1, 6, 10, 30)));
    TScheduler scheduler(table, clock, launcher, nullptr);
    Run(scheduler, 2);
    AddRow("05.01.2027 08:00", std::string("1 Tag ") + kAllDays, "Nachholen");
    Run(scheduler, 3);
    ASSERT_EQ(scheduler.status.Missed().size(), 1u);
    EXPECT_EQ(scheduler.status.Missed()[0].missCause, TMissCause::AlreadyPast);
    EXPECT_TRUE(launcher.launches.empty());
}

// The computer slept through a run: made up once it is back.
TEST_F(CatchUpsTest, ARunMissedBetweenTicksIsMadeUp) {
    WithOptionsColumn();
    const int row = AddRow("06.01.2027 10:31", std::string("1 Stunde ") + kAllDays, "Nachholen");
    clock.Set(FromMilliseconds(Ms(2027, 1, 6, 10, 30)));
    TScheduler scheduler(table, clock, launcher, nullptr);
    Run(scheduler, 2);
    clock.Set(FromMilliseconds(Ms(2027, 1, 6, 13, 0, 10)));
    Run(scheduler, 3);
    ASSERT_EQ(launcher.launches.size(), 1u);
    EXPECT_EQ(launcher.launches[0].row, row);
    EXPECT_EQ(launcher.launches[0].dueMs, Ms(2027, 1, 6, 12, 31));
    EXPECT_EQ(NextRun(row), "06.01.2027 13:31");
}

// "Einzeln" holds for a made-up run too: while the row's previous run still runs, the run
// is not made up, and the skip is recorded for the missed run.
TEST_F(CatchUpsTest, NotMadeUpWhileTheRowsPreviousRunStillRunsWithEinzeln) {
    WithOptionsColumn();
    const int row = AddRow("04.01.2027 08:00", std::string("1 Tag ") + kAllDays, "Nachholen, Einzeln");
    clock.Set(FromMilliseconds(Ms(2027, 1, 6, 10, 30)));
    TLaunchedBefore started(launcher);
    started.running = TStartedRun{Ms(2027, 1, 6, 10, 0), TLaunchTrigger::Tick};
    TScheduler scheduler(table, clock, launcher, &started);
    Run(scheduler, 3);
    EXPECT_TRUE(launcher.launches.empty());
    ASSERT_EQ(launcher.skips.size(), 1u);
    EXPECT_EQ(launcher.skips[0].row, row);
    EXPECT_EQ(launcher.skips[0].dueMs, Ms(2027, 1, 6, 8, 0));
    EXPECT_EQ(launcher.skips[0].reason.rfind(kStillRunning, 0), 0u) << launcher.skips[0].reason;
}
