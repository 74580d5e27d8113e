#pragma once
// The open schedule, as every front end holds it (the window, `tarvimo-cli run`, each
// editing command): the table, the session with its file and the scheduler lock, whether
// the user changed the table (Modified), the runs the tick just started, and the one
// policy for a file someone else changed meanwhile.
//
// Outside changes, looked at by Poll:
// - a table without changes of the user's is read again (Modified clear, the runs just
//   launched carried over, so nothing the tick started runs twice);
// - a changed table takes over another scheduler's moves (next runs rolled past what it
//   started, nothing else, core/NextRunMoves.h), relative to the version in hand or to the
//   version the user kept their changes over;
// - any other change needs a decision (Decide): read it again and drop the changes, or
//   keep them over it. A version kept over is not asked about again, its later moves by
//   a scheduler are taken over, and the next user's save keeps it as a backup.
// A version still being written is taken only once it has stood still (the session's
// settle rule). The window asks the user; an editing command refuses; `run` has no
// changes of a user's and so always reads again.
//
// Only the document's verbs set Modified; saves and reads clear it. The tick and the
// window's grid still work on Table() itself through the table's observers: a read
// replaces the rows of the same table object (ReplaceAll), so what observes it stays.
//
// Not thread-safe: one thread at a time.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/CellContent.h"
#include "core/LaunchedRuns.h"
#include "core/ScheduleTable.h"
#include "storage/ScheduleSession.h"

namespace tarvimo {

// What Open did, for the caller's messages.
struct TOpened {
    TRecovery recovery;
    // The copy of an interrupted save is there but could not be put back ("" when not).
    std::string recoveryError;
    // The read, when the file could be read (it may have stopped short: report.stop).
    std::optional<TLoadReport> report;
    // Why it could not, when not: the table holds the captions and one empty row.
    std::string loadError;
};

// Whose save it is, and so what it does with a file that is no longer the version in hand.
enum class TSavePolicy {
    // The user asked for this table to be the file: it replaces another version too, once
    // they said so (SaveMeetsUndecided), and that version stays as a backup.
    User,
    // Nobody can answer (a session ending without questions): the old file always stays
    // as a backup, whichever version it is.
    Unattended,
    // A command's save, and the scheduler's save of its moves: only over the version read
    // (or last written); TFileChanged is thrown, nothing written, when it is another.
    OverVersionRead,
};

enum class TPollOutcome {
    Unchanged,      // the version in hand, or the one the user kept their changes over
    ReadAgain,      // the table holds the file now, Modified clear, launches carried over
    MovesTaken,     // another scheduler's next-run moves are in the changed table
    NeedsDecision,  // another change under a changed table: see Undecided(), then Decide
    Unsettled,      // changed within the settle time: not taken yet, poll again later
    Short,          // it cannot be read whole (report.stop): not taken
    Unreadable,     // it cannot be read (error): the table stays
};

struct TPoll {
    TPollOutcome outcome = TPollOutcome::Unchanged;
    // Of the read, when there was one.
    TLoadReport report;
    // Unsettled for several settle times on end: worth telling why it is not taken.
    bool keepsChanging = false;
    // ReadAgain: rows whose just-launched run was carried over; MovesTaken: rows moved.
    int rowsMoved = 0;
    // Unreadable: the reason.
    std::string error;
};

enum class TDecision {
    ReadAgain,  // the file's version replaces the table; the changes are dropped
    KeepMine,   // the changes stay; that version is not asked about again
};

class TScheduleDocument {
public:
    explicit TScheduleDocument(std::string fileName);
    TScheduleDocument(const TScheduleDocument&) = delete;
    TScheduleDocument& operator=(const TScheduleDocument&) = delete;

    const std::string& FileName() const { return session_.FileName(); }
    TScheduleSession& Session() { return session_; }
    const TScheduleSession& Session() const { return session_; }
    TScheduleTable& Table() { return table_; }
    const TScheduleTable& Table() const { return table_; }

    // --- Opening
    // Puts back an interrupted save, then loads the file; a file that cannot be read (or
    // is missing) leaves the captions and one empty row. Never throws for the file.
    TOpened Open();
    // The steps one by one, for a caller with messages of its own. Recover throws
    // TFileError when the copy is there but cannot be put back. Load throws TFileError
    // with the table as it was; it reads also a file that stops short (see the report).
    TRecovery RecoverInterruptedSave();
    TLoadReport Load();
    // A schedule not on disk yet: the captions and `dataRows` empty rows, Modified clear.
    void StartEmpty(int dataRows = 0);

    // --- The user's verbs: each sets Modified when it changes the table.
    bool Modified() const { return table_.Modified(); }
    // A change the table's own observers made (the grid's typed edits).
    void MarkModified() { table_.SetModified(true); }
    // Inserts an empty row after `row` (0: before the first); returns the new row's index.
    int AddRowAfter(int row);
    // Removes a data row; the last one left is emptied instead, its marker too: a
    // schedule keeps one row. False for a row not in the table's data rows.
    bool RemoveRow(int row);
    // Switches a data row off ("#") or on again; false for no data row.
    bool SwitchRow(int row);
    // Writes a data row's cell under the cell rule (core/CellContent.h): a text the rule
    // refuses writes nothing and the verdict says why. A cell outside the data rows is the
    // caller's mistake: std::out_of_range.
    TCellVerdict SetCell(int col, int row, std::string_view bytes);
    // The same for the columns found by caption: the program and its parameters (both
    // written, or neither), the cycle.
    TCellVerdict SetProgram(int row, std::string_view program, std::string_view parameters);
    TCellVerdict SetCycle(int row, std::string_view cycle);
    // A row's run options (core/RunOptions.h) under the same rule, written as given. Only a
    // text that is not blank makes the "Optionen" column where the table has none, so a
    // schedule without options keeps its shape and its bytes; a blank text for a table
    // without the column changes nothing.
    TCellVerdict SetRunOptions(int row, std::string_view text);
    // Moves a data row (the rows between shift by one); false when either is no data row.
    bool MoveRow(int from, int to);
    // Drops the changes: the table is the version in hand again. Only while it is kept
    // (KeepsVersionInHand); false otherwise.
    bool Revert();

    // --- Saving
    // Writes the table over the file under the policy; on return the table is the file's
    // version in hand (Modified clear). Throws TFileChanged (OverVersionRead) or
    // TFileError, with nothing changed.
    TSaved Save(TSavePolicy policy);
    // A user's save now would go over a version of the file nobody decided on (it came
    // while nobody could be asked). Another scheduler's moves, when that is all it is, are
    // taken over first (not when `mayTakeMoves` is false: a cell editor is open, say).
    bool SaveMeetsUndecided(std::chrono::steady_clock::time_point now, bool mayTakeMoves = true);

    // --- Following the file
    bool ChangedOnDisk() const { return session_.ChangedOnDisk(); }
    // Looks at the file once, and acts on what it finds as the policy says. `nowMs` is
    // the wall clock's, for the runs just launched.
    TPoll Poll(std::chrono::steady_clock::time_point now, std::int64_t nowMs);
    // After NeedsDecision: the version found and its table, until decided or polled again.
    const std::optional<TFileVersion>& UndecidedVersion() const { return undecidedVersion_; }
    const TScheduleTable& Undecided() const { return undecided_; }
    // Acts on the last NeedsDecision. False when there is none (nothing done).
    bool Decide(TDecision decision, std::int64_t nowMs);
    // The next Poll reads the file whatever the table holds, also the version in hand:
    // agreed to while the table could not be replaced (an editor was open).
    void ReadAgainAtNextPoll() { readWanted_ = true; }
    bool ReadAgainWanted() const { return readWanted_; }

    // --- The tick
    // Every launch outcome of the tick: the run is carried over into every read again.
    void TakeTickOutcome(const TTickOutcome& outcome, std::int64_t nowMs);

    // --- The scheduler lock (storage/SchedulerLock.h): taken when free, and while held
    // moved along to the file a save by rename made.
    bool HoldSchedulerLock() { return session_.HoldSchedulerLock(); }
    void ReleaseSchedulerLock() { session_.ReleaseSchedulerLock(); }
    const TSchedulerLock& SchedulerLock() const { return session_.SchedulerLock(); }

    // The version in hand is kept as a table (to tell a scheduler's moves from an edit)
    // only while this document does not hold the scheduler lock. While it does, no other
    // scheduler ticks the file, and a large table is not copied with every read and save.
    bool KeepsVersionInHand() const { return baselineKept_; }

private:
    // The table is now the file's version in hand (after a read or a save).
    void TakeBaseline();
    TPoll TakeRead(TScheduleTable fresh, const TReload& read, std::int64_t nowMs);
    // `fresh` differs from the version in hand, or from the one kept over, only in
    // another scheduler's moves: they are taken into the table (how many rows moved);
    // nothing when it is any other change.
    std::optional<int> TakeMoves(TScheduleTable& fresh, const TReload& read);
    bool DataRow(int row) const { return row >= 1 && row < table_.RowCount(); }
    // Throws std::out_of_range for a cell outside the data rows.
    void RequireCell(int col, int row) const;

    TScheduleSession session_;
    TScheduleTable table_;
    TLaunchedRuns launchedRuns_;
    std::int64_t lastLaunchMs_ = 0;
    // The version in hand as a table, while it is kept.
    TScheduleTable baseline_;
    bool baselineKept_ = false;
    // The outside version the user kept their changes over, and the table it holds.
    std::optional<TFileVersion> kept_;
    TScheduleTable keptTable_;
    // The version waiting for a decision, and the read that found it.
    std::optional<TFileVersion> undecidedVersion_;
    TScheduleTable undecided_;
    TReload undecidedRead_;
    bool readWanted_ = false;
};

}  // namespace tarvimo
