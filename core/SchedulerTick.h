#pragma once
// The one-second tick as UI-free code: launches due rows, rolls next runs forward by
// whole cycles, reports problem rows through two status slots.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/Clock.h"
#include "core/DateTime.h"
#include "core/LaunchEvent.h"
#include "core/RowPlan.h"

namespace tarvimo {

class TScheduleTable;
struct TRowLaunch;
class TLauncher;
class TStartedRuns;
class TCatchUps;
class TRetryPlan;
struct TExtraRun;
struct TColumnMap;

// Why runs were missed, as far as the tick can tell; the front end, which knows whether
// the scheduler switch was off, says it in words (journal/MissedRuns.h).
enum class TMissCause {
    FirstTick,     // the first full tick: the program was not running before
    BetweenTicks,  // due between the last full tick and this one: nothing ticked meanwhile
    HeldOff,       // the same, while ticks were held off (a cell was edited)
    AlreadyPast,   // already past at the last full tick: typed in, read or switched on so
};

// What the tick did with a row, for those who act on it: each launch, each row it
// reported, and each roll-forward past runs that would have launched (Missed: the row's
// runs on allowed weekdays it passed over, one outcome per row and tick). Texts are
// Windows-1252 views, valid during the call only.
struct TTickOutcome {
    enum TKind { Launched, LaunchFailed, RowProblem, Missed, Skipped };
    TKind kind = Launched;
    int row = 0;                    // a launch: the row it was made for, as the launch context says
    TRowPlan plan = rpRuns;         // RowProblem: why the tick passes over the row
    std::string_view program{};     // a launch: the program text as handed over, untrimmed
    std::string_view parameters{};  // a launch: trimmed
    std::string_view message{};     // the text written to panel 1; empty for a launch that started;
                                    // Skipped: why (UTF-8, not written to panel 1)
    std::int64_t runMs = 0;         // a launch: the next run it was made for
    std::string_view nextRun{};     // a launch: the next run the tick wrote in its place
    // Missed: runMs is the first missed run, lastDueMs the last, missedCount how many;
    // program, parameters and description are the row's, nextRun the one written.
    std::int64_t lastDueMs = 0;
    std::int64_t missedCount = 0;
    TMissCause missCause = TMissCause::FirstTick;
    std::string_view description{};
    // A launch the row's options added (CatchUp, Retry): runMs is the run it stands for,
    // nextRun the row's next run, which it left alone. Nothing for the tick's own.
    std::optional<TLaunchTrigger> trigger{};
};

// Panel 0: the clock; panel 1: the last row message. Texts are Windows-1252 bytes. The tick
// hands every outcome over beside the texts, so nobody reads the texts back.
class TStatusSink {
public:
    virtual ~TStatusSink() = default;
    virtual void SetStatusText(int panel, std::string_view text) = 0;
    virtual void TickOutcome(const TTickOutcome& outcome) { (void)outcome; }
};

// value + minutes, rounded to the nearest whole millisecond.
TScheduleDateTime AddMinutes(TScheduleDateTime value, std::int32_t minutes);

// The first value + k*minutes (k >= 0, on whole milliseconds, as repeated AddMinutes
// gives it) that lies after now; the value itself when it already does. minutes > 0.
TScheduleDateTime RollForward(TScheduleDateTime value, std::int32_t minutes, TScheduleDateTime now);
// The same on millisecond counts: the first valueMs + k*minutes*60000 (k >= 0) above nowMs.
std::int64_t RollForwardMilliseconds(std::int64_t valueMs, std::int32_t minutes, std::int64_t nowMs);

class TSchedulerTick {
public:
    TSchedulerTick(TScheduleTable& table, const TClock& clock, TLauncher& launcher, TStatusSink& status);

    // Ticks still to skip. Starts at 3; an opened cell editor sets 30.
    std::int32_t HoldOffTicks = 3;

    // Asked before each launch whether the run was started already (by another scheduler
    // of this file), and for a row whose options say "Einzeln" whether its previous run
    // still runs: such a row is not launched but rolled forward all the same, reported
    // as Skipped and handed to the launcher's SkipRow. Null: every due row is launched.
    void SetStartedRuns(TStartedRuns* startedRuns) { startedRuns_ = startedRuns; }

    // The row options' own launches, after the due rows of each full tick: missed runs
    // made up (noted as the tick reports them; made up at the next full tick, unless the
    // started runs know the run was started already) and failed runs started again.
    // Either may be null. Neither moves a next run; "Einzeln" holds for them as for the
    // row's own runs (asked of the started runs, reported as Skipped with the trigger).
    void SetCatchUps(TCatchUps* catchUps) { catchUps_ = catchUps; }
    void SetRetries(TRetryPlan* retries) { retries_ = retries; }

    // One tick. Returns false when it was held off (nothing looked at).
    // Changed cells reach the window through the table's cell observer, which fires
    // only for real changes: the "*" marker around a launch, next runs that moved or
    // were rewritten in canonical form. The launcher returns without running an event
    // loop (what it must wait for it asks beforehand), so nothing else touches the
    // table during a tick and no tick runs inside another.
    bool Tick();

private:
    // The wall-clock times a daylight-saving change just skipped (the clocks went forward
    // between the previous full tick and this one): a next run in (after, upTo] is due.
    struct TSkippedTime {
        std::int64_t after = 0;
        std::int64_t upTo = 0;  // after == upTo: nothing skipped
        bool Holds(std::int64_t ms) const { return ms > after && ms <= upTo; }
    };
    TSkippedTime SkippedSincePreviousTick(const TClockReading& now) const;

    // The tick's own start. A row due then still starts when the launches before it
    // carried the clock past its minute: slow launching must not drop rows.
    struct TTickStart {
        std::int64_t ms = 0;
        int weekday = 0;
        TSkippedTime skipped;
        std::optional<std::int64_t> previousMs;  // the last full tick's start, if any
        bool heldOff = false;                    // ticks were held off since then
        bool DueAt(std::int64_t valueMs) const {
            return valueMs <= ms && (skipped.Holds(valueMs) || ms - valueMs < kMillisecondsPerMinute);
        }
    };

    // What a row asks of the tick, read before anything in the table changes.
    struct TRowState {
        bool runs = false;  // a valid next run and cycle: the tick may move it
        bool canonical = false;
        bool due = false;
        std::int64_t parsedMs = 0;
        std::int64_t nowMs = 0;     // the clock read after the due test (when not due)
        std::int32_t minutes = 0;   // the cycle, worked out only when the value moves
        TRowPlan problem = rpRuns;  // a plan the tick reports in the status bar
        std::string message;        // its report
    };
    TRowState ReadRow(int row, const TColumnMap& columns, const TTickStart& start) const;
    void HandleRow(int row, const TColumnMap& columns, const TTickStart& start);
    std::int64_t NowMs() const;
    // Rolls while the clock (nowMs first, then read anew) is not earlier than the value.
    std::int64_t RollForwardByClock(std::int64_t valueMs, std::int32_t minutes, std::int64_t nowMs) const;
    void WriteNextRun(int col, int row, std::int64_t valueMs);
    // Reports the runs in [fromMs, toMs) the cycle allows as missed; the caller knows
    // there is at least one cycle between them.
    void ReportMissed(int row, const TColumnMap& columns, const TTickStart& start, std::int64_t fromMs,
                      std::int64_t toMs, std::int32_t minutes);
    // The launch of a due row with the "*" marker around it, and its outcome reported.
    void Launch(const TRowLaunch& launch, std::int64_t runMs, const std::string& writtenNextRun);
    // A made-up run or a retry, the same way, its outcome carrying its trigger.
    void LaunchExtra(const TExtraRun& run, const TColumnMap& columns);
    // Why a row with "Einzeln" must wait (its previous run still runs), or empty.
    std::string StillRunningReasonFor(const TRowLaunch& launch, const TColumnMap& columns) const;
    // A due run not launched: the launcher notes it, the sink hears of it.
    void Skip(const TRowLaunch& launch, std::int64_t dueMs, const std::string& nextRun,
              const std::string& reason, std::optional<TLaunchTrigger> trigger);

    TScheduleTable& table_;
    const TClock& clock_;
    TLauncher& launcher_;
    TStatusSink& status_;
    TStartedRuns* startedRuns_ = nullptr;
    TCatchUps* catchUps_ = nullptr;
    TRetryPlan* retries_ = nullptr;
    std::optional<TClockReading> previous_;  // the clock at the start of the last full tick
    bool heldOff_ = false;                   // a tick was held off since the last full one
};

}  // namespace tarvimo
