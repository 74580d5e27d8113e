/*
 * Gives the storage tests real files and processes to work on: scratch folders, whole-file reads
 * and writes, a sample schedule and child processes. A state folder is itself a scratch folder to
 * which an environment variable points, and children forked while it lives inherit that setting.
 * When the tests run as root, ownership is handed over before a child drops to the unprivileged
 * user, or that child could not write there. Results of such a child come back as text through a
 * pipe, with failures in angle brackets.
 */
#include "tests/storage/StorageTestFiles.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tarvimo::test {

namespace fs = std::filesystem;

TTempDir::TTempDir() {
    // As root the children must reach the directory, and /tmp lets everybody through.
    std::string base = ::geteuid() == 0 ? std::string("/tmp/") : ::testing::TempDir();
    if (base.empty() || base.back() != '/') base += '/';
    std::string pattern = base + "tarvimo-storage-XXXXXX";
    // mkdtemp replaces the six X's in place, so it needs the string's writable buffer, and creates
    // the folder with mode 0700.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TTempDir::~TTempDir() {
    std::error_code ignored;
    // Each folder is made accessible before the increment that descends into it. Symlinks are left
    // out because chmod would follow them and change a target outside the tree.
    for (auto it = fs::recursive_directory_iterator(path_, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored))
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) ::chmod(it->path().c_str(), 0755);
    ::chmod(path_.c_str(), 0755);
    fs::remove_all(path_, ignored);
}

std::vector<std::string> TTempDir::Entries() const {
    std::vector<std::string> names;
    // Directory order is unspecified, so the names are sorted to let tests compare whole lists.
    for (const auto& entry : fs::directory_iterator(path_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TStateFolder::TStateFolder() {
    if (const char* value = std::getenv("XDG_STATE_HOME")) {
        // Kept apart from the value, so that a variable set to an empty string is not restored as
        // unset.
        hadPrevious_ = true;
        previous_ = value;
    }
    ::setenv("XDG_STATE_HOME", home_.Path().c_str(), 1);
    GiveToUnprivileged(home_.Path());
}

TStateFolder::~TStateFolder() {
    if (hadPrevious_)
        ::setenv("XDG_STATE_HOME", previous_.c_str(), 1);
    else
        ::unsetenv("XDG_STATE_HOME");
}

std::vector<std::string> TStateFolder::Entries() const {
    std::vector<std::string> names;
    std::error_code ignored;
    // With the error code a missing folder gives an empty range instead of an exception.
    for (const auto& entry : fs::directory_iterator(ProgramFolder(), ignored))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TScheduleTable TaggedSchedule(char tag, int dataRows) {
    // Row 0 holds the captions, hence the extra row: tag 'a' with 3 data rows gives 4 rows, the
    // last with "--id=a3".
    TScheduleTable table(kScheduleColumnCount, dataRows + 1);
    table.WriteCaptions();
    for (int row = 1; row <= dataRows; ++row) {
        table.SetCell(scMarker, row, row % 20 == 0 ? "#" : "");
        table.SetCell(scDescription, row,
                      std::string("Aufgabe ") + tag + std::to_string(row) + " f\xFCr B\xFCro");
        table.SetCell(scProgram, row, "/bin/true");
        table.SetCell(scNextRun, row, "14.12.2004 13:05");
        table.SetCell(scCycle, row, "2 Stunden Montag Dienstag Mittwoch Donnerstag Freitag");
        table.SetCell(scParameters, row, std::string("--id=") + tag + std::to_string(row));
    }
    return table;
}

int WaitChild(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // Exit codes end at 255, so the offset keeps signals distinct: signal 9 gives 1009.
    if (WIFSIGNALED(status)) return 1000 + WTERMSIG(status);
    return -1;
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<missing>";
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteBytes(const std::string& path, const std::string& bytes, mode_t mode) {
    {
        // Truncating keeps an existing file's inode, so its other hard links show the new bytes
        // too.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw std::runtime_error("cannot write " + path);
    }
    ::chmod(path.c_str(), mode);
}

void GiveToUnprivileged(const std::string& dir) {
    if (::geteuid() != 0) return;
    const auto give = [](const std::string& path) {
        // lchown changes a symlink itself, not its target.
        if (::lchown(path.c_str(), kUnprivilegedId, kUnprivilegedId) != 0)
            throw std::runtime_error("cannot give " + path + " away");
    };
    give(dir);
    for (const auto& entry : fs::recursive_directory_iterator(dir)) give(entry.path().string());
}

std::string RunUnprivileged(const std::function<std::string()>& body, long fileSizeLimit) {
    int channel[2];
    if (::pipe(channel) != 0) return "<pipe failed>";
    const pid_t pid = ::fork();
    if (pid < 0) return "<fork failed>";
    if (pid == 0) {
        ::close(channel[0]);
        std::string result;
        // Groups and group id go first: after setuid the process no longer has the right to change
        // them.
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivilegedId) != 0 ||
                                 ::setuid(kUnprivilegedId) != 0)) {
            result = "<cannot drop privileges>";
        } else {
            if (fileSizeLimit > 0) {
                // Writes beyond the limit then fail with EFBIG instead of killing the child.
                ::signal(SIGXFSZ, SIG_IGN);
                const struct rlimit limit {
                    static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)
                };
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            try {
                // An exception must not leave the child, which would otherwise unwind into its
                // copy of the test runner.
                result = body();
            } catch (const std::exception& e) {
                result = std::string("<exception> ") + e.what();
            }
        }
        const char* p = result.data();
        std::size_t left = result.size();
        while (left > 0) {
            // A pipe may take only part of the text, so the rest is sent in further rounds.
            const ssize_t n = ::write(channel[1], p, left);
            if (n <= 0) break;
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string result;
    char buffer[4096];
    // Reads to the end before waiting: a child with more text than the pipe holds would block in
    // write and never exit.
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, static_cast<std::size_t>(n));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "<child died> " + result;
    return result;
}

}  // namespace tarvimo::test
