/*
 * Turns recorded failures of scheduled runs into timed retries. The recorder from Watching, or
 * Take, puts copies of relevant events into a mutex-guarded inbox, from any thread. Due empties
 * that inbox through Read, which begins, reschedules or ends series, and then hands out the series
 * whose time has come. The outcome of such a retry comes back through the inbox as another event
 * and decides whether the series goes on. The series list has no lock, so Due, Resume, RowMissed
 * and NextDueMs must not run at the same time.
 */
#include "core/RetryPlan.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

#include "core/Clock.h"
#include "core/Cp1252.h"
#include "core/RunOptions.h"
#include "core/ScheduleRow.h"

namespace tarvimo {

namespace {

// The events of the schedule's own runs: run-at-once launches are the user's, retried by
// nobody; skips, misses and gaps start nothing.
bool Matters(const TLaunchEvent& event) {
    switch (event.kind) {
        case TLaunchEventKind::Started:
        case TLaunchEventKind::Opened:
        case TLaunchEventKind::Failed:
        case TLaunchEventKind::Ended:
            break;
        default:
            return false;
    }
    // A dueMs of 0 names no scheduled run, so there would be no due time to tie a series to.
    return event.dueMs != 0 && event.trigger != TLaunchTrigger::Button &&
           event.trigger != TLaunchTrigger::RunNow;
}

// The same row's launch, as the events name it.
bool SameRow(const TLaunchEvent& a, const TLaunchEvent& b) {
    // Exact comparison, row number included: a series is found again only while its stored texts
    // and row equal those in the events.
    return a.row == b.row && a.program == b.program && a.description == b.description &&
           a.parameters == b.parameters;
}

}  // namespace

// Held by shared_ptr from the plan and from the recorders it hands out, so a late event still
// finds a valid inbox after the plan is gone. The two flags are atomic because they are read
// without the mutex.
struct TRetryPlan::TInbox {
    std::mutex mutex;
    std::vector<TLaunchEvent> events;
    std::atomic<bool> waiting{false};
    std::atomic<bool> closed{false};

    void Put(const TLaunchEvent& event) noexcept {
        if (closed.load() || !Matters(event)) return;
        try {
            TLaunchEvent kept = event;
            // The output tails play no part in matching or timing, so they are not kept in memory.
            kept.stdoutTail.clear();
            kept.stderrTail.clear();
            std::lock_guard lock(mutex);
            events.push_back(std::move(kept));
            // Set under the mutex together with the push, so the flag and the list agree for
            // whoever holds the lock.
            waiting = true;
        } catch (...) {
            // Out of memory: this failure is not retried; the launch itself goes on.
        }
    }
};

namespace {

// Shows each event to a callback before passing it on to the next recorder, if there is one.
class TWatchingRecorder final : public TLaunchRecorder {
public:
    TWatchingRecorder(std::shared_ptr<TLaunchRecorder> next, std::function<void(const TLaunchEvent&)> put)
        : next_(std::move(next)), put_(std::move(put)) {}
    void Record(TLaunchEvent event) override {
        // Must come before the move below, which leaves the event's contents unspecified.
        put_(event);
        if (next_) next_->Record(std::move(event));
    }

private:
    std::shared_ptr<TLaunchRecorder> next_;
    std::function<void(const TLaunchEvent&)> put_;
};

}  // namespace

TRetryPlan::TRetryPlan(const TClock& clock, TRowOfLaunch rowOf)
    : clock_(clock), rowOf_(std::move(rowOf)), inbox_(std::make_shared<TInbox>()) {}

TRetryPlan::~TRetryPlan() {
    // Recorders that outlive the plan stop collecting from here on, since nobody would empty the
    // inbox again.
    inbox_->closed = true;
}

std::shared_ptr<TLaunchRecorder> TRetryPlan::Watching(std::shared_ptr<TLaunchRecorder> next) {
    // The lambda captures the inbox and not this, which is what lets the recorder outlive the
    // plan.
    return std::make_shared<TWatchingRecorder>(
        std::move(next), [inbox = inbox_](const TLaunchEvent& event) { inbox->Put(event); });
}

void TRetryPlan::Take(const TLaunchEvent& event) {
    inbox_->Put(event);
}

std::vector<TRetryPlan::TSeries>::iterator TRetryPlan::Find(const TLaunchEvent& event) {
    return std::find_if(series_.begin(), series_.end(), [&](const TSeries& series) {
        return series.last.dueMs == event.dueMs && SameRow(series.last, event);
    });
}

void TRetryPlan::Read(const TLaunchEvent& event, const TScheduleTable& table, const TColumnMap& columns) {
    const bool retry = event.trigger == TLaunchTrigger::Retry;
    // Ends are left out because a long run may end after a newer one has begun; its older due time
    // must not wipe out the newer series.
    if (!retry && event.kind != TLaunchEventKind::Ended) {
        // A new run of the schedule: the row's retries of an earlier one are over.
        std::erase_if(series_, [&](const TSeries& series) {
            return series.last.dueMs != event.dueMs && SameRow(series.last, event);
        });
    }
    if (event.kind == TLaunchEventKind::Started || event.kind == TLaunchEventKind::Opened) return;
    const bool failed = event.IsFailure();
    const auto series = Find(event);
    if (retry) {
        if (series == series_.end()) return;
        // With 2 retries allowed, the first one failing finds made 1 and sets a new time; the
        // second finds made 2 and the series ends.
        if (!failed || series->made >= series->allowed)
            series_.erase(series);
        else
            series->atMs = event.timeMs + series->intervalMs;
        return;
    }
    // A second failure event for the same due time finds the series already there and does not
    // restart its count.
    if (failed && series == series_.end()) Begin(table, columns, event, 0);
}

void TRetryPlan::Begin(const TScheduleTable& table, const TColumnMap& columns, const TLaunchEvent& failure,
                       int made) {
    if (columns.options < 0) return;
    const std::optional<int> row = rowOf_ ? rowOf_(table, columns, failure) : std::nullopt;
    if (!row) return;
    TRunOptions options;
    {
        const auto cells = table.ReadCells();
        options = ReadRowRunOptions(cells, columns, *row);
    }
    if (options.retries <= made) return;
    TSeries fresh;
    fresh.last = failure;
    fresh.last.stdoutTail.clear();
    fresh.last.stderrTail.clear();
    fresh.made = made;
    fresh.allowed = options.retries;
    // A negative interval counts as 0, which makes the retry due at the failure's own time.
    fresh.intervalMs = std::max<std::int64_t>(options.retryIntervalMs, 0);
    fresh.atMs = failure.timeMs + fresh.intervalMs;
    series_.push_back(std::move(fresh));
}

void TRetryPlan::Resume(const TScheduleTable& table, const TColumnMap& columns, const TLaunchEvent& failure,
                        int made) {
    if (Find(failure) == series_.end()) Begin(table, columns, failure, made);
}

void TRetryPlan::RowMissed(int row, std::string_view program, std::string_view parameters,
                           std::string_view description) {
    if (series_.empty()) return;
    // The table's texts are Windows-1252 while the series hold UTF-8, so they are converted before
    // comparing.
    const std::string programUtf8 = Cp1252ToUtf8(program);
    const std::string parametersUtf8 = Cp1252ToUtf8(parameters);
    const std::string descriptionUtf8 = Cp1252ToUtf8(description);
    std::erase_if(series_, [&](const TSeries& series) {
        return series.last.row == row && series.last.program == programUtf8 &&
               series.last.parameters == parametersUtf8 && series.last.description == descriptionUtf8;
    });
}

std::vector<TExtraRun> TRetryPlan::Due(const TScheduleTable& table, const TColumnMap& columns) {
    if (inbox_->waiting.load()) {
        std::vector<TLaunchEvent> events;
        {
            std::lock_guard lock(inbox_->mutex);
            // Swapping keeps the lock short: recording threads need not wait while the events are
            // read against the table.
            events.swap(inbox_->events);
            inbox_->waiting = false;
        }
        for (const TLaunchEvent& event : events) Read(event, table, columns);
    }
    std::vector<TExtraRun> due;
    if (series_.empty()) return due;
    const std::int64_t nowMs = clock_.CurrentMilliseconds();
    for (auto series = series_.begin(); series != series_.end();) {
        if (!series->atMs || *series->atMs > nowMs) {
            ++series;
            continue;
        }
        // Looked up afresh because rows may have moved since the failure.
        const std::optional<int> row = rowOf_ ? rowOf_(table, columns, series->last) : std::nullopt;
        bool runs = false;
        if (row) {
            const auto cells = table.ReadCells();
            runs = ReadScheduleRow(cells, columns, *row).plan == rpRuns;
        }
        if (!runs) {
            // Removed, changed or switched off since: no more retries for it.
            series = series_.erase(series);
            continue;
        }
        TExtraRun run{RowLaunchOf(table, columns, *row), series->last.dueMs, TLaunchTrigger::Retry};
        // Its events name the row as this launch hands it over.
        series->last.row = *row;
        // The retry's own events are matched against these texts, so they must equal what is
        // launched now, in UTF-8. The due time stays that of the original run.
        series->last.program = Cp1252ToUtf8(run.launch.program);
        series->last.description = Cp1252ToUtf8(run.launch.description);
        series->last.parameters = Cp1252ToUtf8(run.launch.parameters);
        ++series->made;
        // No time is set while the retry runs; its failure sets the next one in Read.
        series->atMs.reset();
        due.push_back(std::move(run));
        ++series;
    }
    return due;
}

std::optional<std::int64_t> TRetryPlan::NextDueMs() const {
    // Unread events may hold a failure whose retry time is not known yet, so the answer is now,
    // which leads the caller to Due.
    if (inbox_->waiting.load()) return clock_.CurrentMilliseconds();
    std::optional<std::int64_t> first;
    for (const TSeries& series : series_)
        if (series.atMs && (!first || *series.atMs < *first)) first = series.atMs;
    return first;
}

}  // namespace tarvimo
