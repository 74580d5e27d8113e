/*
 * Starts a program as a child process and collects what it writes, and supplies the temp folders,
 * schedule bytes and time texts the tests build on. The constructor forks and leaves the parent
 * the read ends of two pipes; Pump moves their bytes into out_ and err_, driven by WaitForOutput
 * and Finish. Nothing reads in the background, so output grows only while one of these two runs.
 * pid_ stays positive until Finish has reaped the child, and Signal and the destructor act only
 * while it is.
 */
#include "tests/cli/CliProcess.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace tarvimo::test {

namespace {

// A fresh folder under /tmp that every user may enter, holding a copy of `executable` that
// every user may run.
std::filesystem::path CopyForEveryone(const std::string& executable, std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    // mkdtemp replaces the X's in place, so it needs a writable string.
    std::string pattern = "/tmp/tarvimo-cli-copy-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    folder = pattern;
    const fs::path copy = folder / fs::path(executable).filename();
    fs::copy_file(executable, copy);
    fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    // mkdtemp makes the folder for its owner alone; without this the other user could not reach
    // the copy, whatever the file's own mode.
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    return copy;
}

}  // namespace

TCliProcess::TCliProcess(const std::vector<std::string>& args, std::optional<TRunAs> runAs,
                         const std::string& executable, const std::string& standardOutput) {
    const std::string program = runAs ? CopyForEveryone(executable, copyFolder_).string() : executable;
    int out[2], err[2];
    // Close-on-exec keeps the pipe ends out of the started program, which holds just the copies
    // dup2 makes, as those lose the flag. A stray write end elsewhere would hold back the end of
    // file that Finish waits for.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of `words`, which must not change from here until execv.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
        if (standardOutput.empty()) {
            dup2(out[1], 1);
        } else {
            // Without O_CREAT a missing file is not made; the child then ends with 125.
            const int file = open(standardOutput.c_str(), O_WRONLY | O_CLOEXEC);
            if (file < 0 || dup2(file, 1) != 1) _exit(125);
        }
        dup2(err[1], 2);
        const int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        // Groups go first and the user last: once the uid is no longer root, the process may not
        // change its groups.
        if (runAs && (setgroups(0, nullptr) != 0 || setgid(runAs->gid) != 0 || setuid(runAs->uid) != 0))
            _exit(126);
        // The child inherits the test's environment, so variables set with setenv before the start
        // reach it. execv returns only on failure, and _exit then leaves without running the test
        // program's exit handlers.
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    // While the parent held a write end, read would never report end of file. With
    // `standardOutput` given, the child's last copy closes at exec, so this pipe ends with nothing
    // read.
    close(out[1]);
    close(err[1]);
    outFd_ = out[0];
    errFd_ = err[0];
}

TCliProcess::~TCliProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (outFd_ >= 0) close(outFd_);
    if (errFd_ >= 0) close(errFd_);
    std::error_code ignored;
    if (!copyFolder_.empty()) std::filesystem::remove_all(copyFolder_, ignored);
}

bool TCliProcess::Pump(std::chrono::milliseconds wait) {
    // poll skips a descriptor of -1, so a stream already closed needs no case of its own.
    pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
    if (outFd_ < 0 && errFd_ < 0) return false;
    // A timeout still counts as open streams; the callers keep their own deadlines.
    if (poll(fds, 2, static_cast<int>(wait.count())) <= 0) return true;
    for (int i = 0; i < 2; ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buffer[4096];
        const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) {
            (i == 0 ? out_ : err_).append(buffer, static_cast<size_t>(n));
        } else {
            close(fds[i].fd);
            (i == 0 ? outFd_ : errFd_) = -1;
        }
    }
    return outFd_ >= 0 || errFd_ >= 0;
}

// Searches everything read since the start, so a text that came earlier matches at once without
// reading.
bool TCliProcess::WaitForOutput(const std::string& text, std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (out_.find(text) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !Pump(std::min(left, std::chrono::milliseconds(100)))) {
            return out_.find(text) != std::string::npos;
        }
    }
    return true;
}

void TCliProcess::Signal(int signal) {
    if (pid_ > 0) kill(pid_, signal);
}

// Reading comes before waiting, since a child blocked on a full pipe would never end. Both phases
// share one deadline.
std::optional<TCliResult> TCliProcess::Finish(std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!Pump(std::chrono::milliseconds(100))) break;
    }
    if (outFd_ >= 0 || errFd_ >= 0) return std::nullopt;  // destructor kills it
    int status = 0;
    // Both pipes closed: the process is ending, or has handed them to a child that
    // lives on; wait within the same patience.
    while (std::chrono::steady_clock::now() < deadline) {
        const pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            pid_ = -1;
            TCliResult result;
            // A program killed by SIGKILL (9) gives 137. The child's own 125, 126 and 127 for a
            // failed start arrive here as plain exit statuses.
            result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            result.out = out_;
            result.err = err_;
            return result;
        }
        usleep(10'000);
    }
    return std::nullopt;
}

// For a hung process the status keeps its default of -1, and `process` kills it on leaving the
// function.
TCliResult RunCli(const std::vector<std::string>& args, std::optional<TRunAs> runAs,
                  const std::string& executable) {
    TCliProcess process(args, runAs, executable);
    if (auto result = process.Finish()) return *result;
    TCliResult hung;
    hung.out = process.Out();
    hung.err = process.Err() + "\n(did not end within the patience)";
    return hung;
}

TCliResult RunCliWritingTo(const std::string& path, const std::vector<std::string>& args) {
    TCliProcess process(args, std::nullopt, TARVIMO_CLI, path);
    if (auto result = process.Finish()) return *result;
    TCliResult hung;
    hung.err = process.Err() + "\n(did not end within the patience)";
    return hung;
}

TTempDir::TTempDir() {
    std::string pattern = "/tmp/tarvimo-cli-test-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    path_ = pattern;
}

TTempDir::~TTempDir() {
    std::error_code ignored;
    // Gives the owner full rights back first, as a test may have taken them from the folder and
    // removal would fail.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    std::filesystem::remove_all(path_, ignored);
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    // The temporary stream is closed at the end of the statement, so the bytes are written out
    // before a process started next reads the file.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// An empty file gives an empty string; nullopt means it could not be opened.
std::optional<std::string> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string ScheduleBytes(const std::vector<std::vector<std::string>>& rows) {
    std::string bytes = "\tBeschreibung\tProgramm\tAusf\xFChrung\tZyklus\tParameter\r\n";
    for (const auto& row : rows) {
        // The tab goes before each cell but the first, so {"", "A"} becomes a tab, "A" and CR LF.
        for (std::size_t i = 0; i < row.size(); ++i) bytes += (i ? "\t" : "") + row[i];
        bytes += "\r\n";
    }
    return bytes;
}

std::string DueNowText() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    if (local.tm_sec >= 45) {
        // At second 45 this sleeps 16 seconds, at 59 two: both land about one second into the next
        // minute.
        std::this_thread::sleep_for(std::chrono::seconds(61 - local.tm_sec));
        now = std::time(nullptr);
        localtime_r(&now, &local);
    }
    char text[32];
    std::strftime(text, sizeof text, "%d.%m.%Y %H:%M", &local);
    return text;
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    // Moving on by one character counts overlaps: "aa" stands twice in "aaa".
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds patience,
               std::chrono::milliseconds step) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!done()) {
        // Tested only after `done` has failed, so a last sleep past the deadline is still followed
        // by one more check.
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(step);
    }
    return true;
}

std::string LocalText(std::time_t at, const char* pattern) {
    std::tm local{};
    localtime_r(&at, &local);
    // Room for 39 characters and the terminating null; a pattern must not yield more.
    char text[40];
    std::strftime(text, sizeof text, pattern, &local);
    return text;
}

}  // namespace tarvimo::test
