#pragma once
// The one watcher of every program we start: a single thread that waits for their ends
// (a pidfd each, in one epoll set) and reads their standard output and error pipes as
// fast as they write, keeping only the last bytes. No thread per child, so a tick that
// starts thousands of programs still runs a handful of threads, and no program ever
// stalls on a full pipe.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace tarvimo {

inline constexpr std::size_t kKeptOutputBytes = 4096;
// How long a program that outlived its time limit has after SIGTERM before SIGKILL.
inline constexpr std::chrono::seconds kTimeLimitKillDelay{10};
// How far an end may lie before its reported time without being marked noticed late.
inline constexpr std::chrono::milliseconds kLateNotice{250};

struct TChildEnd {
    int exitCode = -1;  // the exit status, or -1 (signal, or status lost)
    int signal = 0;     // the signal that ended it, or 0
    // From the start to when the end was seen. Seen at once while the watcher runs; but
    // while the process is stopped (SIGSTOP, a debugger, a frozen session) nothing is seen,
    // and an end seen after such a pause may be older than its duration says.
    std::int64_t durationMs = 0;
    bool noticedLate = false;  // the end may lie up to kLateNotice or more before durationMs
    bool timeLimit = false;    // it outlived its time limit and was signalled for it
    std::string stdoutTail;    // the last kKeptOutputBytes of each stream
    std::string stderrTail;
};

// Runs on the watcher's thread; it must be quick and must not block.
using TChildEndHandler = std::function<void(const TChildEnd&)>;

// A child just started: its pid, the read ends of its output pipes (or -1) and when it started.
struct TSpawnedChild {
    pid_t pid = 0;
    int stdoutFd = -1;
    int stderrFd = -1;
    std::chrono::steady_clock::time_point started;
};

class TChildWatcher {
public:
    // The process's one watcher; its thread starts with the first use.
    static TChildWatcher& Instance();

    // Takes the child over: reaps it and closes its pipes; `onEnd` (may be empty) learns
    // how it ended. The child may have ended already. Output written after the child
    // ended (by programs it left behind) is read and dropped until they close the pipe.
    // A `timeLimit` above zero, counted from the child's start: when it has passed, the
    // child's process group (it leads a session of its own, so the group holds what it
    // started and did not move elsewhere) gets SIGTERM, and kTimeLimitKillDelay later
    // SIGKILL if the child has still not ended. Signals go to the group only while the
    // child is not reaped, so its number cannot belong to anyone else yet. The watcher's
    // own thread keeps the time (its wait ends at the next deadline); nothing else waits.
    void Watch(const TSpawnedChild& child, TChildEndHandler onEnd,
               std::chrono::milliseconds timeLimit = std::chrono::milliseconds::zero());

    // Children whose end has not yet been seen.
    std::size_t RunningCount() const;

    TChildWatcher(const TChildWatcher&) = delete;
    TChildWatcher& operator=(const TChildWatcher&) = delete;

private:
    TChildWatcher();
    // At exit: pipes still open go to a small process of their own that reads them
    // until they close, so programs still running never die of a broken pipe.
    ~TChildWatcher();

    struct TState;
    TState* state_;
};

}  // namespace tarvimo
