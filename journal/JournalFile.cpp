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

#include "storage/FileAccess.h"
#include "storage/ProgramPlaces.h"

namespace tarvimo {

namespace {

std::string SystemError(const char* what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

std::string NotRegular(const std::string& path) {
    return path + ": not a regular file";
}

// Opens only a regular file. The open itself must not wait: a FIFO would hold it until
// someone opens the other end, for ever when nobody does. -1 with the reason in `error`.
int OpenRegularFile(const std::string& path, int flags, std::string* error) {
    const int fd = open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int failure = errno;
        struct stat st {};
        // A FIFO without a reader (ENXIO), a directory (EISDIR): one message for all of them.
        *error = stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) ? NotRegular(path)
                                                                      : SystemError(path.c_str(), failure);
        errno = failure;
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        *error = NotRegular(path);
        errno = EINVAL;
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// The whole file from `from` on. A missing file is empty; anything else that cannot be
// read sets `error`.
std::string ReadFrom(const std::string& path, off_t from, std::string* error) {
    std::string text;
    std::string reason;
    const int fd = OpenRegularFile(path, O_RDONLY, &reason);
    if (fd < 0) {
        if (errno != ENOENT && error->empty()) *error = reason;
        return text;
    }
    if (from > 0 && lseek(fd, from, SEEK_SET) < 0) from = 0;
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    close(fd);
    return text;
}

off_t FileSize(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : 0;
}

// Whether the file's last byte is a line end (an empty file, or one whose end cannot be
// read, counts as ended).
bool EndsWithLineEnd(int fd, off_t size) {
    char last = '\n';
    return size <= 0 || pread(fd, &last, 1, size - 1) != 1 || last == '\n';
}

}  // namespace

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

TJournalFile::TJournalFile(std::string path, std::size_t sizeLimit)
    : path_(std::move(path)), sizeLimit_(sizeLimit) {}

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

bool TJournalFile::Append(std::string_view line, std::string* error, const std::function<bool()>& giveUp) {
    // Another writer may rotate between our open and our lock, and while we poll for the
    // lock it may do so again: each round means it filled a whole file meanwhile, so a
    // generous number of rounds is only ever used up by a file that never holds still.
    for (int attempt = 0; attempt < 64; ++attempt) {
        if (fd_ < 0 && !OpenCurrent(error)) return false;
        // A blocking flock could not be called off: a file some other process keeps locked
        // would hold the writer, and whoever waits for it, for good.
        while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR) continue;
            if (errno != EWOULDBLOCK) {
                *error = SystemError("flock", errno);
                return false;
            }
            if (giveUp && giveUp()) {
                *error = path_ + ": locked by another process";
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        struct stat ours {};
        struct stat named {};
        const bool same = fstat(fd_, &ours) == 0 && stat(path_.c_str(), &named) == 0 &&
                          ours.st_dev == named.st_dev && ours.st_ino == named.st_ino;
        if (!same) {
            // Rotated (or removed) by someone else: write to the file that has the name now.
            flock(fd_, LOCK_UN);
            Close();
            continue;
        }
        if (ours.st_size > 0 && static_cast<std::size_t>(ours.st_size) + line.size() > sizeLimit_) {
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
        // A line left without its end (a writer killed half way, bytes of someone else)
        // would swallow ours: it is ended first, in the same write.
        std::string ended;
        if (!EndsWithLineEnd(fd_, ours.st_size)) {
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
            if (ftruncate(fd_, ours.st_size) != 0) {
            }
        }
        flock(fd_, LOCK_UN);
        if (failure != 0) {
            *error = SystemError(path_.c_str(), failure);
            return false;
        }
        return true;
    }
    *error = path_ + ": changes faster than it can be written";
    return false;
}

std::vector<std::string> ReadJournalLines(const std::string& path, std::size_t maxBytes, std::string* error) {
    std::string ignored;
    if (!error) error = &ignored;
    error->clear();
    const std::string older = path + ".1";
    const off_t currentSize = FileSize(path);
    std::string text;
    if (static_cast<std::size_t>(currentSize) < maxBytes) {
        const off_t olderSize = FileSize(older);
        const off_t room = static_cast<off_t>(maxBytes) - currentSize;
        text = ReadFrom(older, olderSize > room ? olderSize - room : 0, error);
        if (olderSize > room)
            text.erase(0, text.find('\n') == std::string::npos ? text.size() : text.find('\n') + 1);
    }
    const std::size_t start = text.size();
    text += ReadFrom(
        path, currentSize > static_cast<off_t>(maxBytes) ? currentSize - static_cast<off_t>(maxBytes) : 0,
        error);
    if (currentSize > static_cast<off_t>(maxBytes)) {
        const std::size_t nl = text.find('\n', start);
        text.erase(start, nl == std::string::npos ? std::string::npos : nl + 1 - start);
    }

    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t nl = text.find('\n', from);
        if (nl == std::string::npos) break;  // a line still being written
        lines.emplace_back(text, from, nl - from);
        from = nl + 1;
    }
    return lines;
}

}  // namespace tarvimo
