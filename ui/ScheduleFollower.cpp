#include "ui/ScheduleFollower.h"

#include <QApplication>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QStatusBar>
#include <QTimer>
#include <QWidget>
#include <chrono>

#include "core/Clock.h"
#include "core/NextRunMoves.h"
#include "storage/BackupNames.h"
#include "storage/FileError.h"
#include "storage/FileText.h"
#include "ui/MessageBoxes.h"
#include "ui/RunHandler.h"
#include "ui/grid/SortGrid.h"

namespace {

// How long a note about the file stays in the status bar.
constexpr int kNoteMs = 30000;

QString FileText(const std::string& path) {
    return QString::fromStdString(tarvimo::ValidUtf8(path));
}

}  // namespace

// Connected after the tick's own handler: a second's look follows its tick.
TScheduleFollower::TScheduleFollower(TFollowedWindow window, QObject* parent)
    : QObject(parent), window_(std::move(window)), watcher_(new QFileSystemWatcher(this)) {
    connect(&window_.tick, &QTimer::timeout, this, [this] { RunHandler([this] { Check(); }); });
    const auto changed = [this] { RunHandler([this] { Look(); }); };
    connect(watcher_, &QFileSystemWatcher::fileChanged, this, changed);
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, changed);
    TakeBaseline();
    TickSwitched();
}

void TScheduleFollower::TickSwitched() {
    if (window_.tick.isActive()) {
        const QStringList watched = watcher_->files() + watcher_->directories();
        if (!watched.isEmpty()) watcher_->removePaths(watched);
        return;
    }
    // What waited for the next tick waits for no tick now.
    Look();
}

// The folder tells of a file made anew (a save by rename replaces it); the file itself of
// writes in place. A file replaced or removed drops out of the watch and comes back here.
void TScheduleFollower::Watch() {
    const QFileInfo file(QString::fromStdString(window_.session.Path()));
    const QString folder = file.absolutePath();
    if (!watcher_->directories().contains(folder) && QFileInfo(folder).isDir()) watcher_->addPath(folder);
    const QString path = file.absoluteFilePath();
    if (!watcher_->files().contains(path) && file.exists()) watcher_->addPath(path);
}

void TScheduleFollower::Look() {
    if (window_.tick.isActive()) return;  // the tick looks
    Watch();
    Check();
    if (!waiting_ || lookQueued_) return;
    lookQueued_ = true;
    QTimer::singleShot(1000, this, [this] {
        lookQueued_ = false;
        RunHandler([this] { Look(); });
    });
}

void TScheduleFollower::NoteTickOutcome(const tarvimo::TTickOutcome& outcome) {
    launchedRuns_.Record(outcome, window_.clock.CurrentMilliseconds());
}

// A reload under an open editor or box would pull the table from under what the user is
// doing; the tick's launches hold rows of it too. The next second looks again.
bool TScheduleFollower::Busy() const {
    return asking_ || window_.ticking() || window_.grid.EditorMode() || QApplication::activeModalWidget();
}

// Next runs moved by another program come from another scheduler, which ticks only while
// the window does not. While the window holds the scheduler lock no copy is kept: a large
// table takes a while to copy, and every outside change is asked about.
void TScheduleFollower::TakeBaseline() {
    kept_.reset();
    keptTable_ = tarvimo::TScheduleTable();
    if (window_.session.SchedulerLock().Held()) {
        baseline_ = tarvimo::TScheduleTable();
        return;
    }
    baseline_ = window_.table;
}

void TScheduleFollower::Check() {
    waiting_ = true;
    if (Busy()) return;
    tarvimo::TScheduleSession& session = window_.session;
    if (!session.ChangedOnDisk()) {
        readWanted_ = false;
        waiting_ = false;
        return;
    }
    // The version the user chose to keep their changes over is not read again.
    if (kept_ && !readWanted_ && kept_->SameStamp(tarvimo::TFileVersion::Stat(session.Path()))) {
        waiting_ = false;
        return;
    }

    tarvimo::TScheduleTable fresh;
    tarvimo::TReload read;
    try {
        read = session.ReadChanged(fresh, std::chrono::steady_clock::now(), readWanted_);
    } catch (const tarvimo::TFileError& error) {
        // Gone, or caught half way by a writer: the table shown stays, and a save makes
        // the file anew.
        Note(QStringLiteral("Zeitplandatei \"%1\" kann nicht gelesen werden: %2")
                 .arg(FileText(session.FileName()), QString::fromUtf8(tarvimo::ValidUtf8(error.what()))));
        waiting_ = false;
        return;
    }
    switch (read.outcome) {
        case tarvimo::TReloadOutcome::Unchanged:
            waiting_ = false;
            return;
        case tarvimo::TReloadOutcome::Unsettled:
            if (read.keepsChanging)
                Note(
                    QStringLiteral(
                        "Zeitplandatei \"%1\" \u00e4ndert sich laufend: nicht \u00fcbernommen, bis "
                        "sie %2 Sekunden unver\u00e4ndert bleibt")
                        .arg(FileText(session.FileName()))
                        .arg(std::chrono::duration_cast<std::chrono::seconds>(session.SettleTime()).count()));
            return;
        case tarvimo::TReloadOutcome::Short:
            Note(QStringLiteral(
                     "Zeitplandatei \"%1\" au\u00dferhalb ge\u00e4ndert, aber nicht vollst\u00e4ndig "
                     "lesbar: nicht \u00fcbernommen")
                     .arg(FileText(session.FileName())));
            waiting_ = false;
            return;
        case tarvimo::TReloadOutcome::Taken:
            break;
    }

    if (!window_.table.Modified() || readWanted_) {
        Show(std::move(fresh), read);
        waiting_ = false;
        return;
    }
    if (TakeMoves(fresh, read)) {
        waiting_ = false;
        return;
    }
    // Asked where the user sees the table the question is about: not from the tray. A
    // save meanwhile asks for itself (MaySave).
    if (!window_.widget.isVisible() || window_.widget.isMinimized()) return;
    if (Ask()) {
        Show(std::move(fresh), read);
    } else {
        // The next save keeps this version as the backup (the window always saves so).
        kept_ = read.report.version;
        keptTable_ = std::move(fresh);
    }
    // Agreed to, but an editor or a box opened meanwhile: read once they close.
    waiting_ = readWanted_;
}

// Another scheduler's progress: its moves join the user's changes, nothing is asked.
bool TScheduleFollower::TakeMoves(tarvimo::TScheduleTable& fresh, const tarvimo::TReload& read) {
    if (const auto moves = tarvimo::NextRunMovesBetween(baseline_, fresh)) {
        window_.session.Take(read);
        tarvimo::ApplyNextRunMoves(baseline_, *moves, window_.table);
        baseline_ = std::move(fresh);
        return true;
    }
    // The scheduler ticks the version the user kept their changes over: that choice holds
    // for it too. It stays the version the next save keeps as the backup, now with the
    // moves, which the user's table takes as well, or the window would start those rows
    // again.
    if (!kept_) return false;
    const auto moves = tarvimo::NextRunMovesBetween(keptTable_, fresh);
    if (!moves) return false;
    tarvimo::ApplyNextRunMoves(keptTable_, *moves, window_.table);
    kept_ = read.report.version;
    keptTable_ = std::move(fresh);
    return true;
}

bool TScheduleFollower::MaySave(TSaveAsk ask) {
    tarvimo::TScheduleSession& session = window_.session;
    // The user chose their table over this version already (or nothing changed, or the
    // file was removed, which leaves nothing to lose).
    const auto answered = [&] {
        const tarvimo::TFileVersion onDisk = tarvimo::TFileVersion::Stat(session.Path());
        return !session.ChangedOnDisk() || !onDisk.exists || (kept_ && kept_->SameStamp(onDisk));
    };
    if (answered()) return true;
    // What the follower would do with it the next second, as far as it takes no question.
    if (!Busy()) {
        tarvimo::TScheduleTable fresh;
        tarvimo::TReload read;
        try {
            read = session.ReadChanged(fresh, std::chrono::steady_clock::now());
        } catch (const tarvimo::TFileError&) {
            // Caught half way by a writer, perhaps: asked about as it is.
        }
        if (read.outcome == tarvimo::TReloadOutcome::Taken && TakeMoves(fresh, read) && answered())
            return true;
    }
    if (ask == TSaveAsk::Unattended) return true;

    asking_ = true;
    const QString text =
        QStringLiteral(
            "Die Datei \"%1\" wurde au\u00dferhalb ge\u00e4ndert (etwa mit tarvimo-cli), seit Tarvimo sie "
            "gelesen hat; das Fenster zeigt diese Fassung nicht.\n\n"
            "Ja: die Tabelle des Fensters speichern; die andere Fassung bleibt als \"%2\" erhalten.\n"
            "Nein: nichts speichern%3")
            .arg(FileText(session.FileName()), FileText(tarvimo::NextBackupPath(session.Path())),
                 ask == TSaveAsk::Close ? QStringLiteral(", Tarvimo bleibt offen.") : QStringLiteral("."));
    // From the tray the box stands on its own, in the middle of the screen.
    QWidget* parent = window_.widget.isVisible() && !window_.widget.isMinimized() ? &window_.widget : nullptr;
    const auto answer = TMessageBoxes::Question(parent, QStringLiteral("Best\u00e4tigung"), text,
                                                TMessageBoxes::TIcon::Question, true);
    asking_ = false;
    return answer == QMessageBox::Yes;
}

bool TScheduleFollower::Ask() {
    asking_ = true;
    const auto answer = TMessageBoxes::Question(
        &window_.widget, QStringLiteral("Best\u00e4tigung"),
        QStringLiteral(
            "Die Datei wurde au\u00dferhalb ge\u00e4ndert. Neu laden und eigene \u00c4nderungen verwerfen?"),
        TMessageBoxes::TIcon::Question, true);
    asking_ = false;
    if (answer != QMessageBox::Yes) return false;
    // The box may have let the user open an editor meanwhile: read the next second.
    readWanted_ = true;
    return !Busy();
}

void TScheduleFollower::Show(tarvimo::TScheduleTable fresh, const tarvimo::TReload& read) {
    tarvimo::TScheduleSession& session = window_.session;
    session.Take(read);
    launchedRuns_.CarryOver(fresh, window_.clock.CurrentMilliseconds());
    window_.showReadTable(std::move(fresh));
    readWanted_ = false;
    kept_.reset();
    lastNote_.clear();
    window_.statusBar.showMessage(
        QStringLiteral("Zeitplan neu gelesen: \"%1\" wurde au\u00dferhalb ge\u00e4ndert")
            .arg(FileText(session.FileName())),
        kNoteMs);
}

// A trouble that stays says so once, not every second.
void TScheduleFollower::Note(const QString& text) {
    if (text == lastNote_) return;
    lastNote_ = text;
    window_.statusBar.showMessage(text, kNoteMs);
}
