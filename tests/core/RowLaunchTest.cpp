// A row's launch as the tick and a run now both make it: the cells found by their captions,
// the program as it stands, the parameters trimmed; and its start, which no error leaves.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "core/RowLaunch.h"
#include "core/ScheduleTable.h"
#include "tests/support/ScheduleTables.h"
#include "tests/support/TickFakes.h"

using namespace tarvimo;
using namespace tarvimo::test;

namespace {

TEST(RowLaunch, TakesTheCellsByCaptionProgramAsItStandsParametersTrimmed) {
    TScheduleTable table = ScheduleWithRows({
        {"#", "Sicherung", " /usr/bin/sicherung ", "14.12.2030 13:05", "1 Tag",
         "  --ziel \"/mnt/platte 2\"\t "},
        {"", "", "/bin/true", "", "", ""},
    });
    // Columns moved: the captions decide, not the positions.
    table.MoveColumn(5, 1);
    const TColumnMap columns = ResolveColumns(table);
    const TRowLaunch first = RowLaunchOf(table, columns, 1);
    EXPECT_EQ(first.row, 1);
    EXPECT_EQ(first.program, " /usr/bin/sicherung ");
    EXPECT_EQ(first.parameters, "--ziel \"/mnt/platte 2\"");
    EXPECT_EQ(first.description, "Sicherung");
    const TRowLaunch second = RowLaunchOf(table, columns, 2);
    EXPECT_EQ(second.program, "/bin/true");
    EXPECT_EQ(second.parameters, "");
}

TEST(RowLaunch, StartHandsTheRowOverAndNoErrorLeavesIt) {
    TRecordingLauncher launcher;
    const TRowLaunch launch{.row = 3, .program = "/bin/echo", .parameters = "-n hallo", .description = "Gruss"};
    EXPECT_TRUE(StartRowLaunch(launcher, launch, 0, TLaunchTrigger::RunNow));
    launcher.result = false;
    EXPECT_FALSE(StartRowLaunch(launcher, launch, 1234));
    ASSERT_EQ(launcher.launches.size(), 2u);
    EXPECT_EQ(launcher.launches[0].row, 3);
    EXPECT_EQ(launcher.launches[0].parameters, "-n hallo");
    EXPECT_EQ(launcher.launches[0].dueMs, 0);
    EXPECT_EQ(launcher.launches[0].trigger, TLaunchTrigger::RunNow);
    EXPECT_EQ(launcher.launches[1].dueMs, 1234);
    EXPECT_FALSE(launcher.launches[1].trigger.has_value());

    launcher.during = [] { throw std::runtime_error("kaputt"); };
    EXPECT_FALSE(StartRowLaunch(launcher, launch, 0, TLaunchTrigger::RunNow));
}

}  // namespace
