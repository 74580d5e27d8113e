#include "core/StartedRuns.h"

#include <string>

namespace tarvimo {

std::string AlreadyStartedReason(const TStartedRun& run) {
    const char* by = run.trigger == TLaunchTrigger::CommandLine ? "tarvimo-cli run" : "Fenster";
    return "bereits gestartet um " + JournalTimeText(run.startMs) + " (" + by + ")";
}

std::string StillRunningReason(const TStartedRun& run) {
    return std::string(kStillRunning) + " (gestartet um " + JournalTimeText(run.startMs) + ")";
}

}  // namespace tarvimo
