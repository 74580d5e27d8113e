/*
 * Tracks launches that have started and not yet ended, and tells from /proc whether a pid still
 * names the process that was started at a given time. Record updates the map and then hands the
 * event on; Running copies the map out for callers. ProcessRunsSince needs none of that state: it
 * rebuilds the process's start time from boot time and clock ticks and compares it with the
 * recorded one.
 */
#include "journal/RunningRuns.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "core/DateTime.h"

namespace tarvimo {

namespace {

// Seconds since the epoch at boot, as /proc/stat says; 0 when it cannot be read.
long long BootTime() {
    std::ifstream stat("/proc/stat");
    for (std::string line; std::getline(stat, line);) {
        if (line.rfind("btime ", 0) == 0) return std::atoll(line.c_str() + 6);
    }
    return 0;
}

}  // namespace

void TRunningRuns::Record(TLaunchEvent event) {
    {
        // The lock covers the map alone and is released before the event goes on, so a slow
        // recorder behind this one does not hold up Running().
        std::lock_guard lock(mutex_);
        // An end removes its run only if it carries both the pid and the start time of the start
        // event.
        const std::pair<int, std::int64_t> key{event.pid, event.startMs};
        if ((event.kind == TLaunchEventKind::Started || event.kind == TLaunchEventKind::Opened) &&
            event.pid > 0) {
            TLaunchEvent kept = event;
            kept.stdoutTail.clear();
            kept.stderrTail.clear();
            running_.insert_or_assign(key, std::move(kept));
        } else if (event.kind == TLaunchEventKind::Ended) {
            running_.erase(key);
        }
    }
    if (next_) next_->Record(std::move(event));
}

std::vector<TLaunchEvent> TRunningRuns::Running() const {
    std::lock_guard lock(mutex_);
    std::vector<TLaunchEvent> runs;
    runs.reserve(running_.size());
    for (const auto& [key, event] : running_) runs.push_back(event);
    return runs;
}

bool ProcessRunsSince(int pid, std::int64_t startMs) {
    if (pid <= 0) return false;
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(file, stat)) return false;
    // The name in parentheses may hold blanks and parentheses itself: the fields after it count.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return false;
    std::istringstream fields(stat.substr(close + 1));
    std::string state;
    fields >> state;
    if (state.empty() || state == "Z" || state == "X" || state == "x") return false;
    // starttime is the 22nd field; state was the 3rd.
    std::string field;
    // `at` is the number of the field read last, so the loop leaves field 22 in `field`; a line
    // that ends sooner stops lower and is refused.
    int at = 3;
    while (at < 22 && fields >> field) ++at;
    if (at != 22) return false;
    char* end = nullptr;
    const unsigned long long ticks = std::strtoull(field.c_str(), &end, 10);
    const long perSecond = sysconf(_SC_CLK_TCK);
    static const long long bootTime = BootTime();
    if (*end != '\0' || perSecond <= 0 || bootTime <= 0) return false;
    // Multiplying before dividing keeps the parts of a second: 12345 ticks at 100 a second are
    // 123450 ms after boot.
    const std::int64_t startUtcMs =
        static_cast<std::int64_t>(bootTime) * 1000 + static_cast<std::int64_t>(ticks) * 1000 / perSecond;
    const std::time_t second = static_cast<std::time_t>(startUtcMs / 1000);
    // The offset wanted is the one in force when the process started, which may differ from
    // today's across a daylight saving change.
    std::tm local{};
    if (localtime_r(&second, &local) == nullptr) return false;
    // Local milliseconds as TClock counts them: from the schedule's own epoch.
    const std::int64_t startLocalMs =
        kUnixEpochInMilliseconds + startUtcMs + static_cast<std::int64_t>(local.tm_gmtoff) * 1000;
    // The window is inclusive and counts both ways: 3000 ms apart is the same start, 3001 is not.
    return std::llabs(startLocalMs - startMs) <= kSameStartMs;
}

}  // namespace tarvimo
