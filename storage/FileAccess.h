#pragma once
// The system calls of the file layer, wrapped once: descriptors that close themselves,
// flocks that give up like a file in use, whole reads and writes, paths, and the temp
// files a save writes before it renames them into place.

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <utility>

namespace tarvimo {

// How long a save or a load waits for another holder of the file's flock.
inline constexpr std::chrono::milliseconds kFileLockWait{1000};

// Closes on scope exit; an flock goes with the descriptor.
class TFd {
public:
    explicit TFd(int fd = -1) : fd_(fd) {}
    ~TFd() { Reset(); }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return fd_; }
    void Reset(int fd = -1);
    int Release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// Opens and flocks (LOCK_SH or LOCK_EX) the regular file the path names now, waiting up to
// kFileLockWait for another holder. -1 with errno set on failure (EWOULDBLOCK: in use).
int OpenLocked(const std::string& path, int flags, int lockOperation, struct stat& info);

// Reads from the current offset to the end.
bool ReadAll(int fd, std::string& out, off_t sizeHint);
// Writes every byte from offset on.
bool WriteAll(int fd, std::string_view bytes, off_t offset);

std::string AbsolutePath(const std::string& path);
std::string DirectoryOf(const std::string& path);
std::string BaseNameOf(const std::string& path);
// Follows the name through symbolic links to the file a save replaces (which may not
// exist yet). False with errno set when a link cannot be followed.
bool ResolveLinks(const std::string& path, std::string& target);
// The one name of a file, whatever name it was given: absolute, symbolic links followed
// (the last component's too, even when its target does not exist yet), the folder made
// canonical. For a file that does not exist yet the longest existing part of its folder
// is resolved and the rest kept, so the name stays the same once the file and its
// folders appear. The scheduler lock, the journal, the recovery copy and the version
// check of a schedule all go by it.
std::string CanonicalPath(const std::string& path);
// Makes a rename in the directory durable; a directory that cannot be opened is left.
void SyncDirectory(const std::string& dir);
// The errors of a directory that takes no new file.
bool RefusesNewFile(int error);

// A new file beside `target`, named "." + its name + ".<pid>-<n>.tmp", created
// exclusively and flocked at once: the lock and the pid say that a live process is still
// writing it. Returns the descriptor (-1 with errno) and the name.
int CreateLockedTemporary(const std::string& target, mode_t mode, std::string& tempPath);

// Removes the temp files that earlier, killed saves of `target` left beside it. A temp
// file is left alone while any process holds its lock or while the process named in it
// lives, so a save going on elsewhere is never disturbed. Returns how many it removed.
int RemoveLeftoverTemporaries(const std::string& target);

}  // namespace tarvimo
