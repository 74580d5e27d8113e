#include "journal/JournalFollower.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string_view>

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

off_t TJournalFollower::Take(int fd, off_t from, off_t size, std::vector<std::string>& lines, TLineSet& given,
                             bool unlistedOnly, std::size_t maxBytes) {
    std::vector<std::string> taken;
    const off_t end = TakeLines(fd, from, size, maxBytes == 0 ? maxBytes_ : maxBytes, taken);
    for (std::string& line : taken) {
        const std::size_t hash = std::hash<std::string_view>{}(line);
        const bool listed = givenCurrent_.count(hash) != 0 || givenOlder_.count(hash) != 0;
        given.insert(hash);
        if (!unlistedOnly || !listed) lines.push_back(std::move(line));
    }
    return end;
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
    struct stat olderInfo {};
    const TFd older(OpenRegular(path_ + ".1", olderInfo));
    if (older.Get() >= 0) {
        // Known from here on, also when there is no room for its lines: they are older
        // than what is shown, and no later read gives them.
        older_ = {true, olderInfo.st_dev, olderInfo.st_ino, olderInfo.st_size};
        if (static_cast<std::size_t>(currentSize) < maxBytes_) {
            const std::size_t room = maxBytes_ - static_cast<std::size_t>(currentSize);
            older_.offset = Take(older.Get(), 0, olderInfo.st_size, lines, givenOlder_, false, room);
        }
    }
    if (current.Get() < 0) return;
    haveFile_ = true;
    device_ = info.st_dev;
    inode_ = info.st_ino;
    sizeSeen_ = currentSize;
    offset_ = Take(current.Get(), 0, currentSize, lines, givenCurrent_, false);
}

// After the name got another file (or none): what "<path>.1" holds that was not read yet.
// Our file rotated there has its rest come; a file never seen there (the journal rotated
// more than once, or a file put there by hand) comes whole, without the lines given before.
void TJournalFollower::ReadOlder(std::vector<std::string>& lines) {
    struct stat info {};
    const TFd older(OpenRegular(path_ + ".1", info));
    if (older.Get() < 0) return;
    if (haveFile_ && SameAsRead(info.st_dev, info.st_ino)) {
        const off_t end =
            Take(older.Get(), std::min(offset_, info.st_size), info.st_size, lines, givenCurrent_, false);
        older_ = {true, info.st_dev, info.st_ino, end};
        givenOlder_ = std::move(givenCurrent_);
        givenCurrent_.clear();
        return;
    }
    if (older_.Is(info)) {
        if (info.st_size > older_.offset)
            older_.offset = Take(older.Get(), older_.offset, info.st_size, lines, givenOlder_, false);
        return;
    }
    TLineSet given;
    const off_t end = Take(older.Get(), 0, info.st_size, lines, given, true);
    older_ = {true, info.st_dev, info.st_ino, end};
    givenOlder_ = std::move(given);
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
        // Cut back (by hand; writers only ever append): what stands now is read again,
        // without the lines given before.
        const bool cutBack = info.st_size < offset_;
        sizeSeen_ = info.st_size;
        offset_ = Take(current.Get(), cutBack ? 0 : offset_, info.st_size, lines, givenCurrent_, cutBack);
        return lines;
    }
    // Another file has the name now, or none: ours was rotated to "<path>.1", or removed
    // or replaced by hand. What ".1" holds beyond what was read comes first.
    ReadOlder(lines);
    if (current.Get() < 0) {
        // The lines given stay known: the file may come back.
        haveFile_ = false;
        offset_ = 0;
        sizeSeen_ = 0;
        return lines;
    }
    haveFile_ = true;
    device_ = info.st_dev;
    inode_ = info.st_ino;
    sizeSeen_ = info.st_size;
    // Lines of a file removed or replaced stay known until the next rotation.
    offset_ = Take(current.Get(), 0, info.st_size, lines, givenCurrent_, true);
    return lines;
}

}  // namespace tarvimo
