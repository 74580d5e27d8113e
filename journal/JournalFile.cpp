#include "journal/JournalFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "journal/JournalFollower.h"
#include "storage/FileAccess.h"
#include "storage/ProgramPlaces.h"

namespace tarvimo {

namespace {

std::string SystemError(const char* what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

int OpenRegularFile(const std::string& path, int flags, std::string* error) {
    TJournalOpenFailure failure;
    const int fd = OpenJournalFile(path, flags, &failure);
    if (fd < 0) {
        *error = JournalOpenFailureText(path, failure);
        errno = failure.notRegular ? EINVAL : failure.error;
    }
    return fd;
}

// Whether the file's last byte is a line end (an empty file, or one whose end cannot be
// read, counts as ended).
bool EndsWithLineEnd(int fd, off_t size) {
    char last = '\n';
    return size <= 0 || pread(fd, &last, 1, size - 1) != 1 || last == '\n';
}

}  // namespace

int OpenJournalFile(const std::string& path, int flags, TJournalOpenFailure* failure, struct stat* info) {
    *failure = {};
    // The open itself must not wait: a FIFO would hold it until someone opens the other
    // end, for ever when nobody does.
    const int fd = open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        struct stat st {};
        // A FIFO without a reader (ENXIO), a directory (EISDIR): one reason for all of them.
        if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            failure->notRegular = true;
        else
            failure->error = error;
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        failure->notRegular = true;
        return -1;
    }
    if (info) *info = st;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

std::string JournalOpenFailureText(const std::string& path, const TJournalOpenFailure& failure) {
    if (failure.notRegular) return path + ": not a regular file";
    return failure.error != 0 ? SystemError(path.c_str(), failure.error) : std::string();
}

std::string JournalPathBeside(const std::string& scheduleFilePath) {
    return CanonicalPath(scheduleFilePath) + ".journal";
}

std::string JournalPathIn(const TProgramPlaces& places, const std::string& scheduleFilePath) {
    if (!places.installed || places.stateDirectory.empty()) return JournalPathBeside(scheduleFilePath);
    return places.stateDirectory + BaseNameOf(CanonicalPath(scheduleFilePath)) + ".journal";
}

std::string JournalPathFor(const std::string& scheduleFilePath) {
    return JournalPathIn(ProgramPlaces(), scheduleFilePath);
}

TJournalFile::TJournalFile(std::string path, std::size_t sizeLimit, std::mutex* turns)
    : path_(std::move(path)), sizeLimit_(sizeLimit), turns_(turns) {}

TJournalFile::~TJournalFile() {
    Close();
}

void TJournalFile::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

bool TJournalFile::OpenCurrent(std::string* error) {
    Close();
    // Program output may hold secrets: the journal is for its owner only.
    fd_ = OpenRegularFile(path_, O_RDWR | O_APPEND | O_CREAT, error);
    // An installed copy's state folder appears with its first use.
    if (fd_ < 0 && errno == ENOENT && PrepareOwnFolderFor(path_))
        fd_ = OpenRegularFile(path_, O_RDWR | O_APPEND | O_CREAT, error);
    return fd_ >= 0;
}

bool TJournalFile::WriteLocked(std::string_view line, off_t size, std::string* error) {
    // A line left without its end (a writer killed half way, bytes of someone else)
    // would swallow ours: it is ended first, in the same write.
    std::string ended;
    if (!EndsWithLineEnd(fd_, size)) {
        ended.reserve(line.size() + 1);
        ended += '\n';
        ended += line;
    }
    const std::string_view whole = ended.empty() ? line : std::string_view(ended);
    std::size_t written = 0;
    int failure = 0;
    while (written < whole.size()) {
        const ssize_t n = write(fd_, whole.data() + written, whole.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failure = n < 0 ? errno : ENOSPC;
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    // A half line (full disk) would glue itself to the next writer's line.
    if (failure != 0 && written > 0) {
        if (ftruncate(fd_, size) != 0) {
        }
    }
    flock(fd_, LOCK_UN);
    if (failure != 0) {
        *error = SystemError(path_.c_str(), failure);
        return false;
    }
    return true;
}

bool TJournalFile::HoldsCurrent(struct stat* ours) const {
    struct stat named {};
    return fstat(fd_, ours) == 0 && stat(path_.c_str(), &named) == 0 && ours->st_dev == named.st_dev &&
           ours->st_ino == named.st_ino;
}

bool TJournalFile::Append(std::string_view line, std::string* error, const std::function<bool()>& giveUp) {
    // Another writer may rotate between our open and our lock, and while we poll for the
    // lock it may do so again: each round means it filled a whole file meanwhile, so a
    // generous number of rounds is only ever used up by a file that never holds still.
    for (int attempt = 0; attempt < 64; ++attempt) {
        if (fd_ < 0 && !OpenCurrent(error)) return false;
        // A blocking flock could not be called off: a file some other process keeps locked
        // would hold the writer, and whoever waits for it, for good. Our turn is held only
        // while the lock is, never while we wait for it.
        std::unique_lock<std::mutex> turn;
        for (;;) {
            if (turns_ && !turn) turn = std::unique_lock(*turns_);
            if (flock(fd_, LOCK_EX | LOCK_NB) == 0) break;
            if (errno == EINTR) continue;
            if (errno != EWOULDBLOCK) {
                *error = SystemError("flock", errno);
                return false;
            }
            if (turn) turn.unlock();
            if (giveUp && giveUp()) {
                *error = path_ + ": locked by another process";
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        off_t size = 0;
        const TLockedFile look = LookWhileLocked(line.size(), &size);
        if (look == TLockedFile::Moved) continue;
        if (look == TLockedFile::Full) {
            // Still holding the lock, so nobody appends to the old file between the
            // rename and our switch to the new one.
            const std::string older = path_ + ".1";
            if (rename(path_.c_str(), older.c_str()) != 0) {
                *error = SystemError(older.c_str(), errno);
                flock(fd_, LOCK_UN);
                return false;
            }
            flock(fd_, LOCK_UN);
            Close();
            continue;
        }
        return WriteLocked(line, size, error);
    }
    *error = path_ + ": changes faster than it can be written";
    return false;
}

TJournalFile::TLockedFile TJournalFile::LookWhileLocked(std::size_t lineSize, off_t* size) {
    struct stat ours {};
    if (!HoldsCurrent(&ours)) {
        // Rotated (or removed) by someone else: write to the file that has the name now.
        flock(fd_, LOCK_UN);
        Close();
        return TLockedFile::Moved;
    }
    *size = ours.st_size;
    if (ours.st_size > 0 && static_cast<std::size_t>(ours.st_size) + lineSize > sizeLimit_)
        return TLockedFile::Full;
    return TLockedFile::Fits;
}

TAppendNow TJournalFile::AppendNow(std::string_view line, std::string* error) {
    std::unique_lock<std::mutex> turn;
    if (turns_) turn = std::unique_lock(*turns_);
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (fd_ < 0 && !OpenCurrent(error)) return TAppendNow::Failed;
        // Another process's writer holds the lock for one line at a time: a few short looks
        // find it free. A lock held for longer (a process that keeps it) is not waited for.
        int looks = 0;
        while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR) continue;
            if (errno != EWOULDBLOCK) {
                *error = SystemError("flock", errno);
                return TAppendNow::Failed;
            }
            if (++looks > kLockLooks) return TAppendNow::Deferred;
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        off_t size = 0;
        const TLockedFile look = LookWhileLocked(line.size(), &size);
        if (look == TLockedFile::Moved) continue;
        // Rotating renames and may meet a slow folder: that stays with Append.
        if (look == TLockedFile::Full) {
            flock(fd_, LOCK_UN);
            return TAppendNow::Deferred;
        }
        return WriteLocked(line, size, error) ? TAppendNow::Written : TAppendNow::Failed;
    }
    return TAppendNow::Deferred;
}

std::vector<std::string> ReadJournalLines(const std::string& path, std::size_t maxBytes, std::string* error) {
    TJournalFollower follower(path, maxBytes);
    std::vector<std::string> lines = follower.ReadNew();
    if (error) *error = JournalOpenFailureText(follower.FailedPath(), follower.Failure());
    return lines;
}

}  // namespace tarvimo
