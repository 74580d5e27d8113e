/*
 * Raises a flag on a next-run write and keeps it up until cleared.
 */
#include "cli/TickWatch.h"

namespace tarvimo::cli {

TTickWatch::TTickWatch(TScheduleTable& table) : table_(table), nextRunColumn_(ResolveColumns(table).nextRun) {
    table_.SetCellObserver([this](int col, int) {
        if (col == nextRunColumn_) nextRunChanged_ = true;
    });
}

void TTickWatch::ClearNextRunChanged() {
    nextRunChanged_ = false;
    nextRunColumn_ = ResolveColumns(table_).nextRun;
}

TTickWatch::~TTickWatch() {
    // The observer captured this object, so it must not outlive it.
    table_.SetCellObserver({});
}

}  // namespace tarvimo::cli
