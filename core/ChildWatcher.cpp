#include "core/ChildWatcher.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace tarvimo {

namespace {

// epoll keys: the child's number in the upper bits, what became ready in the lowest two.
enum TSlot : std::uint64_t { kPidFd = 0, kStdout = 1, kStderr = 2, kWake = 3 };

// Without a pidfd (descriptors used up) a child is asked for its end this often.
constexpr int kPollIntervalMs = 200;

// Returns -1 with errno set when there is no pidfd to be had; Add then puts the child on the list
// that Run polls.
int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    errno = ENOSYS;
    return -1;
#endif
}

// Keeps the last kKeptOutputBytes of a stream. With a limit of 10, a tail of 8 and 5 new bytes
// make 13, and the oldest 3 are dropped; a block as long as the limit replaces the tail outright.
void KeepTail(std::string& tail, const char* data, std::size_t size) {
    if (size >= kKeptOutputBytes) {
        tail.assign(data + size - kKeptOutputBytes, kKeptOutputBytes);
        return;
    }
    tail.append(data, size);
    if (tail.size() > kKeptOutputBytes) tail.erase(0, tail.size() - kKeptOutputBytes);
}

// After fork only async-signal-safe calls: poll, read, close, sigaction, _exit.
[[noreturn]] void DrainUntilClosed(pollfd* polls, std::size_t count) {
    // Static, so the drainer needs neither the heap nor 64 KB of stack; the bytes read into it are
    // dropped.
    static char sink[65536];
    std::size_t open = count;
    while (open > 0) {
        if (poll(polls, count, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (std::size_t i = 0; i < count; ++i) {
            if (polls[i].fd < 0 || polls[i].revents == 0) continue;
            const ssize_t got = read(polls[i].fd, sink, sizeof sink);
            if (got > 0 || (got < 0 && (errno == EAGAIN || errno == EINTR))) continue;
            close(polls[i].fd);
            // poll skips entries with a negative descriptor, so the array keeps its size while
            // `open` counts down.
            polls[i].fd = -1;
            --open;
        }
    }
    _exit(0);
}

// Takes ownership of the read ends. If they were simply closed, a program still writing would get
// SIGPIPE or EPIPE, so a process of its own reads them until every writer is gone.
void HandOverToDrainer(std::vector<int> fds) {
    if (fds.empty()) return;
    // The close_range loop below needs ascending order to find the gaps between the descriptors.
    std::sort(fds.begin(), fds.end());
    std::vector<pollfd> polls;
    // Filled before the fork, because allocating memory afterwards is not async-signal-safe.
    for (int fd : fds) polls.push_back({fd, POLLIN, 0});
    const pid_t first = fork();
    if (first == 0) {
        // Twice, so the drainer is nobody's child here and no zombie is left.
        if (fork() != 0) _exit(0);
        setsid();
        struct sigaction defaults {};
        defaults.sa_handler = SIG_DFL;
        for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) sigaction(signal, &defaults, nullptr);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // Nothing else of ours stays open in it, above all the scheduler's lock.
        unsigned int from = 0;
        // Closes the gaps around the pipes: with 5 and 9 to keep, it closes 0 to 4 and 6 to 8, and
        // the call after the loop closes everything from 10 up.
        for (int fd : fds) {
            if (static_cast<unsigned int>(fd) > from) syscall(SYS_close_range, from, fd - 1, 0);
            from = static_cast<unsigned int>(fd) + 1;
        }
        syscall(SYS_close_range, from, ~0U, 0);
        DrainUntilClosed(polls.data(), polls.size());
    }
    if (first > 0) {
        // The middle process exits at once, so this wait is short and reaps it.
        int status = 0;
        while (waitpid(first, &status, 0) < 0 && errno == EINTR) {
        }
    }
    for (int fd : fds) close(fd);
}

}  // namespace

struct TChildWatcher::TState {
    struct TPending {
        TSpawnedChild child;
        TChildEndHandler onEnd;
        std::chrono::milliseconds timeLimit{0};
    };
    // A signal due for a child's time limit: SIGTERM, then SIGKILL.
    struct TDeadline {
        std::chrono::steady_clock::time_point at;
        std::uint64_t id = 0;
        int signal = SIGTERM;
        auto operator<=>(const TDeadline&) const = default;
    };
    struct TChild {
        pid_t pid = 0;
        int pidFd = -1;
        int outFd[3] = {-1, -1, -1};  // indexed by slot; [0] unused
        std::string tail[3];
        std::chrono::steady_clock::time_point started;
        TChildEndHandler onEnd;
        bool ended = false;
        bool timeLimit = false;  // SIGTERM was sent for the time limit
        std::optional<TDeadline> deadline;
    };

    int epollFd = -1;
    int wakeFd = -1;
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<std::size_t> running{0};

    std::mutex pendingMutex;
    std::vector<TPending> pending;

    // Owned by the thread.
    std::uint64_t nextId = 1;
    std::unordered_map<std::uint64_t, TChild> children;
    std::vector<std::uint64_t> withoutPidFd;
    std::set<TDeadline> deadlines;
    std::vector<char> buffer = std::vector<char>(65536);

    // The round being handled: when its wait returned, and since when an end found in it
    // may have waited unseen.
    std::chrono::steady_clock::time_point roundAt = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point unseenSince = roundAt;

    void Run();
    void TakePending();
    void Add(const TSpawnedChild& spawned, TChildEndHandler onEnd, std::chrono::milliseconds timeLimit);
    // The wait's timeout (ms, -1 for none) until the first deadline, at most `longest`.
    int UntilDeadline(int longest) const;
    void SignalDue();
    void ReadOutput(std::uint64_t id, int slot);
    void CheckEnd(std::uint64_t id);
    void ClosePipe(TChild& child, int slot);
    void ForgetIfDone(std::uint64_t id);
};

void TChildWatcher::TState::Add(const TSpawnedChild& spawned, TChildEndHandler onEnd,
                                std::chrono::milliseconds timeLimit) {
    const std::uint64_t id = nextId++;
    TChild& child = children[id];
    if (timeLimit.count() > 0) {
        child.deadline = TDeadline{spawned.started + timeLimit, id, SIGTERM};
        deadlines.insert(*child.deadline);
    }
    child.pid = spawned.pid;
    child.started = spawned.started;
    child.onEnd = std::move(onEnd);
    child.outFd[kStdout] = spawned.stdoutFd;
    child.outFd[kStderr] = spawned.stderrFd;
    for (int slot : {kStdout, kStderr}) {
        const int fd = child.outFd[slot];
        if (fd < 0) continue;
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        epoll_event event{EPOLLIN, {.u64 = id << 2 | static_cast<std::uint64_t>(slot)}};
        if (epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &event) != 0) ClosePipe(child, slot);
    }
    child.pidFd = OpenPidFd(spawned.pid);
    epoll_event event{EPOLLIN, {.u64 = id << 2 | kPidFd}};
    if (child.pidFd >= 0 && epoll_ctl(epollFd, EPOLL_CTL_ADD, child.pidFd, &event) != 0) {
        close(child.pidFd);
        child.pidFd = -1;
    }
    if (child.pidFd < 0) withoutPidFd.push_back(id);
    // It may have ended before we looked, at any time since its start: the process may
    // have been stopped between the start and this look.
    const auto round = std::make_pair(roundAt, unseenSince);
    roundAt = std::chrono::steady_clock::now();
    unseenSince = spawned.started;
    CheckEnd(id);
    std::tie(roundAt, unseenSince) = round;
}

void TChildWatcher::TState::ClosePipe(TChild& child, int slot) {
    if (child.outFd[slot] < 0) return;
    // Removed before closing, because epoll keeps watching as long as another copy of the
    // descriptor is open.
    epoll_ctl(epollFd, EPOLL_CTL_DEL, child.outFd[slot], nullptr);
    close(child.outFd[slot]);
    child.outFd[slot] = -1;
}

void TChildWatcher::TState::ForgetIfDone(std::uint64_t id) {
    auto it = children.find(id);
    if (it == children.end()) return;
    if (it->second.ended && it->second.outFd[kStdout] < 0 && it->second.outFd[kStderr] < 0)
        children.erase(it);
}

void TChildWatcher::TState::ReadOutput(std::uint64_t id, int slot) {
    auto it = children.find(id);
    // An earlier event of the same batch may already have erased the entry.
    if (it == children.end()) return;
    TChild& child = it->second;
    // One read per wake: a program writing without pause does not starve the others.
    const ssize_t got = read(child.outFd[slot], buffer.data(), buffer.size());
    if (got > 0) {
        // After the end was reported the pipe is still read, so that remaining writers do not
        // block, but the bytes are dropped.
        if (!child.ended) KeepTail(child.tail[slot], buffer.data(), static_cast<std::size_t>(got));
        return;
    }
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
    ClosePipe(child, slot);
    ForgetIfDone(id);
}

void TChildWatcher::TState::CheckEnd(std::uint64_t id) {
    auto it = children.find(id);
    if (it == children.end() || it->second.ended) return;
    TChild& child = it->second;
    int status = 0;
    pid_t reaped;
    do {
        reaped = waitpid(child.pid, &status, WNOHANG);
    } while (reaped < 0 && errno == EINTR);
    if (reaped == 0) return;  // still running

    TChildEnd end;
    // It ended after it was last seen running and before this round's look.
    const auto seen = std::max(roundAt, child.started);
    end.durationMs = std::chrono::duration_cast<std::chrono::milliseconds>(seen - child.started).count();
    end.noticedLate = seen - std::max(unseenSince, child.started) > kLateNotice;
    end.timeLimit = child.timeLimit;
    if (child.deadline) deadlines.erase(*child.deadline);
    child.deadline.reset();
    if (reaped == child.pid) {
        if (WIFEXITED(status)) end.exitCode = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
    }
    // What it wrote before it ended is in the pipes now; take it before reporting.
    for (int slot : {kStdout, kStderr}) {
        while (child.outFd[slot] >= 0) {
            const ssize_t got = read(child.outFd[slot], buffer.data(), buffer.size());
            if (got > 0) {
                KeepTail(child.tail[slot], buffer.data(), static_cast<std::size_t>(got));
                continue;
            }
            if (got < 0 && errno == EINTR) continue;
            if (got == 0 || errno != EAGAIN) ClosePipe(child, slot);
            break;
        }
    }
    end.stdoutTail = std::move(child.tail[kStdout]);
    end.stderrTail = std::move(child.tail[kStderr]);
    child.ended = true;
    if (child.pidFd >= 0) {
        epoll_ctl(epollFd, EPOLL_CTL_DEL, child.pidFd, nullptr);
        close(child.pidFd);
        child.pidFd = -1;
    }
    std::erase(withoutPidFd, id);
    TChildEndHandler onEnd = std::move(child.onEnd);
    --running;
    ForgetIfDone(id);
    if (onEnd) {
        try {
            onEnd(end);
        } catch (...) {
            // A listener's failure must not end the watching of everything else.
        }
    }
}

void TChildWatcher::TState::TakePending() {
    std::uint64_t count = 0;
    while (read(wakeFd, &count, sizeof count) < 0 && errno == EINTR) {
    }
    std::vector<TPending> taken;
    {
        std::lock_guard lock(pendingMutex);
        taken.swap(pending);
    }
    for (TPending& one : taken) Add(one.child, std::move(one.onEnd), one.timeLimit);
}

int TChildWatcher::TState::UntilDeadline(int longest) const {
    if (deadlines.empty()) return longest;
    const auto left = deadlines.begin()->at - std::chrono::steady_clock::now();
    // Rounded up: a wait that ends a little early only waits once more.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    const int until = static_cast<int>(std::clamp<std::int64_t>(ms, 0, 24 * 3600 * 1000));
    return longest < 0 ? until : std::min(longest, until);
}

void TChildWatcher::TState::SignalDue() {
    const auto now = std::chrono::steady_clock::now();
    while (!deadlines.empty() && deadlines.begin()->at <= now) {
        const TDeadline due = *deadlines.begin();
        deadlines.erase(deadlines.begin());
        // One that ended just now is reaped first: it was not stopped, and once reaped its
        // number may be anyone's.
        CheckEnd(due.id);
        const auto it = children.find(due.id);
        if (it == children.end() || it->second.ended) continue;
        TChild& child = it->second;
        child.deadline.reset();
        // The child leads its own session and so its own process group.
        kill(-child.pid, due.signal);
        if (due.signal == SIGTERM) {
            child.timeLimit = true;
            child.deadline = TDeadline{due.at + kTimeLimitKillDelay, due.id, SIGKILL};
            deadlines.insert(*child.deadline);
        }
    }
}

void TChildWatcher::TState::Run() {
    using Clock = std::chrono::steady_clock;
    // A wait this long slept until something became ready, and woke at once for it.
    constexpr auto kSlept = std::chrono::milliseconds(1);
    std::vector<epoll_event> events(256);
    Clock::time_point lastLook = Clock::now();
    bool interrupted = false;
    while (!stop) {
        const int timeout = interrupted ? 0 : UntilDeadline(withoutPidFd.empty() ? -1 : kPollIntervalMs);
        const Clock::time_point calledAt = Clock::now();
        const int n = epoll_wait(epollFd, events.data(), static_cast<int>(events.size()), timeout);
        const Clock::time_point returnedAt = Clock::now();
        if (n < 0) {
            if (errno != EINTR) break;
            // This thread takes no signals, so the process was stopped and continued: what
            // ended meanwhile was not seen, however short the wait looks.
            interrupted = true;
            continue;
        }
        // A wait that returned at once may hand over ends from the whole time since the
        // last look, a stop of the process during the last round included.
        const bool slept = !interrupted && returnedAt - calledAt >= kSlept;
        roundAt = returnedAt;
        unseenSince = slept ? returnedAt : lastLook;
        const Clock::time_point previousLook = lastLook;
        lastLook = returnedAt;
        interrupted = false;
        for (int i = 0; i < n; ++i) {
            const std::uint64_t key = events[i].data.u64;
            const auto slot = static_cast<int>(key & 3);
            const std::uint64_t id = key >> 2;
            if (slot == kWake) {
                TakePending();
            } else if (slot == kPidFd) {
                CheckEnd(id);
            } else {
                ReadOutput(id, slot);
            }
        }
        // Children without a pidfd are only asked now and then.
        unseenSince = previousLook;
        for (const std::uint64_t id : std::vector<std::uint64_t>(withoutPidFd)) CheckEnd(id);
        SignalDue();
    }
}

// The first call starts the thread; the static's destruction at normal program exit stops it.
TChildWatcher& TChildWatcher::Instance() {
    static TChildWatcher watcher;
    return watcher;
}

TChildWatcher::TChildWatcher() : state_(new TState) {
    state_->epollFd = epoll_create1(EPOLL_CLOEXEC);
    state_->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event event{EPOLLIN, {.u64 = kWake}};
    epoll_ctl(state_->epollFd, EPOLL_CTL_ADD, state_->wakeFd, &event);
    // The thread must not take signals meant for the program's own threads.
    sigset_t all;
    sigset_t old;
    sigfillset(&all);
    // A new thread inherits the mask of its creator, so signals are blocked just for its creation
    // and the old mask is restored afterwards.
    pthread_sigmask(SIG_SETMASK, &all, &old);
    state_->thread = std::thread([state = state_] { state->Run(); });
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

TChildWatcher::~TChildWatcher() {
    state_->stop = true;
    const std::uint64_t one = 1;
    if (write(state_->wakeFd, &one, sizeof one) < 0) {
    }
    if (state_->thread.joinable()) state_->thread.join();
    std::vector<int> open;
    for (auto& [id, child] : state_->children) {
        for (int slot : {kStdout, kStderr})
            if (child.outFd[slot] >= 0) open.push_back(child.outFd[slot]);
        if (child.pidFd >= 0) close(child.pidFd);
    }
    {
        std::lock_guard lock(state_->pendingMutex);
        for (const TState::TPending& one : state_->pending) {
            if (one.child.stdoutFd >= 0) open.push_back(one.child.stdoutFd);
            if (one.child.stderrFd >= 0) open.push_back(one.child.stderrFd);
        }
    }
    HandOverToDrainer(std::move(open));
    close(state_->epollFd);
    close(state_->wakeFd);
    // The handlers own what they feed (a journal flushes its last lines as it goes).
    delete state_;
}

void TChildWatcher::Watch(const TSpawnedChild& child, TChildEndHandler onEnd,
                          std::chrono::milliseconds timeLimit) {
    ++state_->running;
    {
        std::lock_guard lock(state_->pendingMutex);
        state_->pending.push_back({child, std::move(onEnd), timeLimit});
    }
    const std::uint64_t one = 1;
    while (write(state_->wakeFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

// Includes children that are queued but not yet taken over by the thread.
std::size_t TChildWatcher::RunningCount() const {
    return state_->running;
}

}  // namespace tarvimo
