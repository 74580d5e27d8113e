// Upcoming launches against the tick itself: the computed list must be exactly what the
// tick launches when driven through the same weeks.

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/Clock.h"
#include "core/Launcher.h"
#include "core/ScheduleTable.h"
#include "core/SchedulerTick.h"
#include "core/UpcomingRuns.h"
#include "tests/support/ScheduleTables.h"
#include "tests/support/TickFakes.h"

using namespace tarvimo;

namespace {

// Starts with a space so that it can be appended directly to a count and unit: "7 Minuten" +
// kAllDays gives a cycle that allows all seven weekdays.
constexpr const char* kAllDays = " Montag Dienstag Mittwoch Donnerstag Freitag Samstag Sonntag";

// The date must exist, because the result of EncodeDate is dereferenced without a check. The
// 1000LL factor makes the product 64-bit. For 13:05:00.200 the part added to the date is (13 * 60
// + 5) * 60 * 1000 + 200 = 47,100,200.
std::int64_t Ms(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0) {
    return ToMilliseconds(*EncodeDate(year, month, day)) + ((hour * 60 + minute) * 60 + second) * 1000LL + ms;
}

// Ticks once at `from` and then half a second into every minute: next runs are whole
// minutes after the first tick, so no launch window is missed.
std::vector<std::pair<std::int64_t, int>> SimulatedLaunches(TScheduleTable table, std::int64_t from,
                                                            std::int64_t until) {
    // The table parameter is a copy, so whatever the ticks do to its rows stays out of the
    // caller's table, which UpcomingRuns reads afterwards in its original state.
    TManualClock clock(FromMilliseconds(from));
    test::TRecordingLauncher launcher(nullptr, &clock);
    test::TNullStatus sink;
    TSchedulerTick tick(table, clock, launcher, sink);
    tick.HoldOffTicks = 0;
    tick.Tick();
    // The division drops the part of the minute already gone, and + 1 moves to the next one: from
    // 13:05:00.200 the second tick comes at 13:06:00.500. `until` itself is excluded.
    for (std::int64_t t = (from / kMillisecondsPerMinute + 1) * kMillisecondsPerMinute + 500; t < until;
         t += kMillisecondsPerMinute) {
        clock.Set(FromMilliseconds(t));
        tick.Tick();
    }
    std::vector<std::pair<std::int64_t, int>> result;
    // Kept in launch order, not sorted, so the comparison also covers the order of rows that start
    // in the same tick.
    for (const auto& launch : launcher.launches) result.push_back({launch.at.localMilliseconds, launch.row});
    return result;
}

// Runs one table through the tick for 21 simulated days, asks UpcomingRuns for the same number of
// runs, and compares the two lists position by position. One run missing or added in between
// shifts the rest of the list and shows up as a mismatch.
TEST(UpcomingRunsTest, MatchesTheTickOverThreeWeeks) {
    const TScheduleTable table = test::ScheduleWithRows({
        {"", "a", "/bin/a", "14.12.2004 13:05", std::string("7 Minuten") + kAllDays},
        {"", "b", "/bin/b", "13.12.2004 08:00", "2 Stunden Montag Freitag"},
        {"", "c", "/bin/c", "01.12.2004 06:30", "1 Tag Montag Dienstag Mittwoch Donnerstag Freitag"},
        {"", "d", "/bin/d", "14.12.2004 23:00", "25 Stunden Sonntag"},
        {"", "e", "/bin/e", "15.12.2004 09:15", "10081 Minuten Mittwoch Donnerstag"},
        {"", "e2", "/bin/e2", "15.12.2004 00:01", "10079 Minuten Mittwoch Dienstag"},      // drifts back
        {"", "e3", "/bin/e3", "14.12.2004 15:00", "13 Tage Montag Sonntag"},               // six days on
        {"", "e4", "/bin/e4", "14.12.2004 16:00", "4321 Minuten Samstag Mittwoch"},        // 3 days 1 minute
        {"", "f", "/bin/f", "14.12.2004 12:00:45", std::string("90 Minuten") + kAllDays},  // seconds drop
        {"", "g", "/bin/g", "14.12.2004 13:04:30", std::string("1 Stunde") + kAllDays},    // due at `from`
        {"#", "h", "/bin/h", "14.12.2004 13:10", std::string("1 Minute") + kAllDays},      // switched off
        {"", "i", "/bin/i", "14.12.2004 13:10", "45 Minuten"},                             // no weekday
        {"", "j", "/bin/j", "14.12.2004 13:10", "1 Woche Montag"},  // a Tuesday, weekly
        {"", "k", "/bin/k", "32.12.2004 13:10", "1 Tag Montag"},    // invalid date
    });
    const std::int64_t from = Ms(2004, 12, 14, 13, 5, 0, 200);  // a Tuesday
    const std::int64_t until = from + 21 * kMillisecondsPerDay;
    const auto simulated = SimulatedLaunches(table, from, until);
    // Guards against an empty or very short simulation, with which the comparison below would pass
    // while proving little.
    ASSERT_GT(simulated.size(), 100u);
    std::set<int> launchedRows;
    for (const auto& launch : simulated) launchedRows.insert(launch.second);
    // Row 0 holds the captions, so a is row 1 and g is row 10. Rows 11 to 14 (h, i, j, k) must
    // never launch.
    EXPECT_EQ(launchedRows, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));

    // The count is the only limit passed in, so it is taken from the simulation to make both lists
    // cover the same stretch.
    const auto computed = UpcomingRuns(table, FromMilliseconds(from), simulated.size());
    ASSERT_EQ(computed.size(), simulated.size());
    for (std::size_t i = 0; i < computed.size(); ++i) {
        // The tick launches within the minute that begins at the next run.
        const std::int64_t when = ToMilliseconds(computed[i].when);
        EXPECT_EQ(computed[i].row, simulated[i].second) << i;
        EXPECT_LE(when, simulated[i].first) << i;
        // A next run of 13:12:00.000 is met by the tick at 13:12:00.500, a difference of 500 ms. A
        // full minute would mean that the tick came one round late.
        EXPECT_LT(simulated[i].first - when, kMillisecondsPerMinute) << i;
    }
}

// Checks the plan of single rows. A step of whole weeks keeps the weekday, so a Tuesday plus 10080
// or 20160 minutes never becomes a Monday. Steps of 2 days go Tuesday, Thursday, Saturday, Monday
// and do arrive.
TEST(UpcomingRunsTest, RowsThatNeverLaunchAreKnownAtOnce) {
    struct Case {
        const char* nextRun;
        const char* cycle;
        TRowPlan plan;
    };
    // 14.12.2004 was a Tuesday.
    const Case cases[] = {
        {"14.12.2004 10:00", "1 Woche Montag", rpNeverOnAllowedDay},
        {"14.12.2004 10:00", "2 Wochen Montag Mittwoch", rpNeverOnAllowedDay},
        {"14.12.2004 10:00", "10080 Minuten Montag", rpNeverOnAllowedDay},
        {"14.12.2004 10:00", "1 Woche Dienstag", rpRuns},
        {"14.12.2004 10:00", "10081 Minuten Montag", rpRuns},  // drifts a minute a week
        {"14.12.2004 10:00", "10079 Minuten Montag", rpRuns},  // back a minute a week
        {"14.12.2004 10:00", "2 Tage Montag", rpRuns},         // odd steps reach every weekday
        {"14.12.2004 10:00", "14 Tage Montag", rpNeverOnAllowedDay},
        {"14.12.2004 10:00", "1 Monat Montag", rpRuns},
        {"14.12.2004 10:00", "45 Minuten", rpNoWeekday},
        {"14.12.2004 10:00", "0 Stunden Montag", rpInvalidCycle},
        {"14.12.2004 10:00", "  ", rpNoCycle},
        {"31.02.2005 10:00", "1 Tag Montag", rpInvalidDate},
        {"00:00", "1 Tag Montag", rpNotPositive},
        {"13:05", "1 Tag Montag", rpRuns},  // time alone: rolled forward from 1899
        {"", "1 Tag Montag", rpNoNextRun},
    };
    for (const Case& c : cases) {
        const TScheduleTable table = test::ScheduleWithRows({{"", "x", "/bin/x", c.nextRun, c.cycle}});
        // Row 1 is the first row below the captions. The streamed texts name the failing case,
        // since all cases share this line.
        EXPECT_EQ(PlanRow(table, ResolveColumns(table), 1), c.plan) << c.nextRun << " / " << c.cycle;
    }
    // The program cell holds a single blank, which has to count as no program. Date and cycle are
    // usable, so nothing else can explain the result.
    const TScheduleTable noProgram =
        test::ScheduleWithRows({{"", "x", " ", "14.12.2004 10:00", "1 Tag Montag"}});
    EXPECT_EQ(PlanRow(noProgram, ResolveColumns(noProgram), 1), rpNoProgram);
    // Differs from a row that can run only by the "*" in its first cell, and that alone must
    // decide the plan.
    const TScheduleTable running =
        test::ScheduleWithRows({{"*", "x", "/bin/x", "14.12.2004 10:00", "1 Tag Montag"}});
    EXPECT_EQ(PlanRow(running, ResolveColumns(running), 1), rpSwitchedOff);
}

// The call has a count but no end date, so it cannot wait for ten runs to turn up: with 50,000
// weekly Tuesday rows that allow only Monday it has to find out that none will come, and return.
TEST(UpcomingRunsTest, ManyRowsThatNeverLaunchGiveAnEmptyList) {
    std::vector<std::vector<std::string>> rows(50'000,
                                               {"", "x", "/bin/x", "14.12.2004 10:00", "1 Woche Montag"});
    const TScheduleTable table = test::ScheduleWithRows(rows);
    EXPECT_TRUE(UpcomingRuns(table, FromMilliseconds(Ms(2004, 12, 14, 9)), 10).empty());
}

// The row with the later first run stands first in the table, so the result shows that time
// decides before row number, and row number only between equal times.
TEST(UpcomingRunsTest, TiesGoInRowOrderAndCountIsKept) {
    const TScheduleTable table = test::ScheduleWithRows({
        {"", "late", "/bin/x", "14.12.2004 11:00", std::string("1 Stunde") + kAllDays},
        {"", "early", "/bin/y", "14.12.2004 10:00", std::string("1 Stunde") + kAllDays},
    });
    const auto runs = UpcomingRuns(table, FromMilliseconds(Ms(2004, 12, 14, 9)), 5);
    // From 09:00 row 2 is alone at 10:00. From 11:00 on both rows are due every hour and row 1
    // goes first. The fifth run ends the list at 12:00.
    const std::vector<std::pair<std::int64_t, int>> expected = {{Ms(2004, 12, 14, 10), 2},
                                                                {Ms(2004, 12, 14, 11), 1},
                                                                {Ms(2004, 12, 14, 11), 2},
                                                                {Ms(2004, 12, 14, 12), 1},
                                                                {Ms(2004, 12, 14, 12), 2}};
    // Has to stop the test on a mismatch, because the loop indexes both lists with the same i.
    ASSERT_EQ(runs.size(), expected.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(ToMilliseconds(runs[i].when), expected[i].first) << i;
        EXPECT_EQ(runs[i].row, expected[i].second) << i;
    }
    EXPECT_TRUE(UpcomingRuns(table, FromMilliseconds(Ms(2004, 12, 14, 9)), 0).empty());
}

// Weekdays count from 1 for Sunday to 7 for Saturday.
TEST(UpcomingRunsTest, WeekdayOfMillisecondsFollowsTheCalendar) {
    EXPECT_EQ(WeekdayOfMilliseconds(0), 7);                                  // 30.12.1899, a Saturday
    EXPECT_EQ(WeekdayOfMilliseconds(Ms(2004, 12, 14, 23, 59, 59, 999)), 3);  // Tuesday
    EXPECT_EQ(WeekdayOfMilliseconds(Ms(2004, 12, 19)), 1);                   // Sunday
    // The day must be rounded down. Plain integer division takes -1 ms to day 0 and would give
    // Saturday.
    EXPECT_EQ(WeekdayOfMilliseconds(-1), 6);                                 // 29.12.1899, a Friday
}

}  // namespace
