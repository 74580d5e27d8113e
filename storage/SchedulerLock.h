#pragma once
// The advisory lock that says "a scheduler is ticking this schedule file". The window
// program and the headless scheduler both hold it while they tick, so no program is
// started twice by two schedulers reading the same file.
//
// The lock is a BSD flock on a companion file, the schedule file's canonical name plus
// ".lock" (CanonicalPath in FileAccess.h): every name of the file through symbolic links
// meets it, and it works before the file exists. It is not on the schedule file itself
// because a save replaces that file by a rename, and a lock on the old file would then
// guard nothing. flock belongs to the open file description, so it is not lost when some
// other part of the process opens and closes the same file (as a POSIX record lock would
// be), it is released when the holder exits or crashes, and two objects in one process
// exclude each other like two processes do. The companion file stays behind after
// release; it holds nothing.
//
// A hard link gives the file a second name in another folder, with a companion of its
// own. So the file itself is locked too, while it exists and may be written: an
// open-file-description record lock (it does not meet the flocks of loads and saves) on
// the file the name leads to. A save by rename makes a new file: Follow moves that lock
// to it. Saves never rename a file with more than one link (FileReplace.h), so the file
// of two names stays the one that is locked.
//
// Where the companion file cannot be made (a folder without write access) or opened (a
// directory of that name), what can be locked is: a directory of that name is locked as
// it is, and otherwise the schedule file itself alone. A folder without write access
// takes no rename, so saves rewrite the schedule file in place and it stays the file the
// lock is on. When nothing can be locked, TryAcquire fails without HeldElsewhere.

#include <sys/types.h>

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
    // Calling it again while holding releases the old lock first.
    bool TryAcquire(const std::string& scheduleFilePath);
    // While held: when the name now leads to another file than the one locked (a save by
    // rename, or a file that did not exist yet), the lock moves to it. False, with the
    // whole lock released, when another scheduler holds that file: then HeldElsewhere().
    bool Follow();
    void Release();

    bool Held() const { return fd_ >= 0; }
    // After a failed TryAcquire: true when the reason is another holder.
    bool HeldElsewhere() const { return heldElsewhere_; }
    // Then: what the other holder has locked, the companion file or the schedule file.
    const std::string& HeldElsewherePath() const { return heldElsewherePath_; }
    // After a failed TryAcquire: what went wrong, as UTF-8 text for a message.
    const std::string& ErrorText() const { return error_; }
    // The companion file of the last TryAcquire.
    const std::string& LockFilePath() const { return lockPath_; }
    // What the lock is on: the companion file, or the schedule file when the companion
    // could not be had. Empty when nothing is held.
    const std::string& LockedPath() const { return lockedPath_; }

    // The companion file for a schedule file: its canonical path plus ".lock".
    static std::string LockFilePathFor(const std::string& scheduleFilePath);

private:
    enum class TFileLock { Locked, Absent, HeldElsewhere, Failed };
    // The record lock on the file `schedulePath_` leads to now, into `fd`.
    TFileLock LockScheduleFile(int& fd, dev_t& device, ino_t& inode);
    bool LockScheduleFileAlone();

    int fd_ = -1;
    int fileFd_ = -1;  // the record lock on the schedule file beside the companion's
    dev_t fileDevice_ = 0;
    ino_t fileInode_ = 0;
    bool heldElsewhere_ = false;
    std::string heldElsewherePath_;
    std::string error_;
    std::string schedulePath_;
    std::string lockPath_;
    std::string lockedPath_;
};

}  // namespace tarvimo
