#pragma once
// The window follows its schedule file: when another program (tarvimo-cli, an editor)
// changes it, the window reads it again. A table without unsaved changes is replaced at
// once, with a note in the status bar. One with changes takes over the next runs another
// scheduler (tarvimo-cli run) moved, when that is all that changed; any other change is
// asked about, once for every outside version, and the user's changes are kept unless
// they agree to drop them. Once kept over, that version's later moves by a scheduler are
// taken over the same way, without a question. Never while a cell editor or a box is
// open, and asked only while the window shows. The window's own saves are the version in
// hand and do not count; neither do its ticks, which only move next runs in memory, and
// whose launches are carried over into the file read, so nothing it started runs twice.
// A version still being written is not taken before it has stood still (the session's
// settle rule).
//
// The follower has no timer of its own: it looks at the file with every tick of the
// window's timer (Timer1). While the scheduler switch has that timer off, a change of the
// file or of its folder wakes it instead, and it looks again once a second only for as
// long as something waits: a version to settle, an editor or a box to close, a question
// for a window in the tray.
//
// Before the window saves over an outside version nobody was asked about (it came while
// the window was in the tray, or in the last second), it asks then: no row another
// program wrote is replaced without the user's word or a backup.

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "core/LaunchedRuns.h"
#include "core/ScheduleTable.h"
#include "storage/FileVersion.h"
#include "storage/ScheduleSession.h"

class QFileSystemWatcher;
class QStatusBar;
class QTimer;
class QWidget;
class TSortGrid;

namespace tarvimo {
class TClock;
}

// Who answers for a save over an outside version.
enum class TSaveAsk {
    Save,        // a save the user asked for: asked, "Nein" saves nothing
    Close,       // a save on the way out: asked, "Nein" saves nothing and closes nothing
    Unattended,  // nobody can answer: never asked, the save keeps the other as a backup
};

// What the follower needs of the window.
struct TFollowedWindow {
    // Asked from only while it shows and is not minimised; the questions' parent.
    QWidget& widget;
    // The window's tick (Timer1), whose every timeout the follower looks with.
    QTimer& tick;
    // An open cell editor holds off a read.
    const TSortGrid& grid;
    QStatusBar& statusBar;
    tarvimo::TScheduleSession& session;
    tarvimo::TScheduleTable& table;
    const tarvimo::TClock& clock;
    // True while a tick runs (a launch may run an event loop): no read then.
    std::function<bool()> ticking;
    // Puts a table read from the file in place of the one shown, unmodified.
    std::function<void(tarvimo::TScheduleTable)> showReadTable;
};

class TScheduleFollower final : public QObject {
    Q_OBJECT
public:
    TScheduleFollower(TFollowedWindow window, QObject* parent = nullptr);

    // Looks at the file once.
    void Check();
    // The scheduler switch turned Timer1 on or off: while it is off, the file's changes
    // wake the follower.
    void TickSwitched();
    // The table as the file now holds it: after the window read or saved it.
    void TakeBaseline();
    // Every launch outcome of the window's tick.
    void NoteTickOutcome(const tarvimo::TTickOutcome& outcome);

    // Right before the window saves its table over the file: false when the user chose
    // not to. A scheduler's moves on disk are taken over first; a version the user was
    // asked about already, or no change at all, needs no question. Whatever is saved over
    // is kept as a backup by the save (TSaveCheck::KeepOtherAsBackup).
    bool MaySave(TSaveAsk ask);

private:
    // Woken without a tick (a change of the file, or a second later while something waits).
    void Look();
    void Watch();
    bool Busy() const;
    // `fresh` (read as `read`) differs from the version in hand, or from the one the user
    // kept their changes over, only in next runs another scheduler moved: the moves are
    // taken into the table, nothing is asked. False when it is any other change.
    bool TakeMoves(tarvimo::TScheduleTable& fresh, const tarvimo::TReload& read);
    // The user agreed to read the file again (or had nothing to lose).
    bool Ask();
    void Show(tarvimo::TScheduleTable fresh, const tarvimo::TReload& read);
    void Note(const QString& text);

    TFollowedWindow window_;
    QFileSystemWatcher* watcher_;
    tarvimo::TLaunchedRuns launchedRuns_;
    // The version in hand as a table, to tell a scheduler's moves from an edit; kept
    // only while another scheduler may tick the file.
    tarvimo::TScheduleTable baseline_;
    // The outside version the user chose to keep their changes over: not asked again;
    // and the table it holds, to tell a scheduler's later moves on it from an edit.
    std::optional<tarvimo::TFileVersion> kept_;
    tarvimo::TScheduleTable keptTable_;
    // The user agreed to read the file again; it is read once it has settled.
    bool readWanted_ = false;
    bool asking_ = false;
    // The last look left something waiting that no change of the file will announce.
    bool waiting_ = false;
    bool lookQueued_ = false;
    QString lastNote_;
};
