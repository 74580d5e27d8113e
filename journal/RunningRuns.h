#pragma once
// The runs that still run, for the row option "Einzeln" (no start while the row's previous
// run still runs): this scheduler's own, kept in memory from its launcher's events on their
// way to the journal (a start or open adds one, its end takes it away), so they count
// even when the journal cannot be written; and another scheduler's of the same file, from
// the journal's start lines without an end, when their process still lives.
//
// A pid in a journal line may belong to another process by now: the number is used again
// once the program ended. So a line's process counts only when /proc/PID/stat shows a
// process (not a zombie) whose start lies within kSameStartMs of the line's start. The
// kernel gives a start only to the clock tick, and the boot time it is counted from to the
// second; a number used again within that window, for the same pid, is taken as the same.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "core/LaunchRecorder.h"

namespace tarvimo {

inline constexpr std::int64_t kSameStartMs = 3000;

class TRunningRuns final : public TLaunchRecorder {
public:
    // Every event goes on to `next` (the journal; may be null) after it was noted.
    explicit TRunningRuns(std::shared_ptr<TLaunchRecorder> next) : next_(std::move(next)) {}

    void Record(TLaunchEvent event) override;

    // The starts and opens recorded whose end was not yet; without their output.
    std::vector<TLaunchEvent> Running() const;

private:
    std::shared_ptr<TLaunchRecorder> next_;
    mutable std::mutex mutex_;
    std::map<std::pair<int, std::int64_t>, TLaunchEvent> running_;  // by pid and start
};

// Whether process `pid` runs (is no zombie) and started within kSameStartMs of `startMs`
// (local milliseconds, as TClock counts them).
bool ProcessRunsSince(int pid, std::int64_t startMs);

}  // namespace tarvimo
