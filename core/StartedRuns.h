#pragma once
// What a scheduler asks before it launches a due row: whether that row's run was started
// already, by any scheduler on this schedule file (another one that ran before this one
// took over, or this one before a restart). Such a run is passed over, its next run
// rolled forward as for a launch, so a hand-over never starts a run twice. The journal
// answers (journal/StartedRuns.h); core knows nothing of it.

#include <cstdint>
#include <optional>
#include <string>

#include "core/LaunchEvent.h"

namespace tarvimo {

class TScheduleTable;
struct TColumnMap;

struct TStartedRun {
    std::int64_t startMs = 0;  // local milliseconds, as TClock counts them
    TLaunchTrigger trigger = TLaunchTrigger::Tick;
};

class TStartedRuns {
public:
    virtual ~TStartedRuns() = default;
    // Asked for a due row only, before anything of the launch is written: the start of
    // its run for `dueMs`, when there was one. Never throws.
    virtual std::optional<TStartedRun> StartedBefore(const TScheduleTable& table, const TColumnMap& columns,
                                                     int row, std::int64_t dueMs) = 0;
    // Asked for a due row whose options say "Einzeln" only, when its run was not started
    // already: a run of this row that still runs (the earliest, when there are several),
    // started by this scheduler or by another one of this file. Such a due run is not
    // launched either. None by default. Never throws.
    virtual std::optional<TStartedRun> StillRunning(const TScheduleTable& table, const TColumnMap& columns,
                                                    int row) {
        (void)table;
        (void)columns;
        (void)row;
        return std::nullopt;
    }
};

// The skip line's reason: "bereits gestartet um <yyyy-mm-dd hh:mm:ss.zzz> (<trigger>)".
std::string AlreadyStartedReason(const TStartedRun& run);
// The skip line's reason for a row that runs still, UTF-8 (it begins kStillRunning):
// "läuft noch (gestartet um <yyyy-mm-dd hh:mm:ss.zzz>)".
inline constexpr const char* kStillRunning = "l\xC3\xA4uft noch";
std::string StillRunningReason(const TStartedRun& run);

}  // namespace tarvimo
