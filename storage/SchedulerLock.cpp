#include "storage/SchedulerLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "storage/ProgramPlaces.h"

namespace tarvimo {

namespace {

std::string ResolvedPath(const std::string& path) {
    // The schedule file may not exist yet (the first run creates it on save): then its
    // directory is resolved and the name kept.
    if (char* real = realpath(path.c_str(), nullptr)) {
        std::string resolved(real);
        std::free(real);
        return resolved;
    }
    const auto slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (char* real = realpath(dir.c_str(), nullptr)) {
        std::string resolved(real);
        std::free(real);
        return (resolved == "/" ? "" : resolved) + "/" + name;
    }
    return path;
}

}  // namespace

TSchedulerLock::~TSchedulerLock() {
    Release();
}

std::string TSchedulerLock::LockFilePathFor(const std::string& scheduleFilePath) {
    return ResolvedPath(scheduleFilePath) + ".lock";
}

bool TSchedulerLock::TryAcquire(const std::string& scheduleFilePath) {
    Release();
    heldElsewhere_ = false;
    error_.clear();
    // The lock lies beside the schedule file, so an installed copy's folder appears as
    // soon as a scheduler starts: without it no lock, and two schedulers could tick.
    PrepareOwnFolderFor(scheduleFilePath);
    lockPath_ = LockFilePathFor(scheduleFilePath);

    int fd = open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    // A directory we may not write to can still hold a lock file someone else made;
    // flock works on a descriptor opened for reading, of a directory too.
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EISDIR))
        fd = open(lockPath_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int err = errno;
        if (LockScheduleFile(scheduleFilePath)) return true;
        if (!heldElsewhere_)
            error_ = "cannot open lock file \"" + lockPath_ + "\": " + std::strerror(err) +
                     (error_.empty() ? "" : "; " + error_);
        return false;
    }
    int rc;
    do {
        rc = flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int err = errno;
        close(fd);
        if (err == EWOULDBLOCK) {
            heldElsewhere_ = true;
            error_ = "another scheduler holds the lock \"" + lockPath_ + "\"";
        } else {
            error_ = "cannot lock \"" + lockPath_ + "\": " + std::strerror(err);
        }
        return false;
    }
    fd_ = fd;
    lockedPath_ = lockPath_;
    return true;
}

bool TSchedulerLock::LockScheduleFile(const std::string& scheduleFilePath) {
    const std::string path = ResolvedPath(scheduleFilePath);
    // A write lock needs a descriptor open for writing; the file is not changed by it.
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        error_ = "cannot lock the schedule file \"" + path + "\" instead: " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        error_ = "cannot lock the schedule file \"" + path + "\" instead: not a regular file";
        return false;
    }
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    if (fcntl(fd, F_OFD_SETLK, &range) != 0) {
        const int err = errno;
        close(fd);
        if (err == EAGAIN || err == EACCES) {
            heldElsewhere_ = true;
            error_ = "another scheduler holds the lock on \"" + path + "\"";
        } else {
            error_ = "cannot lock the schedule file \"" + path + "\" instead: " + std::strerror(err);
        }
        return false;
    }
    fd_ = fd;
    lockedPath_ = path;
    return true;
}

void TSchedulerLock::Release() {
    if (fd_ < 0) return;
    // Closing the only descriptor of this open file description drops the lock.
    close(fd_);
    fd_ = -1;
    lockedPath_.clear();
}

}  // namespace tarvimo
