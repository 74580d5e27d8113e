#pragma once
// A launch the schedule's options add to its runs: a missed run made up ("Nachholen") or a
// failed one started again ("Wiederholen"). It stands for a run of the row (dueMs) and
// never moves the row's next run.

#include <cstdint>
#include <string>

#include "core/LaunchEvent.h"
#include "core/RowLaunch.h"

namespace tarvimo {

struct TExtraRun {
    TRowLaunch launch;                                 // the row as it is now (Windows-1252 copies)
    std::int64_t dueMs = 0;                            // the run it stands for
    TLaunchTrigger trigger = TLaunchTrigger::CatchUp;  // CatchUp or Retry
};

}  // namespace tarvimo
