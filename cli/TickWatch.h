#pragma once
// Watches the tick's writes into the table for a next-run text that changed, which is when
// the table has to be saved. The table may be read again between ticks (its columns found
// by caption anew): the column watched is looked up again with every clear.

#include "core/ScheduleTable.h"

namespace tarvimo::cli {

class TTickWatch {
public:
    // Takes over the table's cell observer until destroyed.
    explicit TTickWatch(TScheduleTable& table);
    ~TTickWatch();
    TTickWatch(const TTickWatch&) = delete;
    TTickWatch& operator=(const TTickWatch&) = delete;

    bool NextRunChanged() const { return nextRunChanged_; }
    void ClearNextRunChanged();

private:
    TScheduleTable& table_;
    int nextRunColumn_;
    bool nextRunChanged_ = false;
};

}  // namespace tarvimo::cli
