#pragma once
// Follows a journal while the window and tarvimo-cli run append to it: the first read
// gives the lines of "<path>.1" and "<path>", oldest first, and every later read only the
// whole lines appended since, also across a rotation to "<path>.1". A line still being
// written waits for its line end. A journal removed, replaced by another file or cut back
// by hand gives no line again that a read gave before: only what the new file holds
// beyond those. Only regular files are read, without waiting: a FIFO or a directory of
// that name gives nothing and says why.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

#include "journal/JournalFile.h"

namespace tarvimo {

class TJournalFollower {
public:
    // Reads at most the last `maxBytes` of the pair at first, and of what was appended
    // since at any later read.
    explicit TJournalFollower(std::string path, std::size_t maxBytes = 4 * kJournalSizeLimit);

    std::vector<std::string> ReadNew();

    // A stat only: whether the file is another one, or has another size, than at the last
    // read (so ReadNew may find something).
    bool Changed() const;

    // Why the last read found a file it could not read, in the window's words; empty when
    // it could read (or there was no journal yet).
    const std::string& Problem() const { return problem_; }
    // The same reason as it was found, and the file it was found at.
    const TJournalOpenFailure& Failure() const { return failure_; }
    const std::string& FailedPath() const { return failedPath_; }
    const std::string& Path() const { return path_; }

private:
    // A file of the pair as it was read: which one, and how far its whole lines were taken.
    struct TReadFile {
        bool known = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t offset = 0;
        bool Is(const struct stat& info) const {
            return known && info.st_dev == device && info.st_ino == inode;
        }
    };
    // The lines a file gave, as hashes: enough to know a line again at little memory.
    using TLineSet = std::unordered_set<std::size_t>;

    void ReadFirst(std::vector<std::string>& lines);
    void ReadOlder(std::vector<std::string>& lines);
    bool SameAsRead(dev_t device, ino_t inode) const;
    int OpenRegular(const std::string& path, struct stat& info);
    // The whole lines from `from` on (at most `maxBytes` of them, 0: the follower's limit),
    // each remembered in `given`; with `unlistedOnly`, those a read gave before are left
    // out. Returns the offset behind the last line taken.
    off_t Take(int fd, off_t from, off_t size, std::vector<std::string>& lines, TLineSet& given,
               bool unlistedOnly, std::size_t maxBytes = 0);

    std::string path_;
    std::size_t maxBytes_;
    bool started_ = false;
    // The file read last, how far its whole lines were taken, and its size then.
    bool haveFile_ = false;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    off_t offset_ = 0;
    off_t sizeSeen_ = 0;
    // The "<path>.1" read last, and the lines each of the two files gave.
    TReadFile older_;
    TLineSet givenCurrent_;
    TLineSet givenOlder_;
    std::string problem_;
    TJournalOpenFailure failure_;
    std::string failedPath_;
};

}  // namespace tarvimo
