#pragma once
// The advisory lock that says "a scheduler is ticking this schedule file". The window
// program and the headless scheduler both hold it while they tick, so no program is
// started twice by two schedulers reading the same file.
//
// The lock is a BSD flock on a companion file, the schedule file's name plus ".lock",
// never on the schedule file itself: a save replaces the schedule file by a rename, and a
// lock on the old file would then guard nothing. flock belongs to the open file
// description, so it is not lost when some other part of the process opens and closes
// the same file (as a POSIX record lock would be), it is released when the holder exits
// or crashes, and two objects in one process exclude each other like two processes do.
// The companion file stays behind after release; it holds nothing.
//
// Where the companion file cannot be made (a folder without write access) or opened (a
// directory of that name), what can be locked is: a directory of that name is locked as
// it is, and otherwise the schedule file itself, with an open-file-description record
// lock (it does not meet the flocks of loads and saves). A folder without write access
// takes no rename, so saves rewrite the schedule file in place and it stays the file the
// lock is on. When nothing can be locked, TryAcquire fails without HeldElsewhere.

#include <string>

namespace tarvimo {

class TSchedulerLock {
public:
    TSchedulerLock() = default;
    ~TSchedulerLock();
    TSchedulerLock(const TSchedulerLock&) = delete;
    TSchedulerLock& operator=(const TSchedulerLock&) = delete;

    // Takes the lock for this schedule file without waiting. False when another holder has
    // it (HeldElsewhere() then tells so) or when the lock file cannot be opened or created.
    // The path is resolved through symbolic links first, so every name of one file meets
    // the same lock. Calling it again while holding releases the old lock first.
    bool TryAcquire(const std::string& scheduleFilePath);
    void Release();

    bool Held() const { return fd_ >= 0; }
    // After a failed TryAcquire: true when the reason is another holder.
    bool HeldElsewhere() const { return heldElsewhere_; }
    // After a failed TryAcquire: what went wrong, as UTF-8 text for a message.
    const std::string& ErrorText() const { return error_; }
    // The companion file of the last TryAcquire.
    const std::string& LockFilePath() const { return lockPath_; }
    // What the lock is on: the companion file, or the schedule file when the companion
    // could not be had. Empty when nothing is held.
    const std::string& LockedPath() const { return lockedPath_; }

    // The companion file for a schedule file: its resolved path plus ".lock".
    static std::string LockFilePathFor(const std::string& scheduleFilePath);

private:
    bool LockScheduleFile(const std::string& scheduleFilePath);

    int fd_ = -1;
    bool heldElsewhere_ = false;
    std::string error_;
    std::string lockPath_;
    std::string lockedPath_;
};

}  // namespace tarvimo
