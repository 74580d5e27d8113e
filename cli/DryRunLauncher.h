#pragma once
// The launcher of `tarvimo-cli tick`: starts nothing and answers every launch with a fixed
// result. The launches themselves reach the command as the tick's outcomes.

#include <string_view>

#include "core/Launcher.h"

namespace tarvimo::cli {

class TDryRunLauncher final : public TLauncher {
public:
    explicit TDryRunLauncher(bool result) : result_(result) {}

    bool LaunchProgram(std::string_view, std::string_view) override { return result_; }

private:
    bool result_;
};

}  // namespace tarvimo::cli
