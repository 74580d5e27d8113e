#include "storage/ScheduleSession.h"

#include <algorithm>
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
    changingSince_.reset();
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
    if (!evenIfUnchanged && !ChangedOnDisk()) {
        unsettled_.reset();
        changingSince_.reset();
        return result;
    }
    // Not read before it has settled: a file being written is not read every second.
    const TFileVersion seen = TFileVersion::Stat(path_);
    if (seen.exists && !Settled(seen, now)) return Unsettled(now);
    result.report.takeDigest = true;
    TScheduleTable loaded;
    LoadDelimitedFile(loaded, fileName_, kScheduleDelimiter, &result.report);
    if (result.report.changedWhileRead) {
        // What it holds now is not known, only that it is new.
        unsettled_ = result.report.version;
        unsettledSince_ = now;
        return Unsettled(now);
    }
    // Changed between the look and the read (or just appeared): the version read waits.
    if (!result.report.version.Untouched(seen) && !Settled(result.report.version, now)) return Unsettled(now);
    changingSince_.reset();
    if (result.report.stop) {
        result.outcome = TReloadOutcome::Short;
        return result;
    }
    // The next version is waited for anew, also when this one is not taken (the window
    // asks first).
    unsettled_.reset();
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

bool TScheduleSession::Settled(const TFileVersion& seen, std::chrono::steady_clock::time_point now) {
    if (!unsettled_ || !unsettled_->Untouched(seen)) {
        unsettled_ = seen;
        // Its change time tells how long it has stood already: a file changed well before
        // the first look is not kept waiting.
        const auto stood = std::min<std::chrono::steady_clock::duration>(SinceChange(seen), settleTime_);
        unsettledSince_ = now - stood;
    }
    return now - unsettledSince_ >= settleTime_;
}

TReload TScheduleSession::Unsettled(std::chrono::steady_clock::time_point now) {
    if (!changingSince_) changingSince_ = now;
    TReload result;
    result.outcome = TReloadOutcome::Unsettled;
    result.keepsChanging =
        settleTime_.count() > 0 && now - *changingSince_ >= kKeepsChangingAfter * settleTime_;
    return result;
}

bool TScheduleSession::HoldSchedulerLock() {
    if (lock_.Held()) return lock_.Follow();
    // By the name as given: an installed copy's own folder is made for the lock file.
    return lock_.TryAcquire(fileName_);
}

}  // namespace tarvimo
