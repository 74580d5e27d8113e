// A scheduler's save tells itself from an edit by what it changed: next runs only. Its
// moves reach a copy the user changed wherever the rows went, and a row the user edited
// in other cells than its next run, never a next run the user edited.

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

TEST(NextRunMoves, ARowEditedElsewhereThanItsNextRunTakesTheMove) {
    const auto moves = NextRunMovesBetween(
        kRead, Schedule({{"a", "17.12.2026 10:00"}, {"b", "17.12.2026 11:00"}, {"c", ""}}));
    ASSERT_TRUE(moves);
    // a's description edited (next run untouched), b's next run edited.
    TScheduleTable mine = Schedule({{"a neu", "16.12.2026 10:00"}, {"b", "18.12.2026 09:00"}, {"c", ""}});
    EXPECT_EQ(ApplyNextRunMoves(kRead, *moves, mine), 1);
    EXPECT_EQ(mine.GetCell(scNextRun, 1), "17.12.2026 10:00");
    EXPECT_EQ(mine.GetCell(scDescription, 1), "a neu");
    EXPECT_EQ(mine.GetCell(scNextRun, 2), "18.12.2026 09:00");

    // With a row added, places no longer name rows: an edited row keeps its texts.
    TScheduleTable grown =
        Schedule({{"neu", "16.12.2026 10:00"}, {"a neu", "16.12.2026 10:00"}, {"b", ""}, {"c", ""}});
    EXPECT_EQ(ApplyNextRunMoves(kRead, *moves, grown), 0);
    EXPECT_EQ(grown.GetCell(scNextRun, 1), "16.12.2026 10:00");
}

}  // namespace
