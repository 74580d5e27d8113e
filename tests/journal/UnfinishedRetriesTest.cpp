// Retries a stopped scheduler left to come, as the journal tells them, and taken up by the
// next scheduler's plan.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/Clock.h"
#include "core/RetryPlan.h"
#include "core/SchedulerTick.h"
#include "journal/RowLaunches.h"
#include "journal/UnfinishedRetries.h"
#include "tests/support/ScheduleTables.h"
#include "tests/support/TickFakes.h"
#include "tests/support/JournalLines.h"

using namespace tarvimo;

namespace {

// All times lie on one day, so the tests give only hours, minutes and seconds.
std::int64_t At(const char* time) {
    return *ParseJournalTime(std::string("2027-01-04 ") + time + ".000");
}

// Each line is for row 1 and the same program, so the cases differ only in kind, times, trigger
// and exit code. An exit code of -1 stands for none given.
TLaunchEvent Line(TLaunchEventKind kind, const char* time, const char* due,
                  TLaunchTrigger trigger = TLaunchTrigger::CommandLine, int exitCode = -1) {
    TLaunchEvent event;
    event.kind = kind;
    event.trigger = trigger;
    event.timeMs = event.startMs = At(time);
    event.dueMs = At(due);
    event.row = 1;
    event.program = "/bin/flaky";
    event.exitCode = exitCode;
    if (kind == TLaunchEventKind::Ended) event.durationMs = 0;
    if (kind == TLaunchEventKind::Missed) event.lastDueMs = event.dueMs, event.missedCount = 1;
    return event;
}

}  // namespace

TEST(UnfinishedRetries, ARowsNewestRunWhoseLastWordIsAFailure) {
    using K = TLaunchEventKind;
    const auto retry = TLaunchTrigger::Retry;
    const TLaunchEvent started = Line(K::Started, "08:00:00", "08:00:00");
    const TLaunchEvent failedEnd = Line(K::Ended, "08:00:10", "08:00:00", TLaunchTrigger::CommandLine, 1);
    const TLaunchEvent fineEnd = Line(K::Ended, "08:00:10", "08:00:00", TLaunchTrigger::CommandLine, 0);
    const TLaunchEvent failedStart = Line(K::Failed, "08:00:00", "08:00:00");
    // A retry starts at 08:05:10 but keeps the due time 08:00:00 of the run it repeats. This ties
    // it to the series; nextRun, due at 09:00, is a run of its own.
    const TLaunchEvent retried = Line(K::Started, "08:05:10", "08:00:00", retry);
    const TLaunchEvent retryFailed = Line(K::Ended, "08:05:11", "08:00:00", retry, 3);
    const TLaunchEvent retryFine = Line(K::Ended, "08:05:11", "08:00:00", retry, 0);
    const TLaunchEvent nextRun = Line(K::Started, "09:00:00", "09:00:00");
    const TLaunchEvent missed = Line(K::Missed, "10:00:00", "09:00:00");
    struct TCase {
        const char* name;
        std::vector<TLaunchEvent> journal;
        // The time of the last failure, from which the next interval counts, not of the first one.
        std::optional<std::int64_t> failedAt;  // nothing: no series left
        int made = 0;
    } cases[] = {
        {"a failed start", {failedStart}, At("08:00:00")},
        {"an end with a status", {started, failedEnd}, At("08:00:10")},
        {"a retry that failed too", {started, failedEnd, retried, retryFailed}, At("08:05:11"), 1},
        {"a success", {started, fineEnd}, std::nullopt},
        {"a retry that succeeded", {started, failedEnd, retried, retryFine}, std::nullopt},
        {"a retry still running when the scheduler stopped", {started, failedEnd, retried}, std::nullopt},
        {"a run still running", {started}, std::nullopt},
        {"the next run started", {failedStart, nextRun}, std::nullopt},
        {"the next run missed", {failedStart, missed}, std::nullopt},
    };
    // A series is left only if the row's last line is a failure. A start without an end leaves
    // none, even for a retry, and neither does a later run, started or missed.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<TUnfinishedRetries> unfinished = UnfinishedRetries(tarvimo::test::JournalLines(c.journal));
        ASSERT_EQ(unfinished.size(), c.failedAt ? 1u : 0u);
        if (!c.failedAt) continue;
        EXPECT_EQ(unfinished[0].failure.timeMs, *c.failedAt);
        // The due time stays that of the first run even when the failure reported is a retry's, as
        // in the case that failed again at 08:05:11.
        EXPECT_EQ(unfinished[0].failure.dueMs, At("08:00:00"));
        EXPECT_EQ(unfinished[0].made, c.made);
    }
}

// One retry of three was made before the stop: the next scheduler makes the other two, each
// an interval after the failure before it, for the same run.
TEST(UnfinishedRetries, TheNextSchedulerMakesTheRetriesLeft) {
    using K = TLaunchEventKind;
    const std::vector<std::string> journal =
        tarvimo::test::JournalLines({Line(K::Started, "08:00:00", "08:00:00"),
               Line(K::Ended, "08:00:10", "08:00:00", TLaunchTrigger::CommandLine, 1),
               Line(K::Started, "08:05:10", "08:00:00", TLaunchTrigger::Retry),
               Line(K::Ended, "08:05:11", "08:00:00", TLaunchTrigger::Retry, 1)});
    TScheduleTable table =
        test::ScheduleWithRows({{"", "", "/bin/flaky", "04.01.2027 09:00",
                                 "1 Stunde Montag Dienstag Mittwoch Donnerstag Freitag", ""}});
    // Widens the table by an options column, heading in row 0 and option in row 1: three retries,
    // five minutes apart.
    table.SetColCount(7);
    table.SetCell(6, 0, kCaptionOptions);
    table.SetCell(6, 1, "Wiederholen 3 mal alle 5 Minuten");
    TManualClock clock(FromMilliseconds(At("08:07:00")));
    // RowOfLaunch lets the plan find the table row that a journalled launch belongs to.
    TRetryPlan plan(clock, RowOfLaunch);
    // The launcher reports its launches through the plan, which learns of each failure this way;
    // without it no second retry would be planned.
    test::TJournallingLauncher launcher(clock, plan.Watching(nullptr));
    // Every launch fails, so only the limit of three can end the series.
    launcher.fails = [](std::size_t) { return true; };
    test::TNullStatus status;
    TSchedulerTick tick(table, clock, launcher, status);
    tick.HoldOffTicks = 0;
    tick.SetRetries(&plan);
    // Must come before the first tick, so that the plan already holds the retry left over.
    ResumeRetries(plan, table, UnfinishedRetries(journal));
    // Counted from the last failure in the journal, 08:05:11 plus five minutes, and not from
    // 08:07:00, when this scheduler starts.
    EXPECT_EQ(plan.NextDueMs(), At("08:10:11"));
    // Ticks once a second up to 08:30. That is past 08:20:11, when one retry too many would come,
    // and before the row's next regular run at 09:00, so only retries can be launched.
    while (clock.CurrentMilliseconds() < At("08:30:00")) {
        tick.Tick();
        clock.AdvanceMilliseconds(1000);
    }
    // Three allowed less the one made before the stop. The first fails at once at 08:10:11, so the
    // second follows at 08:15:11.
    ASSERT_EQ(launcher.launches.size(), 2u);
    EXPECT_EQ(launcher.launches[0].startMs, At("08:10:11"));
    EXPECT_EQ(launcher.launches[1].startMs, At("08:15:11"));
    for (const TLaunchEvent& retry : launcher.launches) {
        EXPECT_EQ(retry.trigger, TLaunchTrigger::Retry);
        EXPECT_EQ(retry.dueMs, At("08:00:00"));
    }
}
