/*
 * Wraps POSIX calls so that a save can replace a file while other processes load or save it. An
 * existing target is held through OpenLocked. The new bytes go through WriteAll into a file from
 * CreateLockedTemporary, and once that is renamed over the target, SyncDirectory flushes the
 * folder. An flock belongs to the opened file and not to its name, so OpenLocked and
 * RemoveLeftoverTemporaries compare device and inode again after they get a lock. Failures come
 * back as return values, with the reason mostly left in errno for the caller's message.
 */
#include "storage/FileAccess.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace tarvimo {

namespace {

using Clock = std::chrono::steady_clock;

// A temp file this old whose lock is free is nobody's: a save holds the lock from the
// moment it creates the file, and the pid check covers that moment.
constexpr time_t kAbandonedAfterSeconds = 60;

// An flock that gives up after kFileLockWait, the way a file held open elsewhere fails.
bool LockWithin(int fd, int operation) {
    // flock has no timeout of its own, so LOCK_NB is polled every 5 ms. The first try comes before
    // the deadline is looked at, so a free lock is taken at once.
    const auto deadline = Clock::now() + kFileLockWait;
    for (;;) {
        if (::flock(fd, operation | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        if (Clock::now() >= deadline) {
            // The last try may have ended with EINTR; callers are to see "in use" either way.
            errno = EWOULDBLOCK;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool AllOf(std::string_view text, const char* allowed) {
    return !text.empty() && text.find_first_not_of(allowed) == std::string_view::npos;
}

enum class TTempKind { None, Ours, Older };

// ".<base>.<pid>-<hex>.tmp" is a save of this program; ".<base>.<8 hex>.tmp" one of its
// earlier versions, which named no pid.
TTempKind TempKindOf(std::string_view name, std::string_view base, pid_t& pid) {
    const std::string_view suffix = ".tmp";
    // The length check comes first because it keeps the index and the substr calls below in range.
    // With base "a.txt" the shortest name let through has 5 + 2 + 4 = 11 characters,
    // ".a.txt..tmp", whose empty tag AllOf then refuses.
    if (name.size() < base.size() + 2 + suffix.size() || name[0] != '.' ||
        name.substr(1, base.size()) != base || name[1 + base.size()] != '.' ||
        name.substr(name.size() - suffix.size()) != suffix)
        return TTempKind::None;
    const std::string_view tag = name.substr(base.size() + 2, name.size() - base.size() - 2 - suffix.size());
    const auto dash = tag.find('-');
    if (dash != std::string_view::npos) {
        const std::string_view digits = tag.substr(0, dash);
        // At most nine digits, so the number fits a 32-bit pid_t and stol cannot throw.
        if (!AllOf(digits, "0123456789") || digits.size() > 9 ||
            !AllOf(tag.substr(dash + 1), "0123456789abcdef"))
            return TTempKind::None;
        pid = static_cast<pid_t>(std::stol(std::string(digits)));
        return TTempKind::Ours;
    }
    return tag.size() == 8 && AllOf(tag, "0123456789abcdef") ? TTempKind::Older : TTempKind::None;
}

bool ProcessLives(pid_t pid) {
    // Signal 0 delivers nothing and only tests for the process. EPERM means it exists but belongs
    // to another user. Pid 0 is kept out since kill would take it as our own process group.
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

}  // namespace

void TFd::Reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

// A save that renames a new file over the name while we wait for the lock leaves us with
// the old one: then start again.
int OpenLocked(const std::string& path, int flags, int lockOperation, struct stat& info) {
    for (int attempt = 0;; ++attempt) {
        // O_NONBLOCK keeps the open from hanging on a FIFO before fstat can turn it away; it is
        // cleared again once the lock is held.
        TFd fd(::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        if (fd.Get() < 0) return -1;
        if (::fstat(fd.Get(), &info) != 0) return -1;
        if (!S_ISREG(info.st_mode)) {
            errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
            return -1;
        }
        if (!LockWithin(fd.Get(), lockOperation)) return -1;
        struct stat now {};
        if (::stat(path.c_str(), &now) == 0 && SameFile(now, info)) {
            ::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
            // Taken again under the lock: a save in place may have changed it meanwhile.
            ::fstat(fd.Get(), &info);
            // The caller now owns the descriptor and with it the lock: closing it lets the next
            // waiter in.
            return fd.Release();
        }
        if (attempt >= 100) {
            errno = EWOULDBLOCK;
            return -1;
        }
    }
}

bool ReadAll(int fd, std::string& out, off_t sizeHint) {
    out.clear();
    // One byte more than the hint, so a file of the expected size is seen to end without growing
    // the buffer: for 4096 bytes the second read asks for one byte and gets 0. It also keeps the
    // buffer from being empty, where a read of 0 bytes would look like the end.
    std::size_t capacity = static_cast<std::size_t>(std::max<off_t>(sizeHint, 0)) + 1;
    out.resize(capacity);
    std::size_t used = 0;
    for (;;) {
        if (used == out.size()) out.resize(out.size() * 2);
        const ssize_t got = ::read(fd, out.data() + used, out.size() - used);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) break;
        used += static_cast<std::size_t>(got);
    }
    out.resize(used);
    return true;
}

// Nothing is cut off behind the last byte, so a caller that writes fewer bytes than the file had
// must truncate it afterwards.
bool WriteAll(int fd, std::string_view bytes, off_t offset) {
    while (!bytes.empty()) {
        const ssize_t put = ::pwrite(fd, bytes.data(), bytes.size(), offset);
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (put == 0) {
            errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(put));
        offset += put;
    }
    return true;
}

std::string AbsolutePath(const std::string& path) {
    if (!path.empty() && path.front() == '/') return path;
    std::string cwd(PATH_MAX, '\0');
    if (::getcwd(cwd.data(), cwd.size()) == nullptr) return path;
    cwd.resize(std::strlen(cwd.c_str()));
    // In the root folder getcwd already ends in '/', and a second one is not added.
    if (cwd.empty() || cwd.back() != '/') cwd += '/';
    return cwd + path;
}

std::string DirectoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Only the last component matters: the new file is made beside the target and renamed
// over it.
bool ResolveLinks(const std::string& path, std::string& target) {
    target = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info {};
        // A name that does not exist counts as resolved: it is a new file, or the target of a
        // dangling link, which the save will create.
        if (::lstat(target.c_str(), &info) != 0) return errno == ENOENT;
        if (!S_ISLNK(info.st_mode)) return true;
        std::string link(PATH_MAX, '\0');
        const ssize_t length = ::readlink(target.c_str(), link.data(), link.size());
        if (length < 0) return false;
        link.resize(static_cast<std::size_t>(length));
        if (link.empty()) {
            errno = ENOENT;
            return false;
        }
        // A relative link counts from the folder of the link itself, not from the working
        // directory: "/d/a" pointing to "../b" becomes "/d/../b".
        target = link.front() == '/' ? link : DirectoryOf(target) + "/" + link;
    }
    errno = ELOOP;
    return false;
}

std::string CanonicalPath(const std::string& path) {
    std::string target;
    if (!ResolveLinks(path, target)) target = path;
    target = AbsolutePath(target);
    // The folders that do not exist yet, innermost last: they are kept as named.
    std::string missing = "/" + BaseNameOf(target);
    // Climbs until a folder exists, moving each missing name to the front of the rest. For
    // "/a/b/c.txt" with only "/a" there, the rest grows from "/c.txt" to "/b/c.txt" and is then
    // added to the real path of "/a".
    for (std::string folder = DirectoryOf(target);; folder = DirectoryOf(folder)) {
        if (char* real = ::realpath(folder.c_str(), nullptr)) {
            const std::string resolved = real;
            std::free(real);
            return (resolved == "/" ? "" : resolved) + missing;
        }
        if (errno != ENOENT || folder == "/") return target;
        missing = "/" + BaseNameOf(folder) + missing;
    }
}

void SyncDirectory(const std::string& dir) {
    TFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Get() >= 0) ::fsync(fd.Get());
}

// WriteNewFile reports these as Refused, and an existing file is then rewritten in place instead
// of the save failing.
bool RefusesNewFile(int error) {
    return error == EACCES || error == EPERM || error == EROFS;
}

int CreateLockedTemporary(const std::string& target, mode_t mode, std::string& tempPath) {
    static unsigned counter = 0;
    const auto slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string base = BaseNameOf(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        // The counter sits in the low bits, so two calls within the same clock tick still get
        // different names.
        const unsigned long tag = (static_cast<unsigned long>(now.tv_nsec) << 8) ^ ++counter;
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, ".%ld-%lx.tmp", static_cast<long>(::getpid()),
                      tag & 0xFFFFFFFFul);
        tempPath = dir + "." + base + suffix;
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
        if (fd >= 0) {
            ::flock(fd, LOCK_EX | LOCK_NB);  // nobody else knows the file yet
            return fd;
        }
        // Only a taken name is worth another tag; other errors would come back on each try.
        if (errno != EEXIST) return -1;
    }
    return -1;
}

int RemoveLeftoverTemporaries(const std::string& target) {
    const std::string dir = DirectoryOf(target);
    const std::string base = BaseNameOf(target);
    DIR* listing = ::opendir(dir.c_str());
    if (listing == nullptr) return 0;
    int removed = 0;
    time_t now = ::time(nullptr);
    while (const dirent* entry = ::readdir(listing)) {
        pid_t pid = 0;
        const TTempKind kind = TempKindOf(entry->d_name, base, pid);
        if (kind == TTempKind::None) continue;
        const std::string path = dir + "/" + entry->d_name;
        TFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        struct stat info {};
        if (fd.Get() < 0 || ::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        // Our own lock is held until the end of this pass, when fd closes.
        if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) continue;  // being written
        const bool old = now - info.st_mtim.tv_sec > kAbandonedAfterSeconds;
        // A name without a pid can be judged by age alone. One with a pid stays only while its
        // process lives and the file is at most 60 seconds old; with a dead process it goes at
        // once.
        if (kind == TTempKind::Older ? !old : (ProcessLives(pid) && !old)) continue;
        struct stat named {};
        // Its saver may have renamed the file into place since the open, so the name must still
        // lead to the file we locked.
        if (::lstat(path.c_str(), &named) != 0 || !SameFile(named, info)) continue;
        if (::unlink(path.c_str()) == 0) ++removed;
    }
    ::closedir(listing);
    return removed;
}

}  // namespace tarvimo
