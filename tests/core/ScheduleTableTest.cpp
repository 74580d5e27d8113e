/*
 * Checks the cell table on bounds, row and column moves, change notices, caption lookup, memory
 * and readers. Small cases with written-out cells come first, mostly on a default table of six
 * columns, a header row and one more row. A long random run then applies the same edit to the
 * table and to a plain vector of string rows and compares the two after each step. Later cases
 * look at what that comparison does not show, such as bytes held, observer calls and the refusal
 * of changes while a reader lives.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/ScheduleTable.h"

using namespace tarvimo;

TEST(ScheduleTable, CellsOutsideReadEmptyAndWritesThereAreIgnored) {
    TScheduleTable table;
    table.SetCell(1, 1, "x");
    EXPECT_EQ(table.GetCell(1, 1), "x");
    // The table has columns 0 to 5 and rows 0 to 1, so column 6 and row 2 are the first indexes
    // past the end.
    for (auto [col, row] : {std::pair{6, 1}, {1, 2}, {-1, 0}, {0, -1}}) {
        table.SetCell(col, row, "y");
        EXPECT_EQ(table.GetCell(col, row), "") << col << "," << row;
    }
    // A write past the edge must not grow the table either.
    EXPECT_EQ(table.RowCount(), 2);
    EXPECT_EQ(table.ColCount(), 6);
}

TEST(ScheduleTable, SetCellNeverTouchesModifiedAndClearResetsIt) {
    TScheduleTable table;
    // Starting from true would show a SetCell that clears the flag, and gives Clear something to
    // reset.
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
    // Row 0 is the only row left, so deleting it must not leave the table without one.
    table.DeleteRow(0);
    EXPECT_EQ(table.RowCount(), 1);
}

TEST(ScheduleTable, InsertAndDeleteShiftRows) {
    TScheduleTable table(6, 3);
    table.SetCell(1, 1, "a");
    table.SetCell(1, 2, "b");
    table.InsertRow(1);
    // Now a is in row 2 and b in row 3.
    EXPECT_EQ(table.GetCell(1, 1), "");
    EXPECT_EQ(table.GetCell(1, 2), "a");
    // An index equal to the row count appends: four rows become five and the new one is row 4.
    table.InsertRow(table.RowCount());
    EXPECT_EQ(table.RowCount(), 5);
    EXPECT_EQ(table.GetCell(1, 4), "");
    // Removing a from row 2 pulls b up from row 3.
    table.DeleteRow(2);
    EXPECT_EQ(table.GetCell(1, 2), "b");
    EXPECT_EQ(table.RowCount(), 4);
}

TEST(ScheduleTable, MovesAndReorderCarryWholeRowsAndColumns) {
    TScheduleTable table(6, 4);
    table.WriteCaptions();
    for (int r = 1; r < 4; ++r) table.SetCell(1, r, std::string(1, char('a' + r - 1)));
    // The second index is where the row ends up: a, b, c becomes b, c, a.
    table.MoveRow(1, 3);
    EXPECT_EQ(table.GetCell(1, 1), "b");
    EXPECT_EQ(table.GetCell(1, 3), "a");
    // The list names old row indexes in their new order. From b, c, a the order 3, 1, 2 takes a
    // first, then b, then c.
    table.ReorderRows(1, {3, 1, 2});
    EXPECT_EQ(table.GetCell(1, 1), "a");
    EXPECT_EQ(table.GetCell(1, 2), "b");
    // The header row moves along, so Zyklus lands at 2 and Programm slides from 2 to 3.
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
    // The same text again changes nothing, so the observer must stay silent.
    table.SetCell(3, 1, "15.12.2004");
    EXPECT_EQ(calls, 1);
}

TEST(ScheduleTable, TrimRemovesControlCharactersAndBlanksOnly) {
    // The literal is split after \x01 because the a behind it would be read as one more hex digit
    // of the escape.
    EXPECT_EQ(TrimText(" \t\x01"
                       "a b\r\n "),
              "a b");
    // The length is given because the text begins with a zero byte, where a plain C string would
    // end.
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
    // One foreign caption gives up the lookup for the program column too. Programm still stands at
    // 3, yet the map goes back to the fixed position 2, where Zyklus is now.
    table.SetCell(1, 0, "Notiz");
    map = ResolveColumns(table);
    EXPECT_EQ(map.program, scProgram) << "unknown captions fall back to positions";
}

namespace {

// The plain model the table must behave like: a vector of rows of strings.
struct TReference {
    std::vector<std::vector<std::string>> rows;
    int cols;

    TReference(int c, int r)
        : rows(static_cast<std::size_t>(r), std::vector<std::string>(static_cast<std::size_t>(c))), cols(c) {}
    // Takes the item at from out and puts it back at index to, shifting those between by one: with
    // a, b, c, d, from 0 to 2 gives b, c, a, d and from 3 to 1 gives a, d, b, c. Serves for rows
    // and for the cells of a row; both indexes must lie inside.
    static void Rotate(auto& items, int from, int to) {
        auto first = items.begin();
        if (from < to)
            std::rotate(first + from, first + from + 1, first + to + 1);
        else
            std::rotate(first + to, first + from, first + from + 1);
    }
};

// Compares the sizes first, because the model is then indexed without a bounds check. A failed
// ASSERT leaves only this function, so the caller has to ask HasFatalFailure before it goes on.
void ExpectSame(const TScheduleTable& table, const TReference& reference, int step) {
    ASSERT_EQ(table.RowCount(), static_cast<int>(reference.rows.size())) << "step " << step;
    ASSERT_EQ(table.ColCount(), reference.cols) << "step " << step;
    for (int r = 0; r < table.RowCount(); ++r)
        for (int c = 0; c < table.ColCount(); ++c)
            ASSERT_EQ(table.GetCell(c, r),
                      reference.rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)])
                << "step " << step << " cell " << c << "," << r;
}

}  // namespace

// Random edits, copies within the table included, checked against the plain model after
// every step. In sanitizer builds every change also moves the bytes, so a text read
// from a stale place fails there.
TEST(ScheduleTable, BehavesLikeRowsOfStringsUnderRandomEdits) {
    // A fixed seed repeats the same draws, so a failing step can be found again.
    std::mt19937 random(20261215);
    // Gives 0 to n - 1 and needs n above zero, which holds for the counts used here because the
    // table has at least one row and one column.
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    TScheduleTable table(6, 4);
    TReference reference(6, 4);
    for (int step = 0; step < 4000; ++step) {
        // Taken before the edit, so both sides are changed from the same starting size.
        const int rows = table.RowCount();
        const int cols = table.ColCount();
        const int col = pick(cols), row = pick(rows);
        switch (pick(12)) {
            case 0:
            case 1:
            case 2: {
                // Zero to 39 equal letters, so cells are emptied now and then too.
                std::string text(static_cast<std::size_t>(pick(40)), static_cast<char>('a' + pick(26)));
                if (pick(8) == 0) text.assign(5000, 'L');  // longer than a first chunk
                table.SetCell(col, row, text);
                reference.rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] = text;
                break;
            }
            case 3: {  // a cell copied from another cell of the same table
                // The source may be the target cell itself.
                const int fromCol = pick(cols), fromRow = pick(rows);
                table.SetCell(col, row, table.GetCell(fromCol, fromRow));
                reference.rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] =
                    reference.rows[static_cast<std::size_t>(fromRow)][static_cast<std::size_t>(fromCol)];
                break;
            }
            case 4: {
                // Runs from 1 to rows, where rows itself means append; nothing is inserted above
                // the header row here.
                const int index = 1 + pick(rows);
                table.InsertRow(index);
                reference.rows.insert(reference.rows.begin() + index,
                                      std::vector<std::string>(static_cast<std::size_t>(cols)));
                break;
            }
            case 5:
                // With one row left the table would keep it while the vector became empty, so the
                // two would part.
                if (rows > 1) {
                    table.DeleteRow(row);
                    reference.rows.erase(reference.rows.begin() + row);
                }
                break;
            case 6: {
                const int to = pick(rows);
                table.MoveRow(row, to);
                if (row != to) TReference::Rotate(reference.rows, row, to);
                break;
            }
            case 7: {
                const int to = pick(cols);
                table.MoveColumn(col, to);
                if (col != to)
                    for (auto& r : reference.rows) TReference::Rotate(r, col, to);
                break;
            }
            case 8: {
                // Old indexes from 1 up, since the header row stays put. With one row the list is
                // empty, which ReorderRows must take as well.
                std::vector<int> order(static_cast<std::size_t>(rows - 1));
                std::iota(order.begin(), order.end(), 1);
                std::shuffle(order.begin(), order.end(), random);
                table.ReorderRows(1, order);
                std::vector<std::vector<std::string>> moved;
                // The rows are gathered aside first; writing them straight back would overwrite
                // rows still to be read.
                for (int old : order) moved.push_back(reference.rows[static_cast<std::size_t>(old)]);
                std::copy(moved.begin(), moved.end(), reference.rows.begin() + 1);
                break;
            }
            case 9: {
                // One to eight rows, so the count can shrink as well as grow, and rows gained must
                // be empty.
                const int count = 1 + pick(8);
                table.SetRowCount(count);
                reference.rows.resize(static_cast<std::size_t>(count),
                                      std::vector<std::string>(static_cast<std::size_t>(cols)));
                break;
            }
            case 10: {
                const int count = 1 + pick(8);
                table.SetColCount(count);
                reference.cols = count;
                for (auto& r : reference.rows) r.resize(static_cast<std::size_t>(count));
                break;
            }
            case 11: {  // a copy is independent of its original, and a move carries everything
                TScheduleTable copy = table;
                // Written to the original and not to the model. The move back must undo it, so
                // ExpectSame fails if the copy shared its texts.
                table.SetCell(0, 0, "changed");
                table = std::move(copy);
                // The table moved from is left with one row and an empty cell, not in an unknown
                // state.
                EXPECT_EQ(copy.RowCount(), 1);
                EXPECT_EQ(copy.GetCell(0, 0), "");
                break;
            }
        }
        ExpectSame(table, reference, step);
        if (HasFatalFailure()) return;
    }
}

TEST(ScheduleTable, RewritingCellsForeverHoldsBoundedMemory) {
    TScheduleTable table(6, 101);
    for (int row = 1; row <= 100; ++row) table.SetCell(1, row, std::string(50, 'd'));
    for (int round = 0; round < 200000; ++round)
        table.SetCell(3, 1 + round % 100, round % 2 ? "15.12.2004 10:00" : "16.12.2004 10:00");
    // Live text is 100 descriptions of 50 bytes and 100 times of 16, together 6600 bytes. The
    // limit of 82832 bytes stands against the 3.2 million written in the loop.
    const std::size_t live = 100 * 50 + 100 * 16;
    EXPECT_LT(table.HeldBytes(), 2 * live + 64 * 1024 + 4096) << "old texts are reclaimed";
    // The last round, 199999, is odd and hits row 1 + 99, so row 100 ends with the text of the
    // 15th.
    EXPECT_EQ(table.GetCell(3, 100), "15.12.2004 10:00");
    EXPECT_EQ(table.GetCell(1, 100), std::string(50, 'd'));
}

TEST(ScheduleTable, ReplaceAllPadsShortRowsCutsLongOnesAndNotifiesOnce) {
    TTableRows rows;
    for (std::vector<std::string_view> row :
         std::vector<std::vector<std::string_view>>{{"a", "b"}, {}, {"c", "d", "e", "f"}, {"g", "h", "i"}}) {
        for (std::string_view cell : row) rows.AddCell(cell);
        // Closes a row even when no cell was added, which gives the empty second row.
        rows.EndRow();
    }
    EXPECT_EQ(rows.RowCount(), 4u);
    EXPECT_EQ(rows.WidestRow(), 4u);
    TScheduleTable table;
    int structure = 0, cells = 0;
    table.SetStructureObserver([&] { ++structure; });
    table.SetCellObserver([&](int, int) { ++cells; });
    table.SetModified(true);
    // Width 3 adds one cell to the first row and three to the second, and cuts f off the third.
    table.ReplaceAll(std::move(rows), 3);
    EXPECT_EQ(structure, 1);
    EXPECT_EQ(cells, 0);
    // ReplaceAll leaves the flag to its caller.
    EXPECT_TRUE(table.Modified());
    const std::vector<std::vector<std::string>> expected{
        {"a", "b", ""}, {"", "", ""}, {"c", "d", "e"}, {"g", "h", "i"}};
    ASSERT_EQ(table.RowCount(), 4);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(table.GetCell(c, r), expected[r][c]) << c << "," << r;

    table.ReplaceAll(TTableRows(), 2);
    EXPECT_EQ(table.RowCount(), 1) << "no rows still leaves one";
    EXPECT_EQ(table.ColCount(), 2);
}

TEST(ScheduleTable, ReplaceAllFromAnotherTableKeepsObserversAndEmptiesTheOther) {
    TScheduleTable fresh(7, 3);
    fresh.SetCell(6, 2, "x");
    TScheduleTable table;
    int structure = 0, cells = 0;
    table.SetStructureObserver([&] { ++structure; });
    table.SetCellObserver([&](int, int) { ++cells; });
    // Size and texts come from the other table, while the observers set on this one stay in force.
    table.ReplaceAll(std::move(fresh));
    EXPECT_EQ(structure, 1);
    EXPECT_EQ(table.ColCount(), 7);
    EXPECT_EQ(table.RowCount(), 3);
    EXPECT_EQ(table.GetCell(6, 2), "x");
    table.SetCell(6, 2, "y");
    EXPECT_EQ(cells, 1);
    EXPECT_EQ(fresh.RowCount(), 1);
    EXPECT_EQ(fresh.GetCell(0, 0), "");
}

// A text handed out never changes under its holder: GetCell copies, and a reader's views
// hold because the table refuses every change while a reader lives.
TEST(ScheduleTable, CellTextsOutliveEditsAndReadersBlockChanges) {
    TScheduleTable table;
    table.SetCell(1, 1, "vorher");
    const std::string copy = table.GetCell(1, 1);
    for (int i = 0; i < 20000; ++i) table.SetCell(1, 1, std::string(100, static_cast<char>('a' + i % 26)));
    EXPECT_EQ(copy, "vorher");

    table.SetCell(1, 1, "gelesen");
    {
        // The readers end with this block, and the write of danach after it goes through again.
        const auto cells = table.ReadCells();
        const std::string_view view = cells.Cell(1, 1);
        const auto second = table.ReadCells();  // readers may overlap
        EXPECT_THROW(table.SetCell(1, 1, "x"), std::logic_error);
        EXPECT_THROW(table.SetRowCount(5), std::logic_error);
        EXPECT_THROW(table.SetColCount(2), std::logic_error);
        EXPECT_THROW(table.InsertRow(1), std::logic_error);
        EXPECT_THROW(table.DeleteRow(1), std::logic_error);
        EXPECT_THROW(table.MoveRow(0, 1), std::logic_error);
        EXPECT_THROW(table.MoveColumn(0, 1), std::logic_error);
        // This order would leave the row where it is, and is refused all the same.
        EXPECT_THROW(table.ReorderRows(1, {1}), std::logic_error);
        EXPECT_THROW(table.Clear(), std::logic_error);
        EXPECT_THROW(table.ReplaceAll(TScheduleTable()), std::logic_error);
        // A named constant makes the next line a copy assignment, not a move.
        const TScheduleTable other;
        EXPECT_THROW(table = other, std::logic_error);
        EXPECT_EQ(view, "gelesen");
        EXPECT_EQ(cells.Cell(7, 1), "");
        // None of the refused calls changed the size.
        EXPECT_EQ(table.RowCount(), 2);
    }
    table.SetCell(1, 1, "danach");
    EXPECT_EQ(table.GetCell(1, 1), "danach");
}
