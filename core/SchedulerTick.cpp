#include "core/SchedulerTick.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "core/CatchUps.h"
#include "core/Clock.h"
#include "core/Cycle.h"
#include "core/ExtraRun.h"
#include "core/Launcher.h"
#include "core/MissedRuns.h"
#include "core/RetryPlan.h"
#include "core/RowLaunch.h"
#include "core/ScheduleRow.h"
#include "core/ScheduleTable.h"
#include "core/StartedRuns.h"

namespace tarvimo {

TScheduleDateTime AddMinutes(TScheduleDateTime value, std::int32_t minutes) {
    const long double sum =
        static_cast<long double>(value) + static_cast<long double>(minutes) / 60.0L / 24.0L;
    return FromMilliseconds(ToMilliseconds(static_cast<double>(sum)));
}

std::int64_t RollForwardMilliseconds(std::int64_t valueMs, std::int32_t minutes, std::int64_t nowMs) {
    if (valueMs > nowMs || minutes <= 0) return valueMs;
    const std::int64_t step = std::int64_t{minutes} * kMillisecondsPerMinute;
    const std::int64_t cycles = (nowMs - valueMs) / step + 1;
    return valueMs + cycles * step;
}

TScheduleDateTime RollForward(TScheduleDateTime value, std::int32_t minutes, TScheduleDateTime now) {
    const std::int64_t valueMs = ToMilliseconds(value);
    const std::int64_t nowMs = ToMilliseconds(now);
    if (valueMs > nowMs || minutes <= 0) return value;
    return FromMilliseconds(RollForwardMilliseconds(valueMs, minutes, nowMs));
}

TSchedulerTick::TSchedulerTick(TScheduleTable& table, const TClock& clock, TLauncher& launcher,
                               TStatusSink& status)
    : table_(table), clock_(clock), launcher_(launcher), status_(status) {}

std::int64_t TSchedulerTick::NowMs() const {
    return clock_.CurrentMilliseconds();
}

// Whole cycles at once, but the clock is still read anew for every test, so a clock
// that moved on meanwhile rolls the value further, as a cycle-by-cycle loop would.
std::int64_t TSchedulerTick::RollForwardByClock(std::int64_t valueMs, std::int32_t minutes,
                                                std::int64_t nowMs) const {
    while (nowMs >= valueMs) {
        valueMs = RollForwardMilliseconds(valueMs, minutes, nowMs);
        nowMs = NowMs();
    }
    return valueMs;
}

void TSchedulerTick::WriteNextRun(int col, int row, std::int64_t valueMs) {
    TDateTimeTextBuffer text;
    FormatMillisecondsInto(text, valueMs, kNextRunPattern);
    table_.SetCell(col, row, text.view());
}

bool TSchedulerTick::Tick() {
    if (HoldOffTicks > 0) {
        --HoldOffTicks;
        heldOff_ = true;
        return false;
    }
    status_.SetStatusText(1, {});
    const TClockReading start = clock_.CurrentReading();
    status_.SetStatusText(0, FormatDateTimeText(FromMilliseconds(start.localMilliseconds), kClockPattern));
    // Taken before any launch: rows after a slow one compare with this.
    const TTickStart tickStart{
        start.localMilliseconds, DecodeDateTime(FromMilliseconds(start.localMilliseconds)).weekday,
        SkippedSincePreviousTick(start),
        previous_ ? std::optional<std::int64_t>(previous_->localMilliseconds) : std::nullopt, heldOff_};
    previous_ = start;
    heldOff_ = false;

    const int dataRows = table_.RowCount() - 1;
    if (dataRows <= 0) return true;
    const TColumnMap columns = ResolveColumns(table_);
    // Noted by an earlier tick: what this one notes is made up at the next, after its
    // miss was reported.
    std::vector<TExtraRun> extra;
    if (catchUps_ && !catchUps_->Empty()) extra = catchUps_->Take(table_, columns);
    for (int row = 1; row <= dataRows; ++row) HandleRow(row, columns, tickStart);
    // After the due rows: a scheduled run launched just now ends the retries of the one before.
    if (retries_) {
        std::vector<TExtraRun> retries = retries_->Due(table_, columns);
        std::move(retries.begin(), retries.end(), std::back_inserter(extra));
    }
    for (const TExtraRun& run : extra) LaunchExtra(run, columns);
    return true;
}

// Only the zone's offset moving forward skips wall-clock time. A clock set forward by hand,
// a resume from suspend or a long hold-off leave the offset alone or take a minute or more
// of real time: their past runs stay missed, rolled forward without a launch. A run in a
// skipped stretch became due when the change happened, less than a minute ago.
TSchedulerTick::TSkippedTime TSchedulerTick::SkippedSincePreviousTick(const TClockReading& now) const {
    if (!previous_ || now.utcOffsetSeconds <= previous_->utcOffsetSeconds) return {};
    auto utc = [](const TClockReading& r) {
        return r.localMilliseconds - std::int64_t{r.utcOffsetSeconds} * 1000;
    };
    const std::int64_t elapsed = utc(now) - utc(*previous_);
    if (elapsed < 0 || elapsed >= kMillisecondsPerMinute) return {};
    return {previous_->localMilliseconds, now.localMilliseconds};
}

TSchedulerTick::TRowState TSchedulerTick::ReadRow(int row, const TColumnMap& columns,
                                                  const TTickStart& start) const {
    TRowState state;
    const auto cells = table_.ReadCells();
    const TScheduleRow value = ReadScheduleRow(cells, columns, row);
    if (TickReports(value.plan)) {
        state.problem = value.plan;
        state.message = RowPlanMessage(value.plan, row, value.nextRunText);
    }
    if (value.plan != rpRuns) return state;
    state.runs = true;
    state.canonical = value.canonical;
    state.parsedMs = value.nextRunMs;
    const std::string_view cycleText = value.cycleText;

    // Each test reads the clock anew; the weekday is the clock's, not the value's.
    const std::int64_t valueMs = state.parsedMs;
    state.due = valueMs <= NowMs() &&
                (start.skipped.Holds(valueMs) || std::llabs(valueMs - NowMs()) < kMillisecondsPerMinute) &&
                CycleAllowsToday(cycleText, clock_);
    // Launches before this row may have taken longer than the window; what was due
    // when the tick began, on the weekday it began, starts all the same (unless the
    // clock was set back meanwhile, which would start it again once the clock is there).
    if (!state.due)
        state.due =
            start.DueAt(valueMs) && valueMs <= NowMs() && CycleAllowsWeekday(cycleText, start.weekday);
    if (!state.due) state.nowMs = NowMs();  // nothing is written before the roll-forward test
    if (state.due || state.nowMs >= valueMs) state.minutes = CycleMinutes(cycleText);
    return state;
}

void TSchedulerTick::HandleRow(int row, const TColumnMap& columns, const TTickStart& start) {
    const TRowState state = ReadRow(row, columns, start);
    if (!state.message.empty()) {
        status_.SetStatusText(1, state.message);
        status_.TickOutcome(
            {.kind = TTickOutcome::RowProblem, .row = row, .plan = state.problem, .message = state.message});
    }
    if (!state.runs) return;

    std::int64_t valueMs = state.parsedMs;
    std::int64_t nowMs = state.nowMs;
    // Where the runs passed over without a launch begin: after the one launched.
    std::int64_t unlaunchedMs = valueMs;
    if (state.due) {
        std::optional<TStartedRun> startedBefore;
        if (startedRuns_) {
            try {
                startedBefore = startedRuns_->StartedBefore(table_, columns, row, state.parsedMs);
            } catch (...) {
                // Unknown is not started: the launch goes ahead.
            }
        }
        valueMs = RollForwardByClock(valueMs, state.minutes, NowMs());
        unlaunchedMs = valueMs;
        // A clock that ran on by more than a cycle passed over runs after the one launched.
        const std::int64_t step = std::int64_t{state.minutes} * kMillisecondsPerMinute;
        if (valueMs - state.parsedMs > step) unlaunchedMs = state.parsedMs + step;
        WriteNextRun(columns.nextRun, row, valueMs);
        const std::string writtenNextRun = table_.GetCell(columns.nextRun, row);
        const TRowLaunch launch = RowLaunchOf(table_, columns, row);
        std::string reason;
        if (startedBefore) {
            reason = AlreadyStartedReason(*startedBefore);
        } else {
            reason = StillRunningReasonFor(launch, columns);
        }
        if (!reason.empty()) {
            Skip(launch, state.parsedMs, writtenNextRun, reason, std::nullopt);
        } else {
            Launch(launch, state.parsedMs, writtenNextRun);
        }
        nowMs = NowMs();
    }

    if (nowMs >= valueMs) valueMs = RollForwardByClock(valueMs, state.minutes, nowMs);
    if (!state.canonical || valueMs != state.parsedMs) WriteNextRun(columns.nextRun, row, valueMs);
    // Only a row rolled past runs it did not launch pays for the count.
    if (valueMs > unlaunchedMs) ReportMissed(row, columns, start, unlaunchedMs, valueMs, state.minutes);
}

void TSchedulerTick::ReportMissed(int row, const TColumnMap& columns, const TTickStart& start,
                                  std::int64_t fromMs, std::int64_t toMs, std::int32_t minutes) {
    // The wall-clock times a daylight-saving change skipped never came: none of them is
    // missed (what lay there was due, and one launch stood for them all).
    if (start.skipped.upTo > start.skipped.after) toMs = std::min(toMs, start.skipped.after + 1);
    if (toMs <= fromMs) return;
    const std::string cycle = table_.GetCell(columns.cycle, row);
    std::array<bool, 7> days{};  // Monday first
    for (std::size_t i = 0; i < days.size(); ++i)
        days[i] = CycleAllowsWeekday(cycle, static_cast<int>((i + 1) % 7 + 1));
    const TMissedRuns missed = CountMissedRuns(fromMs, minutes, toMs, days);
    if (missed.count == 0) return;
    TMissCause cause = TMissCause::AlreadyPast;
    if (!start.previousMs)
        cause = TMissCause::FirstTick;
    else if (missed.firstMs > *start.previousMs)
        cause = start.heldOff ? TMissCause::HeldOff : TMissCause::BetweenTicks;
    const std::string program = table_.GetCell(columns.program, row);
    const std::string parameters(TrimText(table_.GetCell(columns.parameters, row)));
    const std::string description = table_.GetCell(columns.description, row);
    const std::string nextRun = table_.GetCell(columns.nextRun, row);
    status_.TickOutcome({.kind = TTickOutcome::Missed,
                         .row = row,
                         .program = program,
                         .parameters = parameters,
                         .runMs = missed.firstMs,
                         .nextRun = nextRun,
                         .lastDueMs = missed.lastMs,
                         .missedCount = missed.count,
                         .missCause = cause,
                         .description = description});
    // Options are read for rows that missed runs only.
    if (catchUps_) catchUps_->Note(table_, columns, row, missed.lastMs, cause);
    // Runs of the row came (and went) after a failed one: its retries are over.
    if (retries_) retries_->RowMissed(row, program, parameters, description);
}

void TSchedulerTick::Launch(const TRowLaunch& launch, std::int64_t runMs, const std::string& writtenNextRun) {
    const int row = launch.row;
    table_.SetCell(scMarker, row, kMarkerRunning);
    if (StartRowLaunch(launcher_, launch, runMs)) {
        status_.TickOutcome({.kind = TTickOutcome::Launched,
                             .row = row,
                             .program = launch.program,
                             .parameters = launch.parameters,
                             .runMs = runMs,
                             .nextRun = writtenNextRun});
    } else {
        const std::string message = LaunchFailedMessage(row);
        status_.SetStatusText(1, message);
        status_.TickOutcome({.kind = TTickOutcome::LaunchFailed,
                             .row = row,
                             .program = launch.program,
                             .parameters = launch.parameters,
                             .message = message,
                             .runMs = runMs,
                             .nextRun = writtenNextRun});
    }
    table_.SetCell(scMarker, row, {});
}

std::string TSchedulerTick::StillRunningReasonFor(const TRowLaunch& launch, const TColumnMap& columns) const {
    if (!launch.options.single || !startedRuns_) return {};
    try {
        if (const auto running = startedRuns_->StillRunning(table_, columns, launch.row))
            return StillRunningReason(*running);
    } catch (...) {
        // Unknown is not running: the launch goes ahead.
    }
    return {};
}

void TSchedulerTick::Skip(const TRowLaunch& launch, std::int64_t dueMs, const std::string& nextRun,
                          const std::string& reason, std::optional<TLaunchTrigger> trigger) {
    try {
        launcher_.SkipRow({.row = launch.row, .dueMs = dueMs, .description = launch.description},
                          launch.program, launch.parameters, reason);
    } catch (...) {
        // no error leaves the tick
    }
    status_.TickOutcome({.kind = TTickOutcome::Skipped,
                         .row = launch.row,
                         .program = launch.program,
                         .parameters = launch.parameters,
                         .message = reason,
                         .runMs = dueMs,
                         .nextRun = nextRun,
                         .trigger = trigger});
}

void TSchedulerTick::LaunchExtra(const TExtraRun& run, const TColumnMap& columns) {
    // A run made up by another scheduler of the file, or by this one before a restart,
    // is not made up again.
    if (run.trigger == TLaunchTrigger::CatchUp && startedRuns_) {
        try {
            if (startedRuns_->StartedBefore(table_, columns, run.launch.row, run.dueMs)) return;
        } catch (...) {
            // Unknown is not started.
        }
    }
    const int row = run.launch.row;
    const std::string nextRun = table_.GetCell(columns.nextRun, row);
    // "Einzeln" holds for these launches too: none while the row's previous run still runs.
    if (const std::string reason = StillRunningReasonFor(run.launch, columns); !reason.empty()) {
        Skip(run.launch, run.dueMs, nextRun, reason, run.trigger);
        return;
    }
    table_.SetCell(scMarker, row, kMarkerRunning);
    const bool started = StartRowLaunch(launcher_, run.launch, run.dueMs, run.trigger);
    std::string message;
    if (!started) {
        message = LaunchFailedMessage(row);
        status_.SetStatusText(1, message);
    }
    status_.TickOutcome({.kind = started ? TTickOutcome::Launched : TTickOutcome::LaunchFailed,
                         .row = row,
                         .program = run.launch.program,
                         .parameters = run.launch.parameters,
                         .message = message,
                         .runMs = run.dueMs,
                         .nextRun = nextRun,
                         .trigger = run.trigger});
    table_.SetCell(scMarker, row, {});
}

}  // namespace tarvimo
