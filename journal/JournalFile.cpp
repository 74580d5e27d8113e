#include "journal/JournalFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "storage/FileAccess.h"
#include "storage/ProgramPlaces.h"

namespace tarvimo {

namespace {

std::string SystemError(const char* what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

// The whole file from `from` on.
std::string ReadFrom(const std::string& path, off_t from) {
    std::string text;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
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
    return stat(path.c_str(), &st) == 0 ? st.st_size : 0;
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
    const auto openJournal = [this] {
        return open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
    };
    fd_ = openJournal();
    // An installed copy's state folder appears with its first use.
    if (fd_ < 0 && errno == ENOENT && PrepareOwnFolderFor(path_)) fd_ = openJournal();
    if (fd_ < 0) {
        *error = SystemError(path_.c_str(), errno);
        return false;
    }
    return true;
}

bool TJournalFile::Append(std::string_view line, std::string* error) {
    // A few rounds: another writer may rotate between our open and our lock.
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (fd_ < 0 && !OpenCurrent(error)) return false;
        while (flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                *error = SystemError("flock", errno);
                return false;
            }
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
        std::size_t written = 0;
        int failure = 0;
        while (written < line.size()) {
            const ssize_t n = write(fd_, line.data() + written, line.size() - written);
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

std::vector<std::string> ReadJournalLines(const std::string& path, std::size_t maxBytes) {
    const std::string older = path + ".1";
    const off_t currentSize = FileSize(path);
    std::string text;
    if (static_cast<std::size_t>(currentSize) < maxBytes) {
        const off_t olderSize = FileSize(older);
        const off_t room = static_cast<off_t>(maxBytes) - currentSize;
        text = ReadFrom(older, olderSize > room ? olderSize - room : 0);
        if (olderSize > room)
            text.erase(0, text.find('\n') == std::string::npos ? text.size() : text.find('\n') + 1);
    }
    const std::size_t start = text.size();
    text += ReadFrom(
        path, currentSize > static_cast<off_t>(maxBytes) ? currentSize - static_cast<off_t>(maxBytes) : 0);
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
