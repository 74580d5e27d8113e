#include "document/ScheduleDocument.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/NextRunMoves.h"
#include "core/RunOptions.h"
#include "storage/FileError.h"

namespace tarvimo {

namespace {

TSaveCheck CheckFor(TSavePolicy policy) {
    switch (policy) {
        case TSavePolicy::User:
            return TSaveCheck::KeepOtherAsBackup;
        case TSavePolicy::Unattended:
            return TSaveCheck::KeepOldAsBackup;
        case TSavePolicy::OverVersionRead:
            break;
    }
    return TSaveCheck::VersionRead;
}

// A copy to compare with, which tells nobody of its changes.
void Unobserved(TScheduleTable& table) {
    table.SetCellObserver({});
    table.SetStructureObserver({});
}

}  // namespace

TScheduleDocument::TScheduleDocument(std::string fileName) : session_(std::move(fileName)) {
    table_.WriteCaptions();
}

TOpened TScheduleDocument::Open() {
    TOpened opened;
    try {
        opened.recovery = RecoverInterruptedSave();
    } catch (const TFileError& error) {
        opened.recoveryError = error.what();
    }
    try {
        opened.report = Load();
    } catch (const std::exception& error) {
        // No schedule yet, or none that can be read: a save makes the file anew.
        opened.loadError = error.what();
        StartEmpty(1);
    }
    return opened;
}

TRecovery TScheduleDocument::RecoverInterruptedSave() {
    return session_.RecoverInterruptedSave();
}

TLoadReport TScheduleDocument::Load() {
    const TLoadReport report = session_.Load(table_);
    // A file read after the tick started something may still hold it as due.
    if (!launchedRuns_.Empty()) launchedRuns_.CarryOver(table_, lastLaunchMs_);
    TakeBaseline();
    return report;
}

void TScheduleDocument::StartEmpty(int dataRows) {
    TScheduleTable empty(kScheduleColumnCount, 1 + dataRows);
    empty.WriteCaptions();
    table_.ReplaceAll(std::move(empty));
    table_.SetModified(false);
    TakeBaseline();
}

int TScheduleDocument::AddRowAfter(int row) {
    const int index = std::clamp(row + 1, 1, table_.RowCount());
    table_.InsertRow(index);
    MarkModified();
    return index;
}

bool TScheduleDocument::RemoveRow(int row) {
    if (!DataRow(row)) return false;
    if (table_.RowCount() > 2) {
        table_.DeleteRow(row);
    } else {
        for (int col = 0; col < table_.ColCount(); ++col) table_.SetCell(col, row, {});
    }
    MarkModified();
    return true;
}

bool TScheduleDocument::SwitchRow(int row) {
    if (!DataRow(row)) return false;
    const bool off = table_.GetCell(scMarker, row) == kMarkerOff;
    table_.SetCell(scMarker, row, off ? std::string_view() : kMarkerOff);
    MarkModified();
    return true;
}

TCellVerdict TScheduleDocument::SetCell(int col, int row, std::string_view bytes) {
    RequireCell(col, row);
    const TCellVerdict verdict = CheckCellContent(bytes);
    if (!verdict.Fits()) return verdict;
    table_.SetCell(col, row, bytes);
    MarkModified();
    return verdict;
}

TCellVerdict TScheduleDocument::SetProgram(int row, std::string_view program, std::string_view parameters) {
    const TColumnMap columns = ResolveColumns(table_);
    RequireCell(columns.program, row);
    RequireCell(columns.parameters, row);
    if (const TCellVerdict verdict = CheckCellContent(program); !verdict.Fits()) return verdict;
    if (const TCellVerdict verdict = CheckCellContent(parameters); !verdict.Fits()) return verdict;
    SetCell(columns.program, row, program);
    return SetCell(columns.parameters, row, parameters);
}

TCellVerdict TScheduleDocument::SetCycle(int row, std::string_view cycle) {
    return SetCell(ResolveColumns(table_).cycle, row, cycle);
}

TCellVerdict TScheduleDocument::SetRunOptions(int row, std::string_view text) {
    RequireCell(scMarker, row);
    const TCellVerdict verdict = CheckCellContent(text);
    if (verdict.Fits() && WriteRowRunOptions(table_, row, text)) MarkModified();
    return verdict;
}

void TScheduleDocument::RequireCell(int col, int row) const {
    if (!DataRow(row) || col < 0 || col >= table_.ColCount())
        throw std::out_of_range("no cell " + std::to_string(col) + ", " + std::to_string(row) +
                                " in the schedule's data rows");
}

bool TScheduleDocument::MoveRow(int from, int to) {
    if (!DataRow(from) || !DataRow(to)) return false;
    table_.MoveRow(from, to);
    MarkModified();
    return true;
}

bool TScheduleDocument::Revert() {
    if (!baselineKept_) return false;
    table_.ReplaceAll(TScheduleTable(baseline_));
    table_.SetModified(false);
    kept_.reset();
    keptTable_ = TScheduleTable();
    undecidedVersion_.reset();
    undecided_ = TScheduleTable();
    return true;
}

TSaved TScheduleDocument::Save(TSavePolicy policy) {
    const TSaved saved = session_.Save(table_, CheckFor(policy));
    table_.SetModified(false);
    TakeBaseline();
    return saved;
}

bool TScheduleDocument::SaveMeetsUndecided(std::chrono::steady_clock::time_point now, bool mayTakeMoves) {
    // The user chose their table over this version already (or nothing changed, or the
    // file was removed, which leaves nothing to lose).
    const auto decided = [&] {
        const TFileVersion onDisk = TFileVersion::Stat(session_.Path());
        return !session_.ChangedOnDisk() || !onDisk.exists || (kept_ && kept_->SameStamp(onDisk));
    };
    if (decided()) return false;
    if (mayTakeMoves) {
        TScheduleTable fresh;
        TReload read;
        try {
            read = session_.ReadChanged(fresh, now);
        } catch (const TFileError&) {
            // Caught half way by a writer, perhaps: undecided as it is.
        }
        if (read.outcome == TReloadOutcome::Taken && TakeMoves(fresh, read) && decided()) return false;
    }
    return true;
}

TPoll TScheduleDocument::Poll(std::chrono::steady_clock::time_point now, std::int64_t nowMs) {
    undecidedVersion_.reset();
    undecided_ = TScheduleTable();
    TPoll result;
    // The version the user chose to keep their changes over is not read again.
    if (kept_ && !readWanted_ && kept_->SameStamp(TFileVersion::Stat(session_.Path()))) return result;

    TScheduleTable fresh;
    TReload read;
    try {
        read = session_.ReadChanged(fresh, now, readWanted_);
    } catch (const TFileError& error) {
        // Gone, or caught half way by a writer: the table stays, and a save makes the file anew.
        result.outcome = TPollOutcome::Unreadable;
        result.error = error.what();
        return result;
    }
    result.report = read.report;
    result.keepsChanging = read.keepsChanging;
    switch (read.outcome) {
        case TReloadOutcome::Unchanged:
            return result;
        case TReloadOutcome::Unsettled:
            result.outcome = TPollOutcome::Unsettled;
            return result;
        case TReloadOutcome::Short:
            result.outcome = TPollOutcome::Short;
            return result;
        case TReloadOutcome::Taken:
            break;
    }
    if (!Modified() || readWanted_) return TakeRead(std::move(fresh), read, nowMs);
    if (const std::optional<int> moved = TakeMoves(fresh, read)) {
        result.outcome = TPollOutcome::MovesTaken;
        result.rowsMoved = *moved;
        return result;
    }
    undecidedVersion_ = read.report.version;
    undecided_ = std::move(fresh);
    undecidedRead_ = read;
    result.outcome = TPollOutcome::NeedsDecision;
    return result;
}

bool TScheduleDocument::Decide(TDecision decision, std::int64_t nowMs) {
    if (!undecidedVersion_) return false;
    TScheduleTable theirs = std::move(undecided_);
    const TFileVersion version = *undecidedVersion_;
    undecidedVersion_.reset();
    undecided_ = TScheduleTable();
    if (decision == TDecision::ReadAgain) {
        TakeRead(std::move(theirs), undecidedRead_, nowMs);
    } else {
        // The next user's save keeps this version as the backup (TSavePolicy::User).
        kept_ = version;
        keptTable_ = std::move(theirs);
    }
    return true;
}

void TScheduleDocument::TakeTickOutcome(const TTickOutcome& outcome, std::int64_t nowMs) {
    // A run skipped as started already rolled forward as a launch does: carried over alike.
    // A made-up run or a retry moved no next run: nothing to carry over.
    if (outcome.trigger) return;
    if (outcome.kind != TTickOutcome::Launched && outcome.kind != TTickOutcome::LaunchFailed &&
        outcome.kind != TTickOutcome::Skipped)
        return;
    launchedRuns_.Record(outcome, nowMs);
    lastLaunchMs_ = nowMs;
}

TPoll TScheduleDocument::TakeRead(TScheduleTable fresh, const TReload& read, std::int64_t nowMs) {
    TPoll result;
    result.outcome = TPollOutcome::ReadAgain;
    result.report = read.report;
    session_.Take(read);
    // Read before the tick's last launches reached the file, it may still hold them as due.
    result.rowsMoved = launchedRuns_.CarryOver(fresh, nowMs);
    table_.ReplaceAll(std::move(fresh));
    table_.SetModified(false);
    TakeBaseline();
    return result;
}

std::optional<int> TScheduleDocument::TakeMoves(TScheduleTable& fresh, const TReload& read) {
    if (baselineKept_) {
        if (const auto moves = NextRunMovesBetween(baseline_, fresh)) {
            session_.Take(read);
            const int moved = ApplyNextRunMoves(baseline_, *moves, table_);
            baseline_ = std::move(fresh);
            Unobserved(baseline_);
            return moved;
        }
    }
    // The scheduler ticks the version the user kept their changes over: that choice holds
    // for it too. It stays the version the next save keeps as the backup, now with the
    // moves, which the table takes as well, or the tick would start those rows again.
    if (!kept_) return std::nullopt;
    const auto moves = NextRunMovesBetween(keptTable_, fresh);
    if (!moves) return std::nullopt;
    const int moved = ApplyNextRunMoves(keptTable_, *moves, table_);
    kept_ = read.report.version;
    keptTable_ = std::move(fresh);
    return moved;
}

// Next runs moved by another program come from another scheduler, which ticks only while
// this document does not hold the lock. While it does, no copy is kept: a large table
// takes a while to copy, and every outside change of a changed table needs a decision.
void TScheduleDocument::TakeBaseline() {
    kept_.reset();
    keptTable_ = TScheduleTable();
    undecidedVersion_.reset();
    undecided_ = TScheduleTable();
    readWanted_ = false;
    baselineKept_ = !session_.SchedulerLock().Held();
    if (!baselineKept_) {
        baseline_ = TScheduleTable();
        return;
    }
    baseline_ = table_;
    Unobserved(baseline_);
}

}  // namespace tarvimo
