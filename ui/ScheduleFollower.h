#pragma once
// The window follows its schedule file: when another program (tarvimo-cli, an editor)
// changes it, the window reads it again. A table without unsaved changes is replaced at
// once, with a note in the status bar; one with changes is kept unless the user agrees to
// drop them, asked once for every outside version, and never while a cell editor or a box
// is open. The window's own saves are the version in hand and do not count; neither do
// its ticks, which only move next runs in memory, and whose launches are carried over
// into the file read, so nothing it started runs twice.

#include <QObject>
#include <QString>
#include <optional>

#include "core/LaunchedRuns.h"
#include "storage/FileVersion.h"

class QTimer;
class TForm1;

class TScheduleFollower final : public QObject {
    Q_OBJECT
public:
    explicit TScheduleFollower(TForm1& form);

    // Looks at the file once; the follower's timer does so every second.
    void Check();
    // Every launch outcome of the window's tick.
    void NoteTickOutcome(const tarvimo::TTickOutcome& outcome);

    QTimer* Timer() const { return timer_; }

private:
    bool Busy() const;
    // Reads the changed file and puts it in place; false while it cannot be taken yet.
    void ReadAgain();
    void Note(const QString& text);

    TForm1& form_;
    QTimer* timer_;
    tarvimo::TLaunchedRuns launchedRuns_;
    // The outside version the user chose to keep their changes over: not asked again.
    std::optional<tarvimo::TFileVersion> kept_;
    // The user agreed to read the file again; it is read once it has settled.
    bool readWanted_ = false;
    bool asking_ = false;
    QString lastNote_;
};
