#pragma once
// The window follows its schedule file: when another program (tarvimo-cli, an editor)
// changes it, the window's document looks (TScheduleDocument::Poll) and acts as its policy
// says: reads the file again into a table without changes, takes another scheduler's
// moves into a changed one, and leaves any other change to a decision. The policy, the
// version in hand and the kept one, and the runs just launched carried over are the
// document's. What stays here is the window's part of it:
// - when to look: with every tick of the window's timer (Timer1); while the scheduler
//   switch has that timer off, when the file or its folder changes, and then once a
//   second only for as long as something waits (a version to settle, an editor or a box
//   to close, a question for a window in the tray);
// - never while a cell editor, a box or the tick's launch is open, and the question only
//   while the window shows ("Bestätigung": read again and drop the changes, or keep them,
//   once for every outside version);
// - the notes in the status bar about reads, troubles and a version that keeps changing;
// - before the window saves over an outside version nobody was asked about (it came
//   while the window was in the tray, or in the last second), the question then: no row
//   another program wrote is replaced without the user's word or a backup.

#include <QObject>
#include <QString>
#include <functional>

class QFileSystemWatcher;
class QStatusBar;
class QTimer;
class QWidget;
class TSortGrid;

namespace tarvimo {
class TClock;
class TScheduleDocument;
}  // namespace tarvimo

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
    tarvimo::TScheduleDocument& document;
    const tarvimo::TClock& clock;
    // The document read the file again: the grid shows the new table.
    std::function<void()> tableRead;
};

class TScheduleFollower final : public QObject {
    Q_OBJECT
public:
    explicit TScheduleFollower(TFollowedWindow window, QObject* parent = nullptr);

    // Looks at the file once.
    void Check();
    // The scheduler switch turned Timer1 on or off: while it is off, the file's changes
    // wake the follower.
    void TickSwitched();

    // Right before the window saves its table over the file: false when the user chose
    // not to. A scheduler's moves on disk are taken over first; a version the user was
    // asked about already, or no change at all, needs no question. Whatever is saved over
    // is kept as a backup by the save (TSavePolicy::User).
    bool MaySave(TSaveAsk ask);

private:
    // Woken without a tick (a change of the file, or a second later while something waits).
    void Look();
    void Watch();
    bool Busy() const;
    // The question about an outside version under the user's changes, and the document's
    // decision.
    void Decide();
    void Shown();
    void Note(const QString& text);

    TFollowedWindow window_;
    QFileSystemWatcher* watcher_;
    bool asking_ = false;
    // The last look left something waiting that no change of the file will announce.
    bool waiting_ = false;
    bool lookQueued_ = false;
    QString lastNote_;
};
