/*
 * Keeps at most one missed run per row until the scheduler asks for the runs to make up. Notes
 * pass through Keep, which reads the row's options and the time bound; Take checks the bound and
 * the row again, since both may have changed in between.
 */
#include "core/CatchUps.h"

#include <algorithm>

#include "core/Clock.h"
#include "core/RunOptions.h"
#include "core/ScheduleRow.h"

namespace tarvimo {

namespace {

// The row still as it was noted, and one the tick runs.
bool StillHolds(const TScheduleTable& table, const TColumnMap& columns, const TRowLaunch& noted) {
    const auto cells = table.ReadCells();
    const TScheduleRow value = ReadScheduleRow(cells, columns, noted.row);
    return value.plan == rpRuns && value.program == noted.program &&
           value.LaunchParameters() == noted.parameters && value.description == noted.description;
}

}  // namespace

void TCatchUps::Note(const TScheduleTable& table, const TColumnMap& columns, int row, std::int64_t lastDueMs,
                     TMissCause cause) {
    if (cause != TMissCause::AlreadyPast) Keep(table, columns, row, lastDueMs, 0);
}

void TCatchUps::NoteUnmade(const TScheduleTable& table, const TColumnMap& columns, int row,
                           std::int64_t lastDueMs) {
    // With 1, the first Take only counts down to 0 and keeps the entry; the second hands it out or
    // drops it.
    Keep(table, columns, row, lastDueMs, 1);
}

void TCatchUps::Keep(const TScheduleTable& table, const TColumnMap& columns, int row, std::int64_t lastDueMs,
                     int passTakes) {
    // Without an options column no row can ask for a catch-up.
    if (columns.options < 0) return;
    TRunOptions options;
    {
        const auto cells = table.ReadCells();
        options = ReadRowRunOptions(cells, columns, row);
    }
    if (!options.catchUp) return;
    TPending pending{{RowLaunchOf(table, columns, row), lastDueMs, TLaunchTrigger::CatchUp},
                     options.catchUpWithinMs,
                     passTakes};
    if (!WithinBound(pending)) return;
    // A later miss replaces the row's entry whole, its count of takes to wait out included.
    const auto same = std::find_if(pending_.begin(), pending_.end(),
                                   [&](const TPending& other) { return other.run.launch.row == row; });
    if (same != pending_.end())
        *same = std::move(pending);
    else
        pending_.push_back(std::move(pending));
}

bool TCatchUps::WithinBound(const TPending& pending) const {
    // A bound of 2 days is 172800000 ms: a run exactly that old still passes, one a millisecond
    // older does not. Zero or less means no bound.
    return pending.withinMs <= 0 || clock_.CurrentMilliseconds() - pending.run.dueMs <= pending.withinMs;
}

std::vector<TExtraRun> TCatchUps::Take(const TScheduleTable& table, const TColumnMap& columns) {
    std::vector<TExtraRun> due;
    std::vector<TPending> waiting;
    for (TPending& pending : pending_) {
        if (pending.passTakes > 0) {
            --pending.passTakes;
            waiting.push_back(std::move(pending));
        } else if (WithinBound(pending) && StillHolds(table, columns, pending.run.launch)) {
            // An entry that fails either test goes into neither list, so it is dropped for good
            // and not tried again.
            due.push_back(std::move(pending.run));
        }
    }
    pending_ = std::move(waiting);
    return due;
}

}  // namespace tarvimo
