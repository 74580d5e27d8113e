// A schedule read again from its file after another program saved it: runs the tick just
// started are not started a second time, and nothing else in the table moves.

#include <gtest/gtest.h>

#include <string>

#include "core/Clock.h"
#include "core/LaunchedRuns.h"
#include "core/ScheduleTable.h"
#include "core/SchedulerTick.h"
#include "tests/support/ScheduleTables.h"
#include "tests/support/TickFakes.h"

using namespace tarvimo;

namespace {

constexpr const char* kDaily = "1 Tag Montag Dienstag Mittwoch Donnerstag Freitag Samstag Sonntag";

// Notes every launch outcome, as the window and tarvimo-cli run do.
class TNotingStatus final : public TStatusSink {
public:
    TNotingStatus(TLaunchedRuns& runs, const TClock& clock) : runs_(runs), clock_(clock) {}
    void SetStatusText(int, std::string_view) override {}
    void TickOutcome(const TTickOutcome& outcome) override {
        runs_.Record(outcome, clock_.CurrentMilliseconds());
    }

private:
    TLaunchedRuns& runs_;
    const TClock& clock_;
};

TScheduleTable Schedule() {
    return test::ScheduleWithRows({
        {"", "", "/bin/true", "16.12.2026 10:00", kDaily, ""},
        {"", "", "/bin/true", "16.12.2026 10:00", kDaily, "zwei"},  // other parameters: its own run
        {"", "", "/bin/false", "16.12.2026 10:00", kDaily, ""},     // fails to start: tried all the same
    });
}

class LaunchedRunsTest : public ::testing::Test {
protected:
    LaunchedRunsTest() {
        clock.Set(*EncodeDate(2026, 12, 16) + 10.0 / 24 + 20.0 / 86400);  // 10:00:20
        launcher.answer = [](std::string_view program) { return program == "/bin/true"; };
        tick.HoldOffTicks = 0;
    }

    TScheduleTable table = Schedule();
    TManualClock clock;
    test::TRecordingLauncher launcher{&table};
    TLaunchedRuns runs;
    TNotingStatus status{runs, clock};
    TSchedulerTick tick{table, clock, launcher, status};
};

TEST_F(LaunchedRunsTest, TheFileAsReadBeforeTheTickStartsNothingTwice) {
    ASSERT_TRUE(tick.Tick());
    ASSERT_EQ(launcher.launches.size(), 3u);

    // Another program read the file before the tick and saved it with a new row.
    TScheduleTable theirs = Schedule();
    theirs.SetRowCount(5);
    theirs.SetCell(scProgram, 4, "/bin/true");
    theirs.SetCell(scNextRun, 4, "16.12.2026 10:00");
    theirs.SetCell(scCycle, 4, kDaily);
    EXPECT_EQ(runs.CarryOver(theirs, clock.CurrentMilliseconds()), 3);
    for (int row = 1; row <= 3; ++row) EXPECT_EQ(theirs.GetCell(scNextRun, row), "17.12.2026 10:00") << row;
    EXPECT_EQ(theirs.GetCell(scNextRun, 4), "16.12.2026 10:00") << "one note moves one row only";

    table.ReplaceAll(std::move(theirs));
    launcher.launches.clear();
    clock.AdvanceMilliseconds(1000);
    tick.Tick();
    ASSERT_EQ(launcher.launches.size(), 1u) << "only the new row, which was never started";
    EXPECT_EQ(launcher.launches[0].row, 4);
}

TEST_F(LaunchedRunsTest, RowsTheOtherProgramChangedOrThatAreOldStay) {
    tick.Tick();
    TScheduleTable theirs = Schedule();
    theirs.SetCell(scNextRun, 1, "16.12.2026 10:05");  // its next run set anew
    theirs.SetCell(scProgram, 3, "/bin/echo");         // another program
    EXPECT_EQ(runs.CarryOver(theirs, clock.CurrentMilliseconds()), 1);
    EXPECT_EQ(theirs.GetCell(scNextRun, 1), "16.12.2026 10:05");
    EXPECT_EQ(theirs.GetCell(scNextRun, 2), "17.12.2026 10:00");
    EXPECT_EQ(theirs.GetCell(scNextRun, 3), "16.12.2026 10:00");

    // Past their minute the runs cannot start again: the notes are gone.
    TScheduleTable later = Schedule();
    EXPECT_EQ(runs.CarryOver(later, clock.CurrentMilliseconds() + TLaunchedRuns::kRememberMs + 60000), 0);
    EXPECT_TRUE(runs.Empty());
}

}  // namespace
