/*
 * Puts into words what happened to a schedule file when it was saved or read: ShowSaveNote() shows
 * its note in the status bar, ReadStopMessage() returns its text to the caller.
 */
#include "ui/FileNotes.h"

#include <QStatusBar>
#include <cstdio>

#include "storage/BackupNames.h"
#include "storage/FileText.h"
#include "storage/ScheduleSession.h"

// For display only: the text may differ from the path's bytes, so it is not for opening the file.
QString PathText(const std::string& path) {
    return QString::fromStdString(tarvimo::ValidUtf8(path));
}

void ShowSaveNote(QStatusBar& statusBar, const std::string& fileName, bool unattended,
                  const tarvimo::TSaved& saved) {
    // The first case that fits wins: an unattended save is reported even without a backup, and a
    // kept foreign version comes before the plain backup note. An ordinary save with no backup
    // leaves the status bar as it is.
    const QString backup = PathText(saved.backup);
    if (unattended) {
        const QString note =
            saved.backup.empty()
                ? QStringLiteral("Zeitplan \"%1\" beim Ende der Sitzung ohne R\u00fcckfrage gespeichert")
                      .arg(PathText(fileName))
                : QStringLiteral(
                      "Zeitplan \"%1\" beim Ende der Sitzung ohne R\u00fcckfrage gespeichert; die Datei, wie "
                      "sie vorher war, bleibt als \"%2\" erhalten")
                      .arg(PathText(fileName), backup);
        // Also on stderr, where the note outlasts the status bar's kFileNoticeMs.
        std::fprintf(stderr, "Tarvimo: %s\n", note.toLocal8Bit().constData());
        statusBar.showMessage(note, kFileNoticeMs);
    } else if (saved.keptOther) {
        statusBar.showMessage(
            QStringLiteral("Die au\u00dferhalb ge\u00e4nderte Fassung bleibt als \"%1\" erhalten")
                .arg(backup),
            kFileNoticeMs);
    } else if (!saved.backup.empty()) {
        statusBar.showMessage(QStringLiteral("Die alte Datei bleibt als \"%1\" erhalten").arg(backup),
                              kFileNoticeMs);
    }
}

QString ReadStopMessage(const tarvimo::TScheduleSession& session) {
    const std::optional<tarvimo::TReadStop>& stop = session.ReadStop();
    // An empty text means that the file was read without a stop.
    if (!stop) return {};
    return QStringLiteral(
               "Die Datei \"%1\" konnte nicht vollst\u00e4ndig gelesen werden: ab Zeile %2 (Nullbyte an Byte "
               "%3) fehlt der Rest. Beim ersten Speichern bleibt die alte Datei als \"%4\" erhalten.")
        .arg(PathText(session.FileName()))
        .arg(stop->row)
        .arg(stop->offset)
        .arg(PathText(tarvimo::NextBackupPath(session.Path())));
}
