#pragma once
// What the tests give the tick in place of a window and a desktop: a launcher that writes
// down every launch and starts nothing, and status sinks. The clock is core's TManualClock.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Clock.h"
#include "core/LaunchRecorder.h"
#include "core/Launcher.h"
#include "core/ScheduleTable.h"
#include "core/SchedulerTick.h"

namespace tarvimo::test {

struct TRecordedLaunch {
    std::string program;                    // as handed over, untrimmed
    std::string parameters;                 // trimmed by the caller
    int row = 0;                            // from the launch context; 0 for a bare LaunchProgram
    std::string markerDuringLaunch;         // the row's marker cell during the launch (with a table)
    TClockReading at;                       // the clock at the launch (with a clock)
    std::int64_t dueMs = 0;                 // from the launch context: the next run it was made for
    std::optional<TLaunchTrigger> trigger;  // from the launch context: who asked, when not the tick
    std::int64_t timeLimitMs = 0;           // from the launch context: the row's time limit
};

class TRecordingLauncher final : public TLauncher {
public:
    // With a table, each launch notes its row's marker; with a clock, when it was made.
    explicit TRecordingLauncher(const TScheduleTable* table = nullptr, const TClock* clock = nullptr)
        : table_(table), clock_(clock) {}

    bool LaunchProgram(std::string_view program, std::string_view parameters) override {
        return LaunchRow({}, program, parameters);
    }
    bool LaunchRow(const TLaunchContext& context, std::string_view program,
                   std::string_view parameters) override {
        TRecordedLaunch launch{std::string(program), std::string(parameters), context.row, {}, {}, 0, {}};
        if (table_) launch.markerDuringLaunch = table_->GetCell(scMarker, context.row);
        if (clock_) launch.at = clock_->CurrentReading();
        launch.dueMs = context.dueMs;
        launch.trigger = context.trigger;
        launch.timeLimitMs = context.timeLimitMs;
        launches.push_back(std::move(launch));
        if (during) during();
        return answer ? answer(program) : result;
    }

    void SkipRow(const TLaunchContext& context, std::string_view program, std::string_view,
                 const std::string& reason) override {
        skips.push_back({context.row, context.dueMs, std::string(program), reason});
    }

    std::vector<TRecordedLaunch> launches;
    // Each due row the tick passed over as started already.
    struct TSkip {
        int row = 0;
        std::int64_t dueMs = 0;
        std::string program;
        std::string reason;
    };
    std::vector<TSkip> skips;
    bool result = true;
    std::function<bool(std::string_view program)> answer;  // when set, answers instead of result
    std::function<void()> during;                          // runs inside each launch

private:
    const TScheduleTable* table_;
    const TClock* clock_;
};

// A launcher that records its launches as the desktop's does, into a recorder: a start, or
// a failure when `fails` says so, and the program's end when the test says it ended. Texts
// go into the events as handed over (the desktop's converts them to UTF-8: keep to ASCII).
class TJournallingLauncher final : public TLauncher {
public:
    TJournallingLauncher(const TClock& clock, std::shared_ptr<TLaunchRecorder> recorder)
        : clock_(clock), recorder_(std::move(recorder)) {}

    bool LaunchProgram(std::string_view program, std::string_view parameters) override {
        return LaunchRow({}, program, parameters);
    }
    bool LaunchRow(const TLaunchContext& context, std::string_view program,
                   std::string_view parameters) override {
        TLaunchEvent event;
        event.trigger = context.trigger.value_or(TLaunchTrigger::Tick);
        event.timeMs = event.startMs = clock_.CurrentMilliseconds();
        event.dueMs = context.dueMs;
        event.row = context.row;
        event.description = std::string(context.description);
        event.program = std::string(program);
        event.parameters = std::string(parameters);
        const bool starts = !fails || !fails(launches.size());
        event.kind = starts ? TLaunchEventKind::Started : TLaunchEventKind::Failed;
        launches.push_back(event);
        recorder_->Record(event);
        return starts;
    }
    // The program of launch `index` ended now with `exitCode`.
    void End(std::size_t index, int exitCode) {
        TLaunchEvent event = launches.at(index);
        event.kind = TLaunchEventKind::Ended;
        event.timeMs = clock_.CurrentMilliseconds();
        event.exitCode = exitCode;
        event.durationMs = event.timeMs - event.startMs;
        recorder_->Record(event);
    }

    std::vector<TLaunchEvent> launches;
    std::function<bool(std::size_t index)> fails;  // whether the launch of this index fails

private:
    const TClock& clock_;
    std::shared_ptr<TLaunchRecorder> recorder_;
};

class TNullStatus final : public TStatusSink {
public:
    void SetStatusText(int, std::string_view) override {}
};

// The panels as the tick left them, how often it wrote, and every outcome it reported.
class TRecordingStatus final : public TStatusSink {
public:
    void SetStatusText(int panel, std::string_view text) override {
        panels[panel] = std::string(text);
        ++writes;
    }
    void TickOutcome(const TTickOutcome& outcome) override {
        outcomes.push_back({outcome.kind, outcome.row, outcome.plan, std::string(outcome.message),
                            outcome.runMs, outcome.lastDueMs, outcome.missedCount, outcome.missCause});
    }

    struct TOutcome {
        TTickOutcome::TKind kind;
        int row;
        TRowPlan plan;
        std::string message;
        std::int64_t runMs = 0;  // Missed: the first missed run, the last, how many, why
        std::int64_t lastDueMs = 0;
        std::int64_t missedCount = 0;
        TMissCause missCause = TMissCause::FirstTick;
    };
    // The Missed outcomes only.
    std::vector<TOutcome> Missed() const {
        std::vector<TOutcome> missed;
        for (const TOutcome& o : outcomes)
            if (o.kind == TTickOutcome::Missed) missed.push_back(o);
        return missed;
    }
    std::string panels[2] = {"old clock", "old message"};
    int writes = 0;
    std::vector<TOutcome> outcomes;
};

}  // namespace tarvimo::test
