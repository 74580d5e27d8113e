#pragma once
// The journal's file: lines appended by several processes at once (the window and
// tarvimo-cli run on one schedule), kept to a bounded size by one rotation.

#include <sys/stat.h>

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tarvimo {

inline constexpr std::size_t kJournalSizeLimit = 1024 * 1024;

struct TProgramPlaces;

// How an AppendNow went: written, left for Append (nothing written), or failed.
enum class TAppendNow { Written, Deferred, Failed };

// "<schedule file's canonical path>.journal", beside the schedule file (CanonicalPath in
// storage/FileAccess.h: the name the lock and the recovery copy go by too).
std::string JournalPathBeside(const std::string& scheduleFilePath);
// Where the journal of a schedule lives: beside it for a portable copy, in the state
// folder ($XDG_STATE_HOME/tarvimo/) for an installed one, named after the schedule file.
std::string JournalPathIn(const TProgramPlaces& places, const std::string& scheduleFilePath);
// The same for this process's places.
std::string JournalPathFor(const std::string& scheduleFilePath);

class TJournalFile {
public:
    // `turns`, when given, is held around every locked write: objects of one process that
    // share it take turns there, never waiting for each other at the file's lock (which
    // AppendNow would give up on).
    explicit TJournalFile(std::string path, std::size_t sizeLimit = kJournalSizeLimit,
                          std::mutex* turns = nullptr);
    ~TJournalFile();
    TJournalFile(const TJournalFile&) = delete;
    TJournalFile& operator=(const TJournalFile&) = delete;

    // Appends one whole line in one write under an exclusive flock, so lines of different
    // writers never interleave; a line that would take the file past the limit first
    // renames it to "<path>.1" (replacing the older one). A write that fails half way is
    // cut back, so no torn line stays; a file that ends without a line end gets one before
    // the line. Only a regular file is written: anything else at the path (a FIFO, a
    // device, a directory) is refused at once with "<path>: not a regular file". Not
    // thread-safe; one writer thread per object. False with the reason in `error` when the
    // line could not be written. While another process holds the file's lock, Append waits
    // for it, asking `giveUp` every few milliseconds; once that answers true the line is
    // not written.
    bool Append(std::string_view line, std::string* error, const std::function<bool()>& giveUp = nullptr);

    // The same line, written now only where that costs one write: when the lock is free
    // (after this process's other writer's turn, or freed by another process within about
    // a millisecond) and no rotation is due. Deferred, with nothing
    // written, otherwise: then the line is Append's. Failed with the reason in `error`
    // when the file could not be opened or written.
    TAppendNow AppendNow(std::string_view line, std::string* error);

    const std::string& Path() const { return path_; }

private:
    static constexpr int kLockLooks = 20;

    bool OpenCurrent(std::string* error);
    // Under the lock, with the file `size` bytes long: writes the line, cuts back a half
    // written one and lets the lock go.
    bool WriteLocked(std::string_view line, off_t size, std::string* error);
    // Whether our descriptor is still the file at the path; its status in `ours`.
    bool HoldsCurrent(struct stat* ours) const;
    // With the lock held, before a line is written: whether the descriptor still is the
    // file of that name (else the lock is let go and it is closed: Moved), and whether the
    // line fits below the size limit (Full keeps the lock). Fits gives the size.
    enum class TLockedFile { Fits, Moved, Full };
    TLockedFile LookWhileLocked(std::size_t lineSize, off_t* size);
    void Close();

    std::string path_;
    std::size_t sizeLimit_;
    std::mutex* turns_;
    int fd_ = -1;
};

// Why a journal file could not be opened: the system's error number, or something else
// than a regular file at its path (a FIFO, a device, a directory).
struct TJournalOpenFailure {
    int error = 0;
    bool notRegular = false;
    explicit operator bool() const { return error != 0 || notRegular; }
};

// Opens a journal file only when it is a regular file, never waiting at a FIFO (the open
// does not block; the descriptor returned does). -1 with the reason in `failure` otherwise;
// a missing file is error ENOENT. `info`, when given, gets the open file's status.
int OpenJournalFile(const std::string& path, int flags, TJournalOpenFailure* failure,
                    struct stat* info = nullptr);

// The reason in the command line's words, "<path>: not a regular file" or the system's
// text; empty without a failure.
std::string JournalOpenFailureText(const std::string& path, const TJournalOpenFailure& failure);

// The whole lines of "<path>.1" and then "<path>", oldest first, as a journal follower's
// first read gives them; missing files give nothing.
// At most the last `maxBytes` of the pair are read. Only regular files are read (never
// waiting at a FIFO); when one of the two cannot be read, `error` (if given) says why.
std::vector<std::string> ReadJournalLines(const std::string& path,
                                          std::size_t maxBytes = 4 * kJournalSizeLimit,
                                          std::string* error = nullptr);

}  // namespace tarvimo
