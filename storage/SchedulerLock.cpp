#include "storage/SchedulerLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "storage/FileAccess.h"
#include "storage/ProgramPlaces.h"

namespace tarvimo {

TSchedulerLock::~TSchedulerLock() {
    Release();
}

std::string TSchedulerLock::LockFilePathFor(const std::string& scheduleFilePath) {
    return CanonicalPath(scheduleFilePath) + ".lock";
}

bool TSchedulerLock::TryAcquire(const std::string& scheduleFilePath) {
    Release();
    heldElsewhere_ = false;
    heldElsewherePath_.clear();
    error_.clear();
    // The lock lies beside the schedule file, so an installed copy's folder appears as
    // soon as a scheduler starts: without it no lock, and two schedulers could tick.
    PrepareOwnFolderFor(scheduleFilePath);
    schedulePath_ = CanonicalPath(scheduleFilePath);
    lockPath_ = schedulePath_ + ".lock";

    int fd = open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    // A directory we may not write to can still hold a lock file someone else made;
    // flock works on a descriptor opened for reading, of a directory too.
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EISDIR))
        fd = open(lockPath_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int err = errno;
        if (LockScheduleFileAlone()) return true;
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
            heldElsewherePath_ = lockPath_;
            error_ = "another scheduler holds the lock \"" + lockPath_ + "\"";
        } else {
            error_ = "cannot lock \"" + lockPath_ + "\": " + std::strerror(err);
        }
        return false;
    }
    fd_ = fd;
    lockedPath_ = lockPath_;
    // The file itself, for the names it has in other folders.
    return Follow();
}

TSchedulerLock::TFileLock TSchedulerLock::LockScheduleFile(int& fd, dev_t& device, ino_t& inode) {
    const auto failed = [this](const std::string& reason) {
        error_ = "cannot lock the schedule file \"" + schedulePath_ + "\"" + (fd_ < 0 ? " instead: " : ": ") +
                 reason;
    };
    // A write lock needs a descriptor open for writing; the file is not changed by it.
    fd = open(schedulePath_.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int err = errno;
        failed(std::strerror(err));
        return err == ENOENT ? TFileLock::Absent : TFileLock::Failed;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        fd = -1;
        failed("not a regular file");
        return TFileLock::Failed;
    }
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    if (fcntl(fd, F_OFD_SETLK, &range) != 0) {
        const int err = errno;
        close(fd);
        fd = -1;
        if (err == EAGAIN || err == EACCES) {
            error_ = "another scheduler holds the lock on \"" + schedulePath_ + "\"";
            return TFileLock::HeldElsewhere;
        }
        failed(std::strerror(err));
        return TFileLock::Failed;
    }
    device = info.st_dev;
    inode = info.st_ino;
    return TFileLock::Locked;
}

bool TSchedulerLock::LockScheduleFileAlone() {
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
    switch (LockScheduleFile(fd, device, inode)) {
        case TFileLock::Locked:
            fd_ = fd;
            lockedPath_ = schedulePath_;
            error_.clear();
            return true;
        case TFileLock::HeldElsewhere:
            heldElsewhere_ = true;
            heldElsewherePath_ = schedulePath_;
            return false;
        case TFileLock::Absent:
        case TFileLock::Failed:
            return false;
    }
    return false;
}

bool TSchedulerLock::Follow() {
    if (fd_ < 0) return false;
    // Locked alone, the file is rewritten in place and stays the one locked.
    if (lockedPath_ == schedulePath_) return true;
    struct stat info {};
    if (fileFd_ >= 0 && stat(schedulePath_.c_str(), &info) == 0 && info.st_dev == fileDevice_ &&
        info.st_ino == fileInode_)
        return true;
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
    const TFileLock outcome = LockScheduleFile(fd, device, inode);
    if (outcome == TFileLock::HeldElsewhere) {
        const std::string reason = error_;
        Release();
        heldElsewhere_ = true;
        heldElsewherePath_ = schedulePath_;
        error_ = reason;
        return false;
    }
    // No file yet, or one this user may not write (a save then fails anyway): the
    // companion alone guards it.
    error_.clear();
    if (outcome != TFileLock::Locked) return true;
    if (fileFd_ >= 0) close(fileFd_);
    fileFd_ = fd;
    fileDevice_ = device;
    fileInode_ = inode;
    return true;
}

void TSchedulerLock::Release() {
    // Closing the only descriptor of an open file description drops its lock.
    if (fileFd_ >= 0) close(fileFd_);
    fileFd_ = -1;
    if (fd_ < 0) return;
    close(fd_);
    fd_ = -1;
    lockedPath_.clear();
}

}  // namespace tarvimo
