#include "journal/StartedRuns.h"

#include <algorithm>
#include <utility>

#include "journal/RowLaunches.h"

namespace tarvimo {

namespace {

bool IsConfirmed(const TLaunchEvent& event) {
    return event.kind == TLaunchEventKind::Started || event.kind == TLaunchEventKind::Opened;
}

std::string RowKey(const TLaunchEvent& event) {
    std::string key = event.program;
    key += '\0';
    key += event.description;
    key += '\0';
    key += event.parameters;
    key += '\0';
    key += std::to_string(event.row);
    return key;
}

}  // namespace

TJournalStartedRuns::TJournalStartedRuns(std::string journalPath, const TRunningRuns* own)
    : follower_(std::move(journalPath)), own_(own) {
    ReadNew();
}

void TJournalStartedRuns::ReadNew() {
    for (const std::string& line : follower_.ReadNew()) {
        // Lines of other kinds, and of kinds a later version writes, tell nothing here.
        if (const std::optional<TLaunchEvent> event = ParseJournalLine(line, TBeginLines::Read)) Note(*event);
    }
}

void TJournalStartedRuns::Forget(const std::string& key, std::int64_t dueMs) {
    const auto due = byDue_.find(dueMs);
    if (due == byDue_.end()) return;
    std::erase(due->second, key);
    if (due->second.empty()) byDue_.erase(due);
}

void TJournalStartedRuns::Note(const TLaunchEvent& event) {
    const std::pair<int, std::int64_t> run{event.pid, event.startMs};
    if ((event.kind == TLaunchEventKind::Started || event.kind == TLaunchEventKind::Opened) &&
        event.pid > 0) {
        TLaunchEvent kept = event;
        kept.stdoutTail.clear();
        kept.stderrTail.clear();
        unended_.insert_or_assign(run, std::move(kept));
    } else if (event.kind == TLaunchEventKind::Ended) {
        unended_.erase(run);
    }
    const bool begun = event.kind == TLaunchEventKind::Begun;
    const bool failed = event.kind == TLaunchEventKind::Failed;
    if (!begun && !failed && !IsConfirmed(event)) return;
    if (!IsRunOfTheSchedule(event.trigger, event.dueMs)) return;
    std::string key = RowKey(event);
    const auto last = lastStart_.find(key);
    if (failed) {
        // The begin of a launch that then failed started nothing.
        if (last != lastStart_.end() && last->second.kind == TLaunchEventKind::Begun &&
            last->second.dueMs == event.dueMs) {
            Forget(key, event.dueMs);
            lastStart_.erase(last);
        }
        return;
    }
    if (last != lastStart_.end()) {
        if (last->second.dueMs == event.dueMs) {
            // The first start of a run counts; its begin only until the start confirms it.
            const bool confirms = !begun && last->second.kind == TLaunchEventKind::Begun;
            if (!confirms && (begun || last->second.startMs <= event.startMs)) return;
        }
        Forget(key, last->second.dueMs);
    }
    byDue_[event.dueMs].push_back(key);
    TLaunchEvent kept = event;
    kept.stdoutTail.clear();
    kept.stderrTail.clear();
    lastStart_.insert_or_assign(std::move(key), std::move(kept));
}

std::optional<TStartedRun> TJournalStartedRuns::StartedBefore(const TScheduleTable& table,
                                                              const TColumnMap& columns, int row,
                                                              std::int64_t dueMs) {
    if (follower_.Changed()) ReadNew();
    const auto due = byDue_.find(dueMs);
    if (due == byDue_.end()) return std::nullopt;
    const std::optional<TRowLaunches> rule = RowLaunchesOf(table, columns, row);
    if (!rule) return std::nullopt;
    for (const std::string& key : due->second) {
        const TLaunchEvent& start = lastStart_.at(key);
        if (rule->Holds(start))
            return TStartedRun{start.startMs, start.trigger, start.kind != TLaunchEventKind::Begun};
    }
    return std::nullopt;
}

std::optional<TStartedRun> TJournalStartedRuns::StillRunning(const TScheduleTable& table,
                                                             const TColumnMap& columns, int row) {
    try {
        const std::optional<TRowLaunches> rule = RowLaunchesOf(table, columns, row);
        if (!rule) return std::nullopt;
        std::optional<TStartedRun> earliest;
        const auto take = [&](const TLaunchEvent& start) {
            if (!earliest || start.startMs < earliest->startMs)
                earliest = TStartedRun{start.startMs, start.trigger};
        };
        if (own_) {
            for (const TLaunchEvent& start : own_->Running())
                if (rule->Holds(start)) take(start);
        }
        if (follower_.Changed()) ReadNew();
        for (const auto& [run, start] : unended_) {
            if (earliest && earliest->startMs <= start.startMs) continue;
            if (rule->Holds(start) && ProcessRunsSince(start.pid, start.startMs)) take(start);
        }
        return earliest;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace tarvimo
