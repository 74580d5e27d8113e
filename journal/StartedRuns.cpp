/*
 * Feeds journal lines into in-memory indexes and answers from them whether a row's run was started
 * or still runs. ReadNew passes each line that parses to Note, which keeps the open runs by pid
 * and start, and the last scheduled start of each row. Both questions first take in new lines if
 * the journal changed, then narrow the candidates and leave the decision to TRowLaunches::Holds.
 * lastStart_ and byDue_ have to change together: a key filed under a due time needs its entry in
 * lastStart_.
 */
#include "journal/StartedRuns.h"

#include <algorithm>
#include <utility>

#include "journal/RowLaunches.h"

namespace tarvimo {

namespace {

// A due time of 0 means the launch was made for no run of the schedule.
bool IsScheduledStart(const TLaunchEvent& event) {
    return (event.kind == TLaunchEventKind::Started || event.kind == TLaunchEventKind::Opened) &&
           event.trigger != TLaunchTrigger::Button && event.dueMs != 0;
}

// The zero bytes keep the texts apart: without them program "ab" with description "c" would give
// the same key as "a" with "bc".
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
        if (const std::optional<TLaunchEvent> event = ParseJournalLine(line)) Note(*event);
    }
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
    // Run-at-once launches leave here, after unended_ took them in: StillRunning counts them,
    // StartedBefore does not.
    if (!IsScheduledStart(event)) return;
    std::string key = RowKey(event);
    const auto last = lastStart_.find(key);
    if (last != lastStart_.end()) {
        // For one due time the earliest start stays: after a start at 1000, one at 1500 for the
        // same due time changes nothing. A start for another due time replaces the entry.
        if (last->second.dueMs == event.dueMs && last->second.startMs <= event.startMs) return;
        const auto due = byDue_.find(last->second.dueMs);
        // The key leaves its old due time before it is filed under the new one, and an emptied
        // list goes too, so byDue_ does not grow with each past run.
        if (due != byDue_.end()) {
            std::erase(due->second, key);
            if (due->second.empty()) byDue_.erase(due);
        }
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
        // The due time only picks candidates. at() finds each, as Note files a key in both maps.
        const TLaunchEvent& start = lastStart_.at(key);
        if (rule->Holds(start)) return TStartedRun{start.startMs, start.trigger};
    }
    return std::nullopt;
}

std::optional<TStartedRun> TJournalStartedRuns::StillRunning(const TScheduleTable& table,
                                                             const TColumnMap& columns, int row) {
    // An exception below ends as "no run known" and does not reach the caller.
    try {
        const std::optional<TRowLaunches> rule = RowLaunchesOf(table, columns, row);
        if (!rule) return std::nullopt;
        std::optional<TStartedRun> earliest;
        const auto take = [&](const TLaunchEvent& start) {
            if (!earliest || start.startMs < earliest->startMs)
                earliest = TStartedRun{start.startMs, start.trigger};
        };
        if (own_) {
            // These need no look at /proc: their end events take them out of memory.
            for (const TLaunchEvent& start : own_->Running())
                if (rule->Holds(start)) take(start);
        }
        if (follower_.Changed()) ReadNew();
        for (const auto& [run, start] : unended_) {
            // A start no earlier than the one in hand cannot change the answer, which spares the
            // rule and the reading of /proc.
            if (earliest && earliest->startMs <= start.startMs) continue;
            if (rule->Holds(start) && ProcessRunsSince(start.pid, start.startMs)) take(start);
        }
        return earliest;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace tarvimo
