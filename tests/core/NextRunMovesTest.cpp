// A scheduler's save tells itself from an edit by what it changed: next runs only. Its
// moves reach a copy the user changed wherever the rows went, never a row the user edited.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/NextRunMoves.h"
#include "core/ScheduleTable.h"
#include "tests/support/ScheduleTables.h"

using namespace tarvimo;

namespace {

// Rows of a description and a next run.
TScheduleTable Schedule(const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::vector<std::string>> cells;
    for (const auto& row : rows) cells.push_back({"", row[0], "", row[1]});
    return test::ScheduleWithRows(cells);
}

const TScheduleTable kRead = Schedule({{"a", "16.12.2026 10:00"}, {"b", "16.12.2026 11:00"}, {"c", ""}});

TEST(NextRunMoves, OnlyNextRunsChangedOrNothingIsTold) {
    const auto moves = NextRunMovesBetween(
        kRead, Schedule({{"a", "17.12.2026 10:00"}, {"b", "16.12.2026 11:00"}, {"c", "x"}}));
    ASSERT_TRUE(moves);
    ASSERT_EQ(moves->size(), 2u);
    EXPECT_EQ((*moves)[0].row, 1);
    EXPECT_EQ((*moves)[0].nextRun, "17.12.2026 10:00");
    EXPECT_EQ((*moves)[1].row, 3);

    EXPECT_TRUE(NextRunMovesBetween(kRead, kRead)->empty());
    // Anything else is an edit.
    const TScheduleTable edits[] = {
        Schedule({{"A", "16.12.2026 10:00"}, {"b", "16.12.2026 11:00"}, {"c", ""}}),
        Schedule({{"a", "16.12.2026 10:00"}, {"b", "16.12.2026 11:00"}}),
        Schedule({{"a", "16.12.2026 10:00"}, {"b", "16.12.2026 11:00"}, {"c", ""}, {"d", ""}}),
        TScheduleTable(kScheduleColumnCount + 1, kRead.RowCount()),
    };
    for (const TScheduleTable& edit : edits) EXPECT_FALSE(NextRunMovesBetween(kRead, edit));
}

TEST(NextRunMoves, MovesFollowRowsTheUserMovedAndSpareRowsTheyEdited) {
    const auto moves = NextRunMovesBetween(
        kRead, Schedule({{"a", "17.12.2026 10:00"}, {"b", "17.12.2026 11:00"}, {"c", ""}}));
    ASSERT_TRUE(moves);
    // The user sorted the rows, edited b's next run and added a row.
    TScheduleTable mine =
        Schedule({{"c", ""}, {"b", "20.12.2026 08:00"}, {"a", "16.12.2026 10:00"}, {"neu", ""}});
    EXPECT_EQ(ApplyNextRunMoves(kRead, *moves, mine), 1);
    EXPECT_EQ(mine.GetCell(scNextRun, 3), "17.12.2026 10:00");
    EXPECT_EQ(mine.GetCell(scNextRun, 2), "20.12.2026 08:00");
    EXPECT_EQ(mine.GetCell(scNextRun, 4), "");
}

}  // namespace
