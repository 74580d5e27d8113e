#pragma once
// Watches the tick's writes into the table: which row it is launching (it writes "*" into
// the row's marker right before the launch) and whether a next-run text changed. The
// launcher interface carries no row, so this is how a launch is tied to its row.

#include "core/ScheduleTable.h"

namespace tarvimo::cli {

class TTickWatch {
public:
    // Takes over the table's cell observer until destroyed.
    explicit TTickWatch(TScheduleTable& table);
    ~TTickWatch();
    TTickWatch(const TTickWatch&) = delete;
    TTickWatch& operator=(const TTickWatch&) = delete;

    // The row last marked "*", 0 before any.
    int LaunchingRow() const { return launchingRow_; }
    bool NextRunChanged() const { return nextRunChanged_; }
    void ClearNextRunChanged() { nextRunChanged_ = false; }

private:
    TScheduleTable& table_;
    int nextRunColumn_;
    int launchingRow_ = 0;
    bool nextRunChanged_ = false;
};

}  // namespace tarvimo::cli
