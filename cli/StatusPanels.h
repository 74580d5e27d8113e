#pragma once
// The tick's two status slots without a window: the last text of each panel, and every
// outcome the tick reported (the window shows only the last message).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/SchedulerTick.h"

namespace tarvimo::cli {

// A TTickOutcome with its texts kept (Windows-1252).
struct TTickRecord {
    TTickOutcome::TKind kind;
    int row;
    TRowPlan plan;
    std::string program;
    std::string parameters;
    std::string message;
    std::int64_t runMs;      // a launch: the run it was made for
    std::string nextRun;     // a launch: the next run written in its place
    std::int64_t lastDueMs;  // Missed: as the outcome has them
    std::int64_t missedCount;
    TMissCause missCause;
    std::string description;
    std::optional<TLaunchTrigger> trigger;  // a launch the row's options added

    // The outcome again, its texts pointing into this record.
    TTickOutcome Outcome() const {
        return {kind,    row,       plan,        program,   parameters,  message, runMs,
                nextRun, lastDueMs, missedCount, missCause, description, trigger};
    }
};

class TStatusPanels final : public TStatusSink {
public:
    void SetStatusText(int panel, std::string_view text) override {
        if (panel < 0 || panel > 1) return;
        panels_[panel] = text;
    }
    void TickOutcome(const TTickOutcome& o) override {
        outcomes_.push_back({o.kind, o.row, o.plan, std::string(o.program), std::string(o.parameters),
                             std::string(o.message), o.runMs, std::string(o.nextRun), o.lastDueMs,
                             o.missedCount, o.missCause, std::string(o.description), o.trigger});
    }

    const std::string& Panel(int panel) const { return panels_[panel]; }
    // In the order the tick reported them.
    const std::vector<TTickRecord>& Outcomes() const { return outcomes_; }
    void ClearOutcomes() { outcomes_.clear(); }

private:
    std::string panels_[2];
    std::vector<TTickRecord> outcomes_;
};

}  // namespace tarvimo::cli
