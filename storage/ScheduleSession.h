#pragma once
// One schedule file as a program works on it, from the first read to the last save: the
// window and every command of tarvimo-cli go through it, and nothing else opens the file.
//
// It knows the file by one canonical name (CanonicalPath in FileAccess.h), which the
// scheduler lock, the launch journal, the recovery copy of a save in place and the
// version check all go by. It remembers what the last read could not read (a NUL byte
// ends the text) and which version of the file the table in hand came from:
// - open: RecoverInterruptedSave puts back the old bytes of a save in place that was
//   killed half way, then Load reads the file;
// - save: after a short read the first save keeps the old file as a backup ("<name>.bak",
//   or the next free backup name, BackupNames.h) and does not save without it; with the
//   version check it writes only over the version read (or last written), and never over
//   a file someone changed meanwhile; the file is replaced safely (FileReplace.h);
// - follow: ChangedOnDisk is one stat; Reload reads a changed file and takes it only
//   once it has settled (stood unchanged for the settle time) and reads whole. The
//   window's follower and the scheduler of tarvimo-cli run both read again through it,
//   so neither takes a file another program is still writing, nor saves over it.
//
// Not thread-safe: one thread at a time.

#include <chrono>
#include <optional>
#include <string>

#include "core/ScheduleTable.h"
#include "storage/FileVersion.h"
#include "storage/SaveRecovery.h"
#include "storage/ScheduleFile.h"
#include "storage/SchedulerLock.h"

namespace tarvimo {

// How a save treats a file that is no longer the version the session read or wrote.
enum class TSaveCheck {
    // Nothing is written over it: TFileChanged is thrown, and the next Reload reads it.
    VersionRead,
    // It is replaced all the same: the user asked for this table to be the file.
    None,
    // It is replaced, but its bytes are first kept whole as a backup beside it (under a
    // name no earlier backup has, BackupNames.h): the user chose their own table over a
    // version someone else wrote meanwhile, which must not vanish without a trace.
    // Nothing is written when the backup cannot be made.
    KeepOtherAsBackup,
    // The same, and the file's bytes are kept as a backup also when they are the version
    // in hand: for a save nobody could confirm (a session ending without questions), which
    // then loses nothing, whichever table the user wanted.
    KeepOldAsBackup,
};

// What a save kept besides writing the table.
struct TSaved {
    // The backup written, "" when none.
    std::string backup;
    // The backup holds a version someone else wrote after the version in hand.
    bool keptOther = false;
};

enum class TReloadOutcome {
    Unchanged,  // still the version in hand: nothing was read
    Taken,      // the table now holds the file
    Unsettled,  // changed within the settle time, perhaps still being written: not taken yet
    Short,      // it cannot be read whole (see the report's stop): not taken
};

struct TReload {
    TReloadOutcome outcome = TReloadOutcome::Unchanged;
    TLoadReport report;  // of the read, when there was one
    // Unsettled, and it has not stood still for kKeepsChangingAfter settle times on end:
    // worth telling the user why their file is not taken.
    bool keepsChanging = false;
};

class TScheduleSession {
public:
    // Another program may write the file piece by piece, with pauses, whole lines or not:
    // a version not written by this session is taken only once it has stood unchanged
    // (the same inode, size, modification and change time) this long. Its change time
    // counts: a file last changed longer ago than that is taken at the first look.
    static constexpr std::chrono::seconds kSettleTime{2};
    static constexpr int kKeepsChangingAfter = 3;

    explicit TScheduleSession(std::string fileName);
    TScheduleSession(const TScheduleSession&) = delete;
    TScheduleSession& operator=(const TScheduleSession&) = delete;

    // The name as given, for messages.
    const std::string& FileName() const { return fileName_; }
    // The canonical name.
    const std::string& Path() const { return path_; }
    std::string RecoveryCopyPath() const;
    std::string LockFilePath() const;

    // Puts back the old bytes of an interrupted save in place (SaveRecovery.h). Throws
    // TFileError when the copy is there but cannot be put back.
    TRecovery RecoverInterruptedSave();

    // Reads the file into `table`, also when it stops short, and remembers the read. The
    // table is replaced only by a read that succeeded (Modified cleared); otherwise
    // TFileError is thrown, and the table and what the session knows stay as they were.
    TLoadReport Load(TScheduleTable& table);
    // Where the last read that was taken stopped short; nothing after a save.
    const std::optional<TReadStop>& ReadStop() const { return stop_; }
    // The version the table in hand came from: the last read taken or the last save.
    const TFileVersion& Version() const { return version_; }

    // Writes the table over the file (see TSaveCheck). Throws TFileChanged, or TFileError
    // with the file as it was; Modified is the caller's.
    TSaved Save(const TScheduleTable& table, TSaveCheck check = TSaveCheck::VersionRead);

    // True when the file on disk is not the version in hand (inode, size, modification
    // time), or a save found it changed under the same stamp.
    bool ChangedOnDisk() const;
    // Reads the file when it changed (always when `evenIfUnchanged`) and has settled, and
    // takes it into `table` only when it reads whole. Throws TFileError when it cannot be
    // read; the table stays. `now` measures the settle time: call it again later.
    TReload Reload(TScheduleTable& table, std::chrono::steady_clock::time_point now,
                   bool evenIfUnchanged = false);
    // Reload in two steps, for a caller that decides on the version read first: the same
    // read into `table` (Taken: it holds the file), but the session goes on from the
    // version in hand until Take is given the read.
    TReload ReadChanged(TScheduleTable& table, std::chrono::steady_clock::time_point now,
                        bool evenIfUnchanged = false);
    void Take(const TReload& read);

    // kSettleTime unless set (tests set a shorter one; zero takes every version at once).
    std::chrono::milliseconds SettleTime() const { return settleTime_; }
    void SetSettleTime(std::chrono::milliseconds settle) { settleTime_ = settle; }

    // The scheduler lock of this file: taken when free, and while held moved along to the
    // file a save by rename made. False when it is not held; the lock tells why.
    bool HoldSchedulerLock();
    const TSchedulerLock& SchedulerLock() const { return lock_; }
    void ReleaseSchedulerLock() { lock_.Release(); }

private:
    // The settle rule: true once `seen` has stood unchanged for the settle time.
    bool Settled(const TFileVersion& seen, std::chrono::steady_clock::time_point now);
    TReload Unsettled(std::chrono::steady_clock::time_point now);

    const std::string fileName_;
    const std::string path_;
    std::optional<TReadStop> stop_;
    TFileVersion version_;
    bool readAgain_ = false;
    // The outside version waited for, and since when it has stood unchanged.
    std::optional<TFileVersion> unsettled_;
    std::chrono::steady_clock::time_point unsettledSince_{};
    // Since when no version has settled.
    std::optional<std::chrono::steady_clock::time_point> changingSince_;
    std::chrono::milliseconds settleTime_ = kSettleTime;
    TSchedulerLock lock_;
};

}  // namespace tarvimo
