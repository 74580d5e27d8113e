#pragma once
// What a scheduler asks before it launches a due row: whether that row's run was started
// already, by any scheduler on this schedule file (another one that ran before this one
// took over, or this one before a restart). Such a run is passed over, its next run
// rolled forward as for a launch, so a hand-over never starts a run twice. The journal
// answers (journal/StartedRuns.h); core knows nothing of it.

#include <cstdint>
#include <optional>

#include "core/LaunchEvent.h"

namespace tarvimo {

class TScheduleTable;
struct TColumnMap;

struct TStartedRun {
    std::int64_t startMs = 0;  // local milliseconds, as TClock counts them
    TLaunchTrigger trigger = TLaunchTrigger::Tick;
    // False when only its begin is known: the scheduler ended (killed) while it started
    // the program, which may or may not run. Skipped all the same: rather once than twice.
    bool confirmed = true;
};

// Whether a launch is a run of the schedule, the kind asked about here: one made for a due
// time, not by the run-at-once command.
inline bool IsRunOfTheSchedule(TLaunchTrigger trigger, std::int64_t dueMs) {
    return trigger != TLaunchTrigger::Button && dueMs != 0;
}

class TStartedRuns {
public:
    virtual ~TStartedRuns() = default;
    // Asked for a due row only, before anything of the launch is written: the start of
    // its run for `dueMs`, when there was one. Never throws.
    virtual std::optional<TStartedRun> StartedBefore(const TScheduleTable& table, const TColumnMap& columns,
                                                     int row, std::int64_t dueMs) = 0;
};

// The skip line's reason: "bereits gestartet um <yyyy-mm-dd hh:mm:ss.zzz> (<trigger>)", or
// "vielleicht gestartet um ..." for a start that was not confirmed.
std::string AlreadyStartedReason(const TStartedRun& run);

}  // namespace tarvimo
