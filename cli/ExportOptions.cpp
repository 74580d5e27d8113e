/*
 * Decides whether cron or systemd can keep a row's run options, and works out the figures their
 * exports need. The systemd check and SystemdStartLimitOf share one calculation, so the window
 * that is checked is the window that function returns. Times come in as milliseconds and are
 * rounded up where a target or a message wants larger units.
 */
#include "cli/ExportOptions.h"

#include <algorithm>

#include "core/Cp1252.h"
#include "storage/FileAccess.h"
#include "storage/ProgramPlaces.h"

namespace tarvimo::cli {

namespace {

// Room for a start a little late (the timer's accuracy, a busy machine) and for a killed
// run to be gone, on both ends of the start limit's window.
constexpr std::int64_t kStartLimitSlackMs = 10 * 1000;

// Rounds up: 60000 ms is 1 minute, 60001 ms is 2 minutes.
std::string Minutes(std::int64_t ms) {
    const std::int64_t minutes = (ms + 59999) / 60000;
    return std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
}

// The longest a due run and its retries can take until the start after the last retry,
// which the start limit must refuse.
std::int64_t RetrySpanMs(const TRunOptions& options) {
    // With 2 retries, a limit of 60 s and an interval of 30 s, this is 3 * (60 + 10 + 30) = 300 s.
    return (options.retries + 1) * (options.timeLimitMs + kStopGraceMs + options.retryIntervalMs);
}

}  // namespace

std::string CrontabOptionsProblem(const TRunOptions& options) {
    if (options.catchUp) return "cron cannot make up a missed run (\"Nachholen\")";
    if (options.retries > 0) return "cron cannot start a failed run again (\"Wiederholen\")";
    return {};
}

std::string CrontabLockFileOf(const std::string& schedulePath, int row) {
    const std::string folder = UserStateDirectory();
    if (folder.empty()) return {};
    return folder + BaseNameOf(CanonicalPath(schedulePath)) + ".row-" + std::to_string(row) + ".lock";
}

TSystemdStartLimit SystemdStartLimitOf(const TRunOptions& options, std::int64_t cycleMs) {
    // The burst counts the due run as well: 2 retries allow 3 starts.
    return {cycleMs - kStartLimitSlackMs, options.retries + 1};
}

std::string SystemdOptionsProblem(const TRunOptions& options, std::int64_t cycleMs) {
    if (options.catchUp && options.catchUpWithinMs > 0)
        return "systemd makes a missed run up however long ago (Persistent=true has no bound), "
               "so \"innerhalb " +
               Cp1252ToUtf8(RunOptionDurationText(options.catchUpWithinMs, true)) + "\" cannot be kept";
    // Without retries no start limit is needed, so the remaining checks do not apply.
    if (options.retries == 0) return {};
    if (options.timeLimitMs == 0)
        return "systemd counts retries (\"Wiederholen\") by a start limit over a fixed time, "
               "which a run without a time limit (\"H\xC3\xB6"
               "chstens\") can outlast";
    if (options.catchUp)
        return "a run systemd makes up (\"Nachholen\") starts at any time, so the start limit "
               "that counts its retries (\"Wiederholen\") could take starts from the next run";
    const TSystemdStartLimit limit = SystemdStartLimitOf(options, cycleMs);
    // The slack counts twice, here and inside the window. A span of 300 s needs 310 s, so runs 5
    // minutes apart (window 290 s) are refused and runs 6 minutes apart (350 s) pass.
    if (RetrySpanMs(options) + kStartLimitSlackMs > limit.intervalMs)
        return "a run and its retries (\"Wiederholen\") may take up to " + Minutes(RetrySpanMs(options)) +
               " and its runs are " + Minutes(cycleMs) +
               " apart: the start limit that counts the retries must end before the next run";
    return {};
}

std::int64_t StartingDeadlineSecondsOf(const TRunOptions& options) {
    constexpr std::int64_t kMinute = 60;
    if (!options.catchUp) return kMinute;
    if (options.catchUpWithinMs == 0) return -1;
    // A bound of 30 s is raised to 60, one of 90 s stays 90.
    return std::max(kMinute, SecondsOf(options.catchUpWithinMs));
}

std::int64_t SecondsOf(std::int64_t ms) {
    return (ms + 999) / 1000;
}

}  // namespace tarvimo::cli
