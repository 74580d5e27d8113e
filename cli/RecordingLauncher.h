#pragma once
// A launcher that writes down every launch with its row, and either hands it on to a real
// launcher or answers with a fixed result without starting anything.

#include <string>
#include <string_view>
#include <vector>

#include "cli/TickWatch.h"
#include "core/Launcher.h"

namespace tarvimo::cli {

struct TLaunchRecord {
    int row;
    std::string program;     // Windows-1252, untrimmed, as the tick handed it over
    std::string parameters;  // Windows-1252, trimmed by the tick
    bool started;
};

class TRecordingLauncher final : public TLauncher {
public:
    // Starts nothing; every launch answers `result`.
    TRecordingLauncher(const TTickWatch& watch, bool result) : watch_(watch), result_(result) {}
    // Starts through `inner`.
    TRecordingLauncher(const TTickWatch& watch, TLauncher& inner) : watch_(watch), inner_(&inner) {}

    bool LaunchProgram(std::string_view program, std::string_view parameters) override {
        return LaunchRow({watch_.LaunchingRow(), 0, {}, false}, program, parameters);
    }
    bool LaunchRow(const TLaunchContext& context, std::string_view program,
                   std::string_view parameters) override {
        const bool started = inner_ ? inner_->LaunchRow(context, program, parameters) : result_;
        records_.push_back({watch_.LaunchingRow(), std::string(program), std::string(parameters), started});
        return started;
    }

    const std::vector<TLaunchRecord>& Records() const { return records_; }
    void ClearRecords() { records_.clear(); }

private:
    const TTickWatch& watch_;
    TLauncher* inner_ = nullptr;
    bool result_ = true;
    std::vector<TLaunchRecord> records_;
};

}  // namespace tarvimo::cli
