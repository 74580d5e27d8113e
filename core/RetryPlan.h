#pragma once
// The failed runs a row's "Wiederholen N mal alle D" starts again. A run of the schedule
// (the tick's, tarvimo-cli run's, a made-up one) that failed to start or ended with a
// status other than 0 (a time limit counts) gets up to N more starts, each D after the
// failure before it; a success ends the series, and so does a new scheduled run of the
// row (its own failure begins a new one). The row's next run is not moved by them.
//
// Failures and ends arrive as the launcher records them, ends on the child watcher's
// thread: the recorder this plan hands out passes every event on to the journal and
// keeps those that matter in an inbox; the scheduler's thread reads the inbox when it
// asks for the retries due. Only a row with a failure has its options read.
//
// Retries still pending when a scheduler stops are taken up by the next one from the
// journal (journal/UnfinishedRetries.h): a series whose last run failed, and that no
// later run of the row (a start, or runs missed while no scheduler ran) ended.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/ExtraRun.h"
#include "core/LaunchEvent.h"
#include "core/LaunchRecorder.h"
#include "core/ScheduleTable.h"

namespace tarvimo {

class TClock;

// The data row of the table a recorded launch belongs to now (the journal's rule:
// journal/RowLaunches.h), or nullopt when none does.
using TRowOfLaunch =
    std::function<std::optional<int>(const TScheduleTable&, const TColumnMap&, const TLaunchEvent&)>;

class TRetryPlan {
public:
    TRetryPlan(const TClock& clock, TRowOfLaunch rowOf);
    ~TRetryPlan();
    TRetryPlan(const TRetryPlan&) = delete;
    TRetryPlan& operator=(const TRetryPlan&) = delete;

    // The recorder to give the launcher: every event goes on to `next` (may be null); the
    // failures, ends and starts of the schedule's runs are kept for this plan. It may
    // outlive the plan (a watcher still holding it); it then only passes events on.
    std::shared_ptr<TLaunchRecorder> Watching(std::shared_ptr<TLaunchRecorder> next);

    // The same events handed over directly (any thread).
    void Take(const TLaunchEvent& event);

    // A series the journal tells of, after `made` retries, its last failure `failure`:
    // pending again when the row (found by rowOf) still allows more.
    void Resume(const TScheduleTable& table, const TColumnMap& columns, const TLaunchEvent& failure,
                int made);

    // The tick rolled the row past runs it did not launch: they came after the failed one,
    // so its retries are over. Texts Windows-1252, as the table holds them.
    void RowMissed(int row, std::string_view program, std::string_view parameters,
                   std::string_view description);

    // The retries due now, taken: the events that came since read first. Each is for the
    // row as it is now (found by rowOf, and only while it runs), for the run it retries.
    // Costs what came and what is pending, nothing per row of the table.
    std::vector<TExtraRun> Due(const TScheduleTable& table, const TColumnMap& columns);

    // When the first pending retry is due; nowMs when events wait to be read (they may
    // bring one). Nothing when there is nothing to do.
    std::optional<std::int64_t> NextDueMs() const;

private:
    struct TInbox;
    struct TSeries {
        TLaunchEvent last;  // the launch it follows (texts, row, due), without output
        int made = 0;       // retries started so far
        int allowed = 0;
        std::int64_t intervalMs = 0;
        std::optional<std::int64_t> atMs;  // the next retry; nothing while one runs
    };
    void Read(const TLaunchEvent& event, const TScheduleTable& table, const TColumnMap& columns);
    // A series for the failure when the row's options ask for more than `made` retries.
    void Begin(const TScheduleTable& table, const TColumnMap& columns, const TLaunchEvent& failure, int made);
    std::vector<TSeries>::iterator Find(const TLaunchEvent& event);

    const TClock& clock_;
    TRowOfLaunch rowOf_;
    std::shared_ptr<TInbox> inbox_;
    std::vector<TSeries> series_;
};

}  // namespace tarvimo
