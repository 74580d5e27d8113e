#pragma once
// Files for the storage tests: a scratch directory, whole-file bytes, and a child process
// that runs without root's privileges, so permission bits count even when the tests run
// as root.

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "core/ScheduleTable.h"

namespace tarvimo::test {

// A fresh directory, removed with everything in it at the end (permissions restored first).
class TTempDir {
public:
    TTempDir();
    ~TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // The names in the directory, sorted.
    std::vector<std::string> Entries() const;

private:
    std::string path_;
};

// $XDG_STATE_HOME for as long as it lives: a fresh folder the unprivileged children may
// write, so no test touches the user's own state folder.
class TStateFolder {
public:
    TStateFolder();
    ~TStateFolder();
    TStateFolder(const TStateFolder&) = delete;
    TStateFolder& operator=(const TStateFolder&) = delete;
    // The program's folder in it, where the copies of in-place saves go.
    std::string ProgramFolder() const { return home_.Path() + "/tarvimo"; }
    // The names in the program's folder, sorted (none when it does not exist).
    std::vector<std::string> Entries() const;

private:
    TTempDir home_;
    bool hadPrevious_ = false;
    std::string previous_;
};

std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes, mode_t mode = 0644);

// A schedule whose text shows its tag in every row (every 20th row switched off);
// different row counts give files of different sizes, so a cut or mixed file never
// equals either.
TScheduleTable TaggedSchedule(char tag, int dataRows);

// Waits for a child and tells how it ended: its exit code, or 1000 + the signal.
int WaitChild(pid_t pid);

// The user the child processes become when the tests run as root.
inline constexpr uid_t kUnprivilegedId = 65534;

// Hands the directory and everything in it to kUnprivilegedId when running as root.
void GiveToUnprivileged(const std::string& dir);

// Runs body in a forked child, as kUnprivilegedId when the tests run as root, with the
// file size limit set when fileSizeLimit > 0; returns the text body returned, or a text
// saying how the child failed.
std::string RunUnprivileged(const std::function<std::string()>& body, long fileSizeLimit = 0);

}  // namespace tarvimo::test
