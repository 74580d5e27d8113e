#include "core/NextRunMoves.h"

#include "core/ScheduleTable.h"

namespace tarvimo {

namespace {

// The next-run cell counts too, so a row whose time the user changed does not match.
bool SameRow(const TScheduleTable& a, int rowA, const TScheduleTable& b, int rowB) {
    if (a.ColCount() != b.ColCount()) return false;
    for (int col = 0; col < a.ColCount(); ++col) {
        if (a.GetCell(col, rowA) != b.GetCell(col, rowB)) return false;
    }
    return true;
}

}  // namespace

std::optional<std::vector<TNextRunMove>> NextRunMovesBetween(const TScheduleTable& read,
                                                             const TScheduleTable& theirs) {
    // With equal counts GetCell stays inside both tables; outside one it would return an empty
    // text that could pass for a real cell.
    if (read.RowCount() != theirs.RowCount() || read.ColCount() != theirs.ColCount()) return std::nullopt;
    const int nextRun = ResolveColumns(read).nextRun;
    if (ResolveColumns(theirs).nextRun != nextRun) return std::nullopt;
    std::vector<TNextRunMove> moves;
    for (int row = 0; row < read.RowCount(); ++row) {
        for (int col = 0; col < read.ColCount(); ++col) {
            if (col != nextRun && read.GetCell(col, row) != theirs.GetCell(col, row)) return std::nullopt;
        }
        if (read.GetCell(nextRun, row) != theirs.GetCell(nextRun, row))
            moves.push_back({row, std::string(theirs.GetCell(nextRun, row))});
    }
    return moves;
}

int ApplyNextRunMoves(const TScheduleTable& read, const std::vector<TNextRunMove>& moves,
                      TScheduleTable& mine) {
    const int nextRun = ResolveColumns(mine).nextRun;
    const int readNextRun = ResolveColumns(read).nextRun;
    std::vector<bool> taken(static_cast<std::size_t>(mine.RowCount()), false);
    int count = 0;
    for (const TNextRunMove& move : moves) {
        // Where the row still is: its own place first, then anywhere (rows sorted or moved).
        int found = -1;
        if (move.row < mine.RowCount() && SameRow(read, move.row, mine, move.row)) found = move.row;
        for (int row = 1; found < 0 && row < mine.RowCount(); ++row) {
            if (!taken[static_cast<std::size_t>(row)] && SameRow(read, move.row, mine, row)) found = row;
        }
        // A row the user changed but whose next run they left alone, in its place (with
        // the rows neither added nor removed, a place is still its row): theirs is only
        // the scheduler's move, and without it the row would start again.
        if (found < 0 && mine.RowCount() == read.RowCount() && move.row < mine.RowCount() &&
            mine.GetCell(nextRun, move.row) == read.GetCell(readNextRun, move.row))
            found = move.row;
        if (found < 1 || taken[static_cast<std::size_t>(found)]) continue;
        taken[static_cast<std::size_t>(found)] = true;
        mine.SetCell(nextRun, found, move.nextRun);
        ++count;
    }
    return count;
}

}  // namespace tarvimo
