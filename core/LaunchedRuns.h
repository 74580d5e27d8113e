#pragma once
// The runs the tick started lately, so that a schedule read again from its file does not
// start them a second time. Another program that saved the file meanwhile read it before
// the tick rolled those runs forward: the file still holds each as due, and within its
// minute the next tick would start it again. Carried over, such a row goes on from the
// next run the tick wrote.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/SchedulerTick.h"

namespace tarvimo {

class TScheduleTable;

class TLaunchedRuns {
public:
    // A run no longer due by now cannot start twice: it is forgotten after this long.
    static constexpr std::int64_t kRememberMs = 2 * 60 * 1000;

    // Notes a launch the tick made (started or not: it was tried and rolled forward), or
    // skipped as started already;
    // other outcomes are passed over.
    void Record(const TTickOutcome& outcome, std::int64_t nowMs) {
        if (outcome.kind == TTickOutcome::Launched || outcome.kind == TTickOutcome::LaunchFailed ||
            outcome.kind == TTickOutcome::Skipped)
            Record(outcome.program, outcome.parameters, outcome.runMs, outcome.nextRun, nowMs);
    }
    // The same from the launch's parts: the program text as handed over, the trimmed
    // parameters, the run it was made for and the next run the tick wrote.
    void Record(std::string_view program, std::string_view parameters, std::int64_t runMs,
                std::string_view nextRun, std::int64_t nowMs);

    // Rows of a table just read that still carry a noted run (the same program text,
    // trimmed parameters and next run) get the next run the tick wrote; each note moves
    // one row. Returns how many rows moved. Runs from before nowMs - kRememberMs go first.
    int CarryOver(TScheduleTable& table, std::int64_t nowMs);

    bool Empty() const { return runs_.empty(); }

private:
    struct TRun {
        std::string program;
        std::string parameters;
        std::int64_t runMs = 0;
        std::string nextRun;
    };
    void Forget(std::int64_t nowMs);

    std::vector<TRun> runs_;
};

}  // namespace tarvimo
