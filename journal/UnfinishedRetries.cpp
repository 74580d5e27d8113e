/*
 * Replays journal lines, oldest first, to find the rows whose newest scheduled run ended in
 * failure. Each row key has one series: a scheduled launch opens it, retries and ends with the
 * same due time move it on, and a miss drops it. What stands as failed after the last line is
 * returned, in no particular order. ResumeRetries then hands each series to the retry plan with
 * the columns of the current table.
 */
#include "journal/UnfinishedRetries.h"

#include <unordered_map>

#include "core/RetryPlan.h"
#include "core/ScheduleTable.h"

namespace tarvimo {

namespace {

std::string RowKey(const TLaunchEvent& event) {
    return event.program + '\0' + event.description + '\0' + event.parameters + '\0' +
           std::to_string(event.row);
}

bool IsLaunch(const TLaunchEvent& event) {
    return event.kind == TLaunchEventKind::Started || event.kind == TLaunchEventKind::Opened ||
           event.kind == TLaunchEventKind::Failed;
}

// A run of the schedule itself: the scheduler's, or one made up.
bool IsScheduled(TLaunchTrigger trigger) {
    return trigger == TLaunchTrigger::Tick || trigger == TLaunchTrigger::CommandLine ||
           trigger == TLaunchTrigger::CatchUp;
}

}  // namespace

std::vector<TUnfinishedRetries> UnfinishedRetries(const std::vector<std::string>& lines) {
    struct TState {
        TUnfinishedRetries series;
        bool failed = false;
    };
    std::unordered_map<std::string, TState> rows;
    for (const std::string& line : lines) {
        std::optional<TLaunchEvent> event = ParseJournalLine(line);
        if (!event) continue;
        if (event->kind == TLaunchEventKind::Missed) {
            rows.erase(RowKey(*event));
            continue;
        }
        if (event->dueMs == 0) continue;
        const bool retry = event->trigger == TLaunchTrigger::Retry;
        if (!retry && !IsScheduled(event->trigger)) continue;
        std::string key = RowKey(*event);
        if (IsLaunch(*event) && !retry) {
            event->stdoutTail.clear();
            event->stderrTail.clear();
            // Worked out here because the event is moved into the new state on the next line. That
            // state replaces the row's earlier series, whatever became of it.
            const bool failed = event->kind == TLaunchEventKind::Failed;
            rows.insert_or_assign(std::move(key), TState{{std::move(*event), 0}, failed});
            continue;
        }
        const auto it = rows.find(key);
        // An end may come after the row's next run has started; its older due time keeps it from
        // touching the newer series.
        if (it == rows.end() || it->second.series.failure.dueMs != event->dueMs) continue;
        TState& state = it->second;
        if (IsLaunch(*event)) {
            // A retry counts even if its start failed. A failed run, a started retry and that
            // retry's end with status 1 give made = 1 and failed = true; without the end line,
            // failed stays false and the series is left out.
            ++state.series.made;
            state.failed = event->kind == TLaunchEventKind::Failed;
        } else if (event->kind == TLaunchEventKind::Ended) {
            state.failed = event->IsFailure();
        } else {
            continue;
        }
        event->stdoutTail.clear();
        event->stderrTail.clear();
        // The latest line takes this place even when it is a success; the filter on `failed` below
        // drops such a series.
        state.series.failure = std::move(*event);
    }
    std::vector<TUnfinishedRetries> unfinished;
    for (auto& [key, state] : rows)
        if (state.failed) unfinished.push_back(std::move(state.series));
    return unfinished;
}

void ResumeRetries(TRetryPlan& plan, const TScheduleTable& table,
                   const std::vector<TUnfinishedRetries>& series) {
    if (series.empty()) return;
    const TColumnMap columns = ResolveColumns(table);
    for (const TUnfinishedRetries& one : series) plan.Resume(table, columns, one.failure, one.made);
}

}  // namespace tarvimo
