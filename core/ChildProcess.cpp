#include "core/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

extern char** environ;

namespace tarvimo {

namespace {

// Owns the attributes and file actions of one start.
class TSpawnSetup {
public:
    TSpawnSetup() {
        attrOk_ = posix_spawnattr_init(&attr_) == 0;
        actionsOk_ = posix_spawn_file_actions_init(&actions_) == 0;
    }
    ~TSpawnSetup() {
        if (attrOk_) posix_spawnattr_destroy(&attr_);
        if (actionsOk_) posix_spawn_file_actions_destroy(&actions_);
    }
    TSpawnSetup(const TSpawnSetup&) = delete;
    TSpawnSetup& operator=(const TSpawnSetup&) = delete;

    // Own session (the child outlives us and is not hit by our terminal's signals),
    // default signal handling (a window process may ignore SIGPIPE or block signals;
    // the started program must not inherit that), stdin from /dev/null.
    // `stdoutFd` >= 0 becomes the child's standard output, else /dev/null; `stderrFd`
    // likewise its standard error.
    int Prepare(int stdoutFd, int stderrFd = -1) {
        if (!attrOk_ || !actionsOk_) return ENOMEM;
        sigset_t all;
        sigset_t none;
        sigfillset(&all);
        sigdelset(&all, SIGKILL);
        sigdelset(&all, SIGSTOP);
        sigemptyset(&none);
        int rc = posix_spawnattr_setflags(
            &attr_, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        if (rc == 0) rc = posix_spawnattr_setsigdefault(&attr_, &all);
        if (rc == 0) rc = posix_spawnattr_setsigmask(&attr_, &none);
        if (rc == 0) rc = posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        for (const auto& [fd, target] :
             {std::pair{stdoutFd, STDOUT_FILENO}, std::pair{stderrFd, STDERR_FILENO}}) {
            if (rc != 0) break;
            rc = fd >= 0 ? posix_spawn_file_actions_adddup2(&actions_, fd, target)
                         : posix_spawn_file_actions_addopen(&actions_, target, "/dev/null", O_WRONLY, 0);
        }
        // Descriptors a library opened without O_CLOEXEC must not leak into programs
        // that may run for days.
        if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1);
        return rc;
    }

    int Spawn(pid_t* pid, const std::string& path, const std::vector<std::string>& argv) {
        std::vector<char*> args;
        args.reserve(argv.size() + 1);
        for (const std::string& word : argv) {
            // A NUL inside a word would silently cut it short: refuse instead.
            if (word.find('\0') != std::string::npos) return EINVAL;
            args.push_back(const_cast<char*>(word.c_str()));
        }
        args.push_back(nullptr);
        if (path.empty() || path.find('\0') != std::string::npos) return ENOENT;
        return posix_spawn(pid, path.c_str(), &actions_, &attr_, args.data(), environ);
    }

private:
    posix_spawnattr_t attr_{};
    posix_spawn_file_actions_t actions_{};
    bool attrOk_ = false;
    bool actionsOk_ = false;
};

// Answers of the helpers we ask are one line; more is read and dropped.
constexpr size_t kMaxOutput = 64 * 1024;

void WaitFor(pid_t pid, int* status) {
    while (waitpid(pid, status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

int SpawnChild(const std::string& path, const std::vector<std::string>& argv, bool captureOutput,
               TSpawnedChild* child) {
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    if (captureOutput && (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)) {
        for (int fd : {out[0], out[1], err[0], err[1]})
            if (fd >= 0) close(fd);
        out[0] = out[1] = err[0] = err[1] = -1;
    }
    int rc;
    pid_t pid = 0;
    {
        TSpawnSetup setup;
        rc = setup.Prepare(out[1], err[1]);
        if (rc == 0) rc = setup.Spawn(&pid, path, argv);
    }
    for (int fd : {out[1], err[1]})
        if (fd >= 0) close(fd);
    if (rc != 0) {
        for (int fd : {out[0], err[0]})
            if (fd >= 0) close(fd);
        return rc;
    }
    child->pid = pid;
    child->stdoutFd = out[0];
    child->stderrFd = err[0];
    child->started = std::chrono::steady_clock::now();
    return 0;
}

std::optional<std::string> RunForOutput(const std::string& path, const std::vector<std::string>& argv,
                                        std::chrono::milliseconds timeout) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    pid_t pid = 0;
    int rc;
    {
        TSpawnSetup setup;
        rc = setup.Prepare(fds[1]);
        if (rc == 0) rc = setup.Spawn(&pid, path, argv);
    }
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return std::nullopt;
    }

    std::string out;
    bool timedOut = false;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int n = poll(&p, 1, static_cast<int>(left.count()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            timedOut = n == 0;
            break;
        }
        char buffer[4096];
        const ssize_t got = read(fds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // end of output: every writer has closed the pipe
        if (out.size() < kMaxOutput) out.append(buffer, static_cast<size_t>(got));
    }
    close(fds[0]);

    // A helper may close its output and still linger: the deadline holds for its exit too.
    int status = 0;
    bool exited = false;
    while (!timedOut) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            exited = true;
            break;
        }
        if (r < 0 && errno != EINTR) return std::nullopt;  // not ours to wait for any more
        if (std::chrono::steady_clock::now() >= deadline) {
            timedOut = true;
            break;
        }
        usleep(1000);
    }
    if (!exited) {
        // The child leads its own session; its helpers live in the same process group.
        kill(-pid, SIGKILL);
        WaitFor(pid, &status);
        return std::nullopt;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return out;
}

}  // namespace tarvimo
