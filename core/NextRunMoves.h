#pragma once
// What a scheduler's save changes in a schedule: next runs, nothing else. A program that
// holds the schedule with changes of its own (the window while the user edits, a command
// between its read and its save) takes such moves over instead of treating them as
// someone's edit.

#include <optional>
#include <string>
#include <vector>

namespace tarvimo {

class TScheduleTable;

struct TNextRunMove {
    int row = 0;          // in the version read
    std::string nextRun;  // the text written in its place
};

// The rows whose next run alone differs from `read` to `theirs` (the column found by its
// caption); nullopt when anything else differs: a cell, the rows, the columns.
std::optional<std::vector<TNextRunMove>> NextRunMovesBetween(const TScheduleTable& read,
                                                             const TScheduleTable& theirs);

// Takes the moves into `mine`, a changed copy of `read`: each goes to a row still exactly
// as it was read (wherever the user moved it), else to the row in its place when the user
// changed other cells of it but not its next run (and added or removed no rows). A row
// whose next run the user edited keeps theirs. Returns how many rows moved.
int ApplyNextRunMoves(const TScheduleTable& read, const std::vector<TNextRunMove>& moves,
                      TScheduleTable& mine);

}  // namespace tarvimo
