#include "journal/JournalFollower.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/Cp1252.h"
#include "storage/FileAccess.h"
#include "storage/FileText.h"

namespace tarvimo {

namespace {

// The whole lines between `from` and the file's end (at most `maxBytes` of them, the
// newest); returns the offset behind the last line end taken.
off_t TakeLines(int fd, off_t from, off_t size, std::size_t maxBytes, std::vector<std::string>& lines) {
    bool partialFirst = false;
    if (size - from > static_cast<off_t>(maxBytes)) {
        from = size - static_cast<off_t>(maxBytes);
        partialFirst = true;  // cut into a line: it starts after the next line end
    }
    if (from > 0 && !partialFirst) {
        // Started on a line end of our own, unless the file was cut back and refilled.
        char before = '\n';
        partialFirst = ::pread(fd, &before, 1, from - 1) == 1 && before != '\n';
    }
    if (::lseek(fd, from, SEEK_SET) < 0) return from;
    std::string text;
    if (!ReadAll(fd, text, size - from)) return from;
    std::size_t start = 0;
    if (partialFirst) {
        const std::size_t nl = text.find('\n');
        if (nl == std::string::npos) return from;
        start = nl + 1;
    }
    std::size_t end = start;
    while (end < text.size()) {
        const std::size_t nl = text.find('\n', end);
        if (nl == std::string::npos) break;
        lines.emplace_back(text, end, nl - end);
        end = nl + 1;
    }
    return from + static_cast<off_t>(end);
}

}  // namespace

TJournalFollower::TJournalFollower(std::string path, std::size_t maxBytes)
    : path_(std::move(path)), maxBytes_(maxBytes) {}

// The first file of a read that cannot be read is the one reported; a missing file is
// no journal yet, not a problem.
int TJournalFollower::OpenRegular(const std::string& path, struct stat& info) {
    TJournalOpenFailure failure;
    const int fd = OpenJournalFile(path, O_RDONLY, &failure, &info);
    if (fd >= 0 || failure.error == ENOENT || failure_) return fd;
    failure_ = failure;
    failedPath_ = path;
    const std::string reason =
        failure.notRegular ? Cp1252ToUtf8("keine gew\xF6hnliche Datei") : SystemErrorText(failure.error);
    problem_ = ValidUtf8(path) + ": " + reason;
    return fd;
}

bool TJournalFollower::SameAsRead(dev_t device, ino_t inode) const {
    return haveFile_ && device == device_ && inode == inode_;
}

bool TJournalFollower::Changed() const {
    struct stat info {};
    if (::stat(path_.c_str(), &info) != 0) return haveFile_;
    return !SameAsRead(info.st_dev, info.st_ino) || info.st_size != sizeSeen_;
}

void TJournalFollower::ReadFirst(std::vector<std::string>& lines) {
    struct stat info {};
    TFd current(OpenRegular(path_, info));
    const off_t currentSize = current.Get() >= 0 ? info.st_size : 0;
    if (static_cast<std::size_t>(currentSize) < maxBytes_) {
        struct stat olderInfo {};
        const TFd older(OpenRegular(path_ + ".1", olderInfo));
        if (older.Get() >= 0) {
            const std::size_t room = maxBytes_ - static_cast<std::size_t>(currentSize);
            TakeLines(older.Get(), 0, olderInfo.st_size, room, lines);
        }
    }
    if (current.Get() < 0) return;
    haveFile_ = true;
    device_ = info.st_dev;
    inode_ = info.st_ino;
    sizeSeen_ = currentSize;
    offset_ = TakeLines(current.Get(), 0, currentSize, maxBytes_, lines);
}

std::vector<std::string> TJournalFollower::ReadNew() {
    std::vector<std::string> lines;
    problem_.clear();
    failure_ = {};
    failedPath_.clear();
    if (!started_) {
        started_ = true;
        ReadFirst(lines);
        return lines;
    }
    struct stat info {};
    TFd current(OpenRegular(path_, info));
    if (current.Get() >= 0 && SameAsRead(info.st_dev, info.st_ino)) {
        // Cut back (by hand; writers only ever append): what stands now is read again.
        if (info.st_size < offset_) offset_ = 0;
        sizeSeen_ = info.st_size;
        offset_ = TakeLines(current.Get(), offset_, info.st_size, maxBytes_, lines);
        return lines;
    }
    // Another file has the name now: ours was rotated to "<path>.1" (or removed). The
    // rest of ours comes first; when it went further than ".1", all of ".1" does.
    if (haveFile_) {
        struct stat olderInfo {};
        const TFd older(OpenRegular(path_ + ".1", olderInfo));
        if (older.Get() >= 0) {
            const off_t from = SameAsRead(olderInfo.st_dev, olderInfo.st_ino) ? offset_ : 0;
            TakeLines(older.Get(), std::min(from, olderInfo.st_size), olderInfo.st_size, maxBytes_, lines);
        }
    }
    haveFile_ = current.Get() >= 0;
    offset_ = 0;
    sizeSeen_ = 0;
    if (!haveFile_) return lines;
    device_ = info.st_dev;
    inode_ = info.st_ino;
    sizeSeen_ = info.st_size;
    offset_ = TakeLines(current.Get(), 0, info.st_size, maxBytes_, lines);
    return lines;
}

}  // namespace tarvimo
