/*
 * Carries the trouble of a short read over to the next save. ReadEnded keeps where the read
 * stopped, ReadStopMessage puts it into words, and Save turns it into a request for a backup.
 * RecoverAtStart touches none of that state and has to run before the file is read.
 */
#include "ui/ScheduleFileGuard.h"

#include "storage/FileText.h"
#include "storage/SaveRecovery.h"

namespace {

QString Path(const std::string& path) {
    return QString::fromStdString(tarvimo::ValidUtf8(path));
}

}  // namespace

QString TScheduleFileGuard::RecoverAtStart() {
    try {
        const tarvimo::TRecovery recovery = tarvimo::RecoverInterruptedSave(fileName_);
        if (recovery.outcome == tarvimo::TRecovery::Restored)
            return QStringLiteral(
                       "Unterbrochenes Speichern r\u00fcckg\u00e4ngig gemacht: \"%1\" wiederhergestellt")
                .arg(Path(fileName_));
    } catch (const tarvimo::TFileError& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

void TScheduleFileGuard::ReadEnded(const tarvimo::TLoadReport& report) {
    // A whole read leaves an earlier stop in place; a finished save clears it.
    if (report.stop) stop_ = report.stop;
}

QString TScheduleFileGuard::ReadStopMessage() const {
    if (!stop_) return {};
    return QStringLiteral(
               "Die Datei \"%1\" konnte nicht vollst\u00e4ndig gelesen werden: ab Zeile %2 (Nullbyte an Byte "
               "%3) "
               "fehlt der Rest. Beim ersten Speichern bleibt die alte Datei als \"%4\" erhalten.")
        .arg(Path(fileName_))
        .arg(stop_->row)
        .arg(stop_->offset)
        .arg(Path(fileName_ + std::string(tarvimo::kBackupSuffix)));
}

void TScheduleFileGuard::Save(const tarvimo::TScheduleTable& table) {
    tarvimo::TReplaceOptions options;
    options.keepBackup = stop_.has_value();
    tarvimo::SaveDelimitedFile(table, fileName_, tarvimo::kScheduleDelimiter, options);
    // A throw above skips this line, so after a failed save the backup is still due.
    stop_.reset();
}
