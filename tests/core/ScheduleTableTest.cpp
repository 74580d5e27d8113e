#include "ScheduleTable.h"

#include <gtest/gtest.h>

using namespace tarvimo;

TEST(ScheduleTable, CellsOutsideReadEmptyAndWritesThereAreIgnored) {
    TScheduleTable table;
    table.SetCell(1, 1, "x");
    EXPECT_EQ(table.GetCell(1, 1), "x");
    for (auto [col, row] : {std::pair{6, 1}, {1, 2}, {-1, 0}, {0, -1}}) {
        table.SetCell(col, row, "y");
        EXPECT_EQ(table.GetCell(col, row), "") << col << "," << row;
    }
    EXPECT_EQ(table.RowCount(), 2);
    EXPECT_EQ(table.ColCount(), 6);
}

TEST(ScheduleTable, SetCellNeverTouchesModifiedAndClearResetsIt) {
    TScheduleTable table;
    table.SetModified(true);
    table.SetCell(2, 1, "/bin/true");
    EXPECT_TRUE(table.Modified());
    table.WriteCaptions();
    table.Clear();
    EXPECT_FALSE(table.Modified());
    EXPECT_EQ(table.GetCell(2, 0), "") << "Clear empties the header row too";
    EXPECT_EQ(table.GetCell(2, 1), "");
    EXPECT_EQ(table.RowCount(), 2);
}

TEST(ScheduleTable, CountsNeverGoBelowOne) {
    TScheduleTable table;
    table.SetRowCount(0);
    table.SetColCount(-3);
    EXPECT_EQ(table.RowCount(), 1);
    EXPECT_EQ(table.ColCount(), 1);
    table.DeleteRow(0);
    EXPECT_EQ(table.RowCount(), 1);
}

TEST(ScheduleTable, InsertAndDeleteShiftRows) {
    TScheduleTable table(6, 3);
    table.SetCell(1, 1, "a");
    table.SetCell(1, 2, "b");
    table.InsertRow(1);
    EXPECT_EQ(table.GetCell(1, 1), "");
    EXPECT_EQ(table.GetCell(1, 2), "a");
    table.InsertRow(table.RowCount());
    EXPECT_EQ(table.RowCount(), 5);
    EXPECT_EQ(table.GetCell(1, 4), "");
    table.DeleteRow(2);
    EXPECT_EQ(table.GetCell(1, 2), "b");
    EXPECT_EQ(table.RowCount(), 4);
}

TEST(ScheduleTable, MovesAndReorderCarryWholeRowsAndColumns) {
    TScheduleTable table(6, 4);
    table.WriteCaptions();
    for (int r = 1; r < 4; ++r) table.SetCell(1, r, std::string(1, char('a' + r - 1)));
    table.MoveRow(1, 3);
    EXPECT_EQ(table.GetCell(1, 1), "b");
    EXPECT_EQ(table.GetCell(1, 3), "a");
    table.ReorderRows(1, {3, 1, 2});
    EXPECT_EQ(table.GetCell(1, 1), "a");
    EXPECT_EQ(table.GetCell(1, 2), "b");
    table.MoveColumn(4, 2);
    EXPECT_EQ(table.GetCell(2, 0), "Zyklus");
    EXPECT_EQ(table.GetCell(3, 0), "Programm");
    EXPECT_EQ(table.FindColumnByCaption("Programm"), 3);
}

TEST(ScheduleTable, ObserverHearsOnlyRealChanges) {
    TScheduleTable table;
    int calls = 0;
    table.SetCellObserver([&](int, int) { ++calls; });
    table.SetCell(3, 1, "15.12.2004");
    table.SetCell(3, 1, "15.12.2004");
    EXPECT_EQ(calls, 1);
}

TEST(ScheduleTable, TrimRemovesControlCharactersAndBlanksOnly) {
    EXPECT_EQ(TrimText(" \t\x01" "a b\r\n "), "a b");
    EXPECT_TRUE(IsBlankText(std::string("\0 \x1f", 3)));
    EXPECT_EQ(TrimText("\xA0x\xA0"), "\xA0x\xA0") << "a non-breaking space (0xA0) is not trimmed";
}

TEST(ScheduleTable, ColumnsResolveByCaptionOnlyWhenAllCaptionsAreThere) {
    TScheduleTable table;
    table.WriteCaptions();
    table.MoveColumn(4, 2);  // Zyklus dragged to position 2
    TColumnMap map = ResolveColumns(table);
    EXPECT_EQ(map.program, 3);
    EXPECT_EQ(map.cycle, 2);
    table.SetCell(1, 0, "Notiz");
    map = ResolveColumns(table);
    EXPECT_EQ(map.program, scProgram) << "unknown captions fall back to positions";
}
