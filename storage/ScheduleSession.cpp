#include "storage/ScheduleSession.h"

#include <utility>

#include "storage/FileAccess.h"

namespace tarvimo {

TScheduleSession::TScheduleSession(std::string fileName)
    : fileName_(std::move(fileName)), path_(CanonicalPath(fileName_)) {}

std::string TScheduleSession::RecoveryCopyPath() const {
    return tarvimo::RecoveryCopyPath(path_);
}

std::string TScheduleSession::LockFilePath() const {
    return TSchedulerLock::LockFilePathFor(path_);
}

TRecovery TScheduleSession::RecoverInterruptedSave() {
    return tarvimo::RecoverInterruptedSave(path_);
}

// Loads and saves name the file as the user did: their messages show that name.
TLoadReport TScheduleSession::Load(TScheduleTable& table) {
    TLoadReport report;
    // The digest lets a save tell an in-place rewrite within one tick of the file
    // system's clock from the version read.
    report.takeDigest = true;
    TScheduleTable loaded;
    LoadDelimitedFile(loaded, fileName_, kScheduleDelimiter, &report);
    table.ReplaceAll(std::move(loaded));
    table.SetModified(false);
    version_ = report.version;
    stop_ = report.stop;
    readAgain_ = false;
    unsettled_.reset();
    if (lock_.Held()) lock_.Follow();
    return report;
}

TSaved TScheduleSession::Save(const TScheduleTable& table, TSaveCheck check) {
    TFileVersion written;
    TSaved saved;
    TReplaceOptions options;
    options.written = &written;
    options.backupWritten = &saved.backup;
    // The table lacks the rest of the file: its bytes stay in the backup.
    options.keepBackup = stop_.has_value() || check == TSaveCheck::KeepOldAsBackup;
    if (check != TSaveCheck::None) options.expected = &version_;
    try {
        SaveDelimitedFile(table, fileName_, kScheduleDelimiter, options);
    } catch (const TFileChanged&) {
        if (check != TSaveCheck::KeepOtherAsBackup && check != TSaveCheck::KeepOldAsBackup) {
            // Changed under the same stamp, perhaps: the next Reload reads it all the same.
            readAgain_ = true;
            throw;
        }
        // Whatever is on disk by now is the other version: it goes to the backup first.
        options.expected = nullptr;
        options.keepBackup = true;
        SaveDelimitedFile(table, fileName_, kScheduleDelimiter, options);
        // A file removed meanwhile leaves nothing to keep.
        saved.keptOther = !saved.backup.empty();
    }
    version_ = written;
    stop_.reset();
    readAgain_ = false;
    unsettled_.reset();
    if (lock_.Held()) lock_.Follow();
    return saved;
}

bool TScheduleSession::ChangedOnDisk() const {
    return readAgain_ || !TFileVersion::Stat(path_).SameStamp(version_);
}

TReload TScheduleSession::Reload(TScheduleTable& table, std::chrono::steady_clock::time_point now,
                                 bool evenIfUnchanged) {
    TReload read = ReadChanged(table, now, evenIfUnchanged);
    if (read.outcome == TReloadOutcome::Taken) Take(read);
    return read;
}

TReload TScheduleSession::ReadChanged(TScheduleTable& table, std::chrono::steady_clock::time_point now,
                                      bool evenIfUnchanged) {
    TReload result;
    if (!evenIfUnchanged && !ChangedOnDisk()) return result;
    result.report.takeDigest = true;
    TScheduleTable loaded;
    LoadDelimitedFile(loaded, fileName_, kScheduleDelimiter, &result.report);
    if (result.report.stop) {
        result.outcome = TReloadOutcome::Short;
        return result;
    }
    if (!Settled(result.report, now)) {
        result.outcome = TReloadOutcome::Unsettled;
        return result;
    }
    table.ReplaceAll(std::move(loaded));
    table.SetModified(false);
    result.outcome = TReloadOutcome::Taken;
    return result;
}

void TScheduleSession::Take(const TReload& read) {
    if (read.outcome != TReloadOutcome::Taken) return;
    version_ = read.report.version;
    stop_.reset();
    readAgain_ = false;
    if (lock_.Held()) lock_.Follow();
}

bool TScheduleSession::Settled(const TLoadReport& report, std::chrono::steady_clock::time_point now) {
    if (report.changedWhileRead) {
        unsettled_.reset();
        return false;
    }
    // An empty file is as likely one truncated by a writer about to fill it.
    if (report.endsWithLineEnd && report.version.size > 0) {
        unsettled_.reset();
        return true;
    }
    if (!unsettled_ || !(*unsettled_ == report.version)) {
        unsettled_ = report.version;
        unsettledSince_ = now;
        return false;
    }
    return now - unsettledSince_ >= kSettleTime;
}

bool TScheduleSession::HoldSchedulerLock() {
    if (lock_.Held()) return lock_.Follow();
    // By the name as given: an installed copy's own folder is made for the lock file.
    return lock_.TryAcquire(fileName_);
}

}  // namespace tarvimo
