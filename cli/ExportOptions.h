#pragma once
// What each export makes of a row's run options (core/RunOptions.h), and why a target
// cannot keep one exactly, in which case the row is left out as for its times.

#include <cstdint>
#include <string>

#include "core/RunOptions.h"

namespace tarvimo::cli {

// A run that outlives its limit gets SIGTERM, and SIGKILL this much later.
inline constexpr std::int64_t kStopGraceMs = 10 * 1000;

// Why crontab lines cannot keep the options, or empty: cron neither makes a missed run
// up nor starts a failed one again. "Einzeln" and the limit go through flock and timeout.
std::string CrontabOptionsProblem(const TRunOptions& options);

// The lock file that keeps a row's runs apart under cron: one a row and schedule file,
// "<the user's state folder>/<schedule file's name>.row-N.lock", never in a folder others
// may write to (another user's lock would stop the row). Empty without a home folder.
std::string CrontabLockFileOf(const std::string& schedulePath, int row);

// systemd keeps retries by Restart=on-failure and counts them with the start limit: at
// most `burst` starts within `intervalMs` (a fixed window from the first start). A due
// run and its retries must lie inside the window, and the window must end before the
// next due run, else the limit would take starts from the wrong run.
struct TSystemdStartLimit {
    std::int64_t intervalMs = 0;
    int burst = 0;
};
// Valid for options without a problem (SystemdOptionsProblem) that have retries.
TSystemdStartLimit SystemdStartLimitOf(const TRunOptions& options, std::int64_t cycleMs);

// Why a timer and its service cannot keep the options, or empty. `cycleMs`: the shortest
// time between two of the row's runs.
std::string SystemdOptionsProblem(const TRunOptions& options, std::int64_t cycleMs);

// A CronJob's startingDeadlineSeconds: a run that cannot start within its minute is left
// out; "Nachholen" makes it up within its bound (never less than that minute), or at any
// time without one (-1: the field is left out).
std::int64_t StartingDeadlineSecondsOf(const TRunOptions& options);

// Whole seconds, rounded up.
std::int64_t SecondsOf(std::int64_t ms);

}  // namespace tarvimo::cli
