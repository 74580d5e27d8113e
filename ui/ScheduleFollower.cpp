#include "ui/ScheduleFollower.h"

#include <QApplication>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QStatusBar>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdint>

#include "core/Clock.h"
#include "document/ScheduleDocument.h"
#include "storage/BackupNames.h"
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
    const QFileInfo file(QString::fromStdString(window_.document.Session().Path()));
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

// A reload under an open editor or box would pull the table from under what the user is
// doing. The next second looks again.
bool TScheduleFollower::Busy() const {
    return asking_ || window_.grid.EditorMode() || QApplication::activeModalWidget();
}

void TScheduleFollower::Check() {
    waiting_ = true;
    if (Busy()) return;
    tarvimo::TScheduleDocument& document = window_.document;
    const tarvimo::TPoll poll =
        document.Poll(std::chrono::steady_clock::now(), window_.clock.CurrentMilliseconds());
    const QString file = FileText(document.FileName());
    switch (poll.outcome) {
        case tarvimo::TPollOutcome::Unchanged:
        case tarvimo::TPollOutcome::MovesTaken:
            waiting_ = false;
            return;
        case tarvimo::TPollOutcome::ReadAgain:
            Shown();
            waiting_ = false;
            return;
        case tarvimo::TPollOutcome::Unsettled:
            if (poll.keepsChanging)
                Note(
                    QStringLiteral(
                        "Zeitplandatei \"%1\" \u00e4ndert sich laufend: nicht \u00fcbernommen, bis "
                        "sie %2 Sekunden unver\u00e4ndert bleibt")
                        .arg(file)
                        .arg(std::chrono::duration_cast<std::chrono::seconds>(document.Session().SettleTime())
                                 .count()));
            return;
        case tarvimo::TPollOutcome::Short:
            Note(QStringLiteral(
                     "Zeitplandatei \"%1\" au\u00dferhalb ge\u00e4ndert, aber nicht vollst\u00e4ndig "
                     "lesbar: nicht \u00fcbernommen")
                     .arg(file));
            waiting_ = false;
            return;
        case tarvimo::TPollOutcome::Unreadable:
            // Gone, or caught half way by a writer: the table shown stays, and a save makes
            // the file anew.
            Note(QStringLiteral("Zeitplandatei \"%1\" kann nicht gelesen werden: %2")
                     .arg(file, QString::fromUtf8(tarvimo::ValidUtf8(poll.error))));
            waiting_ = false;
            return;
        case tarvimo::TPollOutcome::NeedsDecision:
            break;
    }
    // Asked where the user sees the table the question is about: not from the tray. A
    // save meanwhile asks for itself (MaySave).
    if (!window_.widget.isVisible() || window_.widget.isMinimized()) return;
    Decide();
    // Agreed to, but an editor or a box opened meanwhile: read once they close.
    waiting_ = document.ReadAgainWanted();
}

void TScheduleFollower::Decide() {
    asking_ = true;
    const auto answer = TMessageBoxes::Question(
        &window_.widget, QStringLiteral("Best\u00e4tigung"),
        QStringLiteral(
            "Die Datei wurde au\u00dferhalb ge\u00e4ndert. Neu laden und eigene \u00c4nderungen verwerfen?"),
        TMessageBoxes::TIcon::Question, true);
    asking_ = false;
    tarvimo::TScheduleDocument& document = window_.document;
    const std::int64_t nowMs = window_.clock.CurrentMilliseconds();
    if (answer == QMessageBox::Yes && !Busy()) {
        document.Decide(tarvimo::TDecision::ReadAgain, nowMs);
        Shown();
        return;
    }
    // Kept over, so a save meanwhile is not asked about; agreed to while the box let the
    // user open an editor, it is read the next second.
    document.Decide(tarvimo::TDecision::KeepMine, nowMs);
    if (answer == QMessageBox::Yes) document.ReadAgainAtNextPoll();
}

bool TScheduleFollower::MaySave(TSaveAsk ask) {
    tarvimo::TScheduleDocument& document = window_.document;
    // What the follower would do with it the next second, as far as it takes no question.
    if (!document.SaveMeetsUndecided(std::chrono::steady_clock::now(), !Busy())) return true;
    if (ask == TSaveAsk::Unattended) return true;

    tarvimo::TScheduleSession& session = document.Session();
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

void TScheduleFollower::Shown() {
    window_.tableRead();
    lastNote_.clear();
    window_.statusBar.showMessage(
        QStringLiteral("Zeitplan neu gelesen: \"%1\" wurde au\u00dferhalb ge\u00e4ndert")
            .arg(FileText(window_.document.FileName())),
        kNoteMs);
}

// A trouble that stays says so once, not every second.
void TScheduleFollower::Note(const QString& text) {
    if (text == lastNote_) return;
    lastNote_ = text;
    window_.statusBar.showMessage(text, kNoteMs);
}
