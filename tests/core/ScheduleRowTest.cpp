// A row read once through its columns: the cells where the captions put them, the tick's
// stages in their order, a switched-off row read as switched on, and one row's coming runs
// the same as the table's.

#include <gtest/gtest.h>
#include <stdlib.h>

#include "core/DateTime.h"
#include "core/RowPlan.h"
#include "core/ScheduleRow.h"
#include "core/UpcomingRuns.h"
#include "tests/support/ScheduleTables.h"

using namespace tarvimo;

namespace {

class ScheduleRowTest : public testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        setenv("LANG", "C", 1);
        tzset();
    }
};

TEST_F(ScheduleRowTest, CellsComeFromTheColumnsTheCaptionsName) {
    TScheduleTable table = test::ScheduleWithRows(
        {{"", "Sicherung", "/bin/sicherung", "14.12.2004 13:05", "2 Stunden Montag", "  -v --ziel=/b  "}});
    // The user dragged "Zyklus" to the front of the data columns.
    table.MoveColumn(scCycle, scDescription);
    const TColumnMap columns = ResolveColumns(table);
    const auto cells = table.ReadCells();
    const TScheduleRow row = ReadScheduleRow(cells, columns, 1);
    EXPECT_EQ(row.number, 1);
    EXPECT_EQ(row.description, "Sicherung");
    EXPECT_EQ(row.program, "/bin/sicherung");
    EXPECT_EQ(row.nextRunText, "14.12.2004 13:05");
    EXPECT_EQ(row.cycleText, "2 Stunden Montag");
    EXPECT_EQ(row.parameters, "  -v --ziel=/b  ");
    EXPECT_EQ(row.LaunchParameters(), "-v --ziel=/b");
    EXPECT_EQ(row.plan, rpRuns);
    EXPECT_EQ(row.nextRunMs, ToMilliseconds(*ParseDateTimeText("14.12.2004 13:05")));
    EXPECT_TRUE(row.canonical);
    const TRowCycle cycle = row.Cycle();
    EXPECT_EQ(cycle.minutes, 120);
    EXPECT_EQ(cycle.stepMs, 120 * kMillisecondsPerMinute);
    EXPECT_EQ(cycle.weekdays, 1u << 1);  // Monday, weekday 2
}

// Each stage stops the reading; a marker that is not heeded lets the later ones speak.
TEST_F(ScheduleRowTest, StagesInTheTicksOrderAndTheMarkerReadOrNot) {
    struct Case {
        const char* marker;
        const char* program;
        const char* nextRun;
        const char* cycle;
        TRowPlan heeded;
        TRowPlan ignored;
        bool canonical;
    };
    const Case cases[] = {
        {"#", "/bin/x", "14.12.2004 13:05", "1 Tag Montag", rpSwitchedOff, rpRuns, true},
        {"*", "/bin/x", "14.12.2004 13:05", "", rpSwitchedOff, rpNoCycle, true},
        {"#", " ", "kein Datum", "", rpSwitchedOff, rpNoProgram, false},
        {"", "/bin/x", "  ", "1 Tag Montag", rpNoNextRun, rpNoNextRun, false},
        {"", "/bin/x", "32.01.2005 10:00", "", rpInvalidDate, rpInvalidDate, false},
        {"", "/bin/x", "30.12.1899 00:01:00", "1 Tag Montag", rpRuns, rpRuns, false},
        {"", "/bin/x", "29.12.1899 23:00", "1 Tag Montag", rpNotPositive, rpNotPositive, true},
        {"", "/bin/x", "14.12.2004 13:05:30", "zwei Tage", rpInvalidCycle, rpInvalidCycle, false},
        {"x", "/bin/x", "14.12.2004 13:05", "45 Minuten", rpRuns, rpRuns, true},  // weekdays: PlanRow's
    };
    for (const Case& c : cases) {
        const TScheduleTable table = test::ScheduleWithRows({{c.marker, "d", c.program, c.nextRun, c.cycle}});
        const TColumnMap columns = ResolveColumns(table);
        const auto cells = table.ReadCells();
        const TScheduleRow heeded = ReadScheduleRow(cells, columns, 1);
        const TScheduleRow ignored = ReadScheduleRow(cells, columns, 1, TMarkerReading::Ignored);
        EXPECT_EQ(heeded.plan, c.heeded) << c.marker << " / " << c.nextRun << " / " << c.cycle;
        EXPECT_EQ(ignored.plan, c.ignored) << c.marker << " / " << c.nextRun << " / " << c.cycle;
        EXPECT_EQ(ignored.canonical, c.canonical) << c.nextRun;
        // Every cell is there whatever the stage, for those who name the row.
        EXPECT_EQ(heeded.program, c.program);
        EXPECT_EQ(heeded.cycleText, c.cycle);
    }
}

TEST_F(ScheduleRowTest, OneRowsComingRunsAreThoseTheTableListsForIt) {
    const TScheduleTable table = test::ScheduleWithRows({
        {"", "a", "/bin/a", "14.12.2004 13:05", "2 Stunden Dienstag"},
        {"", "b", "/bin/b", "14.12.2004 10:00", "1 Tag Montag Mittwoch"},
    });
    const TScheduleDateTime from = *ParseDateTimeText("14.12.2004 12:00");
    const auto all = UpcomingRuns(table, from, 40);
    const TColumnMap columns = ResolveColumns(table);
    const auto cells = table.ReadCells();
    const auto second = UpcomingRuns(ReadScheduleRow(cells, columns, 2), from, 4);
    ASSERT_EQ(second.size(), 4u);
    std::size_t next = 0;
    for (const TUpcomingRun& run : all) {
        if (run.row != 2 || next == second.size()) continue;
        EXPECT_EQ(ToMilliseconds(run.when), ToMilliseconds(second[next].when));
        EXPECT_EQ(second[next].row, 2);
        ++next;
    }
    EXPECT_EQ(next, second.size());
}

// The reasons in the command line's words, as the export has always given them.
TEST_F(ScheduleRowTest, EveryReasonHasItsGermanAndItsEnglishWords) {
    for (int plan = rpSwitchedOff; plan < rpRuns; ++plan) {
        EXPECT_FALSE(RowPlanReason(static_cast<TRowPlan>(plan)).empty()) << plan;
        EXPECT_FALSE(RowPlanEnglishReason(static_cast<TRowPlan>(plan)).empty()) << plan;
    }
    EXPECT_EQ(RowPlanEnglishReason(rpRuns), "");
    EXPECT_EQ(RowPlanEnglishReason(rpNotPositive), RowPlanEnglishReason(rpNoNextRun));
    EXPECT_EQ(RowPlanEnglishReason(rpNoWeekday), "its cycle names no weekday, so it never runs");
}

}  // namespace
