// Failed runs started again by a row's "Wiederholen", through the tick with a manual clock.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Clock.h"
#include "core/DateTime.h"
#include "core/Launcher.h"
#include "core/RetryPlan.h"
#include "core/ScheduleTable.h"
#include "core/SchedulerTick.h"
#include "tests/support/TickFakes.h"

using namespace tarvimo;

namespace {

constexpr const char* kAllDays = "Montag Dienstag Mittwoch Donnerstag Freitag Samstag Sonntag";
constexpr int kOptions = 6;

std::int64_t Ms(int hour, int minute, int second = 0) {
    const std::int64_t days = static_cast<std::int64_t>(*EncodeDate(2027, 1, 4));
    return days * kMillisecondsPerDay + ((hour * 60 + minute) * 60 + second) * std::int64_t{1000};
}

// The row of a launch by its number and program, as far as these tests need it.
std::optional<int> RowByNumber(const TScheduleTable& table, const TColumnMap& columns,
                               const TLaunchEvent& event) {
    if (event.row < 1 || event.row >= table.RowCount()) return std::nullopt;
    if (table.GetCell(columns.program, event.row) != event.program) return std::nullopt;
    return event.row;
}

class RetryPlanTest : public ::testing::Test {
protected:
    RetryPlanTest() {
        table.WriteCaptions();
        table.SetColCount(kOptions + 1);
        table.SetCell(kOptions, 0, kCaptionOptions);
        clock.Set(FromMilliseconds(Ms(7, 59, 59)));
        tick.HoldOffTicks = 0;
        tick.SetRetries(&plan);
    }
    int AddRow(std::string_view nextRun, std::string_view cycle, std::string_view options) {
        const int row = table.RowCount();
        table.SetRowCount(row + 1);
        table.SetCell(scProgram, row, "/bin/flaky");
        table.SetCell(scNextRun, row, nextRun);
        table.SetCell(scCycle, row, std::string(cycle) + " " + kAllDays);
        table.SetCell(kOptions, row, options);
        return row;
    }
    // Ticks once a second until the clock shows `untilMs`; `each` runs after every tick.
    void RunUntil(std::int64_t untilMs, const std::function<void()>& each = {}) {
        while (clock.CurrentMilliseconds() < untilMs) {
            tick.Tick();
            if (each) each();
            clock.AdvanceMilliseconds(1000);
        }
    }
    std::vector<TLaunchEvent> Retries() const {
        std::vector<TLaunchEvent> retries;
        for (const TLaunchEvent& launch : launcher.launches)
            if (launch.trigger == TLaunchTrigger::Retry) retries.push_back(launch);
        return retries;
    }

    TScheduleTable table{kScheduleColumnCount, 1};
    TManualClock clock;
    TRetryPlan plan{clock, RowByNumber};
    test::TJournallingLauncher launcher{clock, plan.Watching(nullptr)};
    test::TNullStatus status;
    TSchedulerTick tick{table, clock, launcher, status};
};

}  // namespace

TEST_F(RetryPlanTest, AFailedStartIsRetriedAsOftenAsAllowedEachIntervalAfterTheFailure) {
    const int row = AddRow("04.01.2027 08:00", "1 Stunde", "Wiederholen 3 mal alle 5 Minuten");
    launcher.fails = [](std::size_t) { return true; };
    RunUntil(Ms(8, 59));
    ASSERT_EQ(launcher.launches.size(), 4u);
    EXPECT_EQ(launcher.launches[0].trigger, TLaunchTrigger::Tick);
    const std::vector<TLaunchEvent> retries = Retries();
    ASSERT_EQ(retries.size(), 3u);
    for (std::size_t i = 0; i < retries.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(retries[i].row, row);
        EXPECT_EQ(retries[i].dueMs, Ms(8, 0)) << "a retry stands for the run it retries";
        // The failure before it was at a tick's second; five minutes later, the next tick.
        EXPECT_EQ(retries[i].startMs, launcher.launches[i].startMs + 5 * 60 * 1000);
    }
    EXPECT_EQ(table.GetCell(scNextRun, row), "04.01.2027 09:00") << "retries move no next run";
}

TEST_F(RetryPlanTest, AnEndWithAStatusOtherThanZeroIsRetriedAfterTheEndAndASuccessStopsThem) {
    const int row = AddRow("04.01.2027 08:00", "1 Stunde", "Wiederholen 3 mal alle 5 Minuten");
    // Each program runs 10 s; the first two end with 2, the third with 0.
    RunUntil(Ms(8, 30), [&] {
        for (std::size_t i = 0; i < launcher.launches.size(); ++i)
            if (clock.CurrentMilliseconds() == launcher.launches[i].startMs + 10'000)
                launcher.End(i, i < 2 ? 2 : 0);
    });
    const std::vector<TLaunchEvent> retries = Retries();
    ASSERT_EQ(retries.size(), 2u) << "the second retry succeeded: no third";
    EXPECT_EQ(retries[0].startMs, Ms(8, 0) + 10'000 + 5 * 60'000);
    EXPECT_EQ(retries[1].startMs, retries[0].startMs + 10'000 + 5 * 60'000);
    EXPECT_EQ(table.GetCell(scNextRun, row), "04.01.2027 09:00");
}

// A scheduled run before the next retry ends the retries of the run before it; its own
// failure begins a series of its own.
TEST_F(RetryPlanTest, ANewScheduledRunSupersedesPendingRetries) {
    AddRow("04.01.2027 08:00", "7 Minuten", "Wiederholen 3 mal alle 5 Minuten");
    launcher.fails = [](std::size_t) { return true; };
    RunUntil(Ms(8, 13, 30));
    std::vector<std::pair<std::int64_t, std::int64_t>> made;  // due, start
    for (const TLaunchEvent& launch : launcher.launches) made.emplace_back(launch.dueMs, launch.startMs);
    const std::vector<std::pair<std::int64_t, std::int64_t>> expected = {
        {Ms(8, 0), Ms(8, 0)},   // scheduled, fails
        {Ms(8, 0), Ms(8, 5)},   // retry 1, fails; retry 2 would come at 08:10
        {Ms(8, 7), Ms(8, 7)},   // scheduled: retries of 08:00 are over
        {Ms(8, 7), Ms(8, 12)},  // retry 1 of 08:07
    };
    EXPECT_EQ(made, expected);
}

TEST_F(RetryPlanTest, NothingIsRetriedWithoutTheOptionOrForARowSwitchedOffMeanwhile) {
    AddRow("04.01.2027 08:00", "1 Stunde", "Nachholen");
    const int off = AddRow("04.01.2027 08:00", "1 Stunde", "Wiederholen 1 mal alle 1 Minute");
    launcher.fails = [](std::size_t) { return true; };
    RunUntil(Ms(8, 0, 30));
    table.SetCell(scMarker, off, kMarkerOff);
    RunUntil(Ms(8, 5));
    EXPECT_EQ(launcher.launches.size(), 2u);
    EXPECT_TRUE(Retries().empty());
    EXPECT_FALSE(plan.NextDueMs()) << "nothing left pending";
}

TEST_F(RetryPlanTest, NextDueIsTheFirstPendingRetry) {
    AddRow("04.01.2027 08:00", "1 Stunde", "Wiederholen 2 mal alle 90 Sekunden");
    EXPECT_FALSE(plan.NextDueMs());
    RunUntil(Ms(8, 0, 5));
    EXPECT_FALSE(plan.NextDueMs()) << "a start brings no retry";
    launcher.End(0, 1);  // on the watcher's thread, between two ticks
    EXPECT_EQ(plan.NextDueMs(), Ms(8, 0, 5)) << "an end waits to be read";
    tick.Tick();
    EXPECT_EQ(plan.NextDueMs(), Ms(8, 1, 35));
}

// The computer slept past the row's next run: that run came and went, so the failed one
// before it is not retried afterwards.
TEST_F(RetryPlanTest, RunsMissedAfterAFailureEndItsRetries) {
    AddRow("04.01.2027 08:00", "1 Stunde", "Wiederholen 3 mal alle 5 Minuten");
    launcher.fails = [](std::size_t) { return true; };
    RunUntil(Ms(8, 1));
    ASSERT_TRUE(plan.NextDueMs());
    clock.Set(FromMilliseconds(Ms(9, 30)));
    RunUntil(Ms(9, 40));
    EXPECT_EQ(launcher.launches.size(), 1u);
    EXPECT_FALSE(plan.NextDueMs());
}
