#pragma once
// The command line of tarvimo-cli: one subcommand and its options.

#include <cstddef>
#include <optional>
#include <string>

#include "core/DateTime.h"

namespace tarvimo::cli {

enum class TCommand { Help, Version, Tick, Next, Check, Run, Autostart, Log };

enum class TAutostartAction { On, Off, Status };

struct TCliOptions {
    TCommand command = TCommand::Help;
    std::string file;  // empty: the program's own "Tarvimo.cfg" (ProgramPlaces.h)
    // tick
    TScheduleDateTime at = 0;
    bool launchSucceeds = true;
    bool write = false;
    // next
    std::optional<TScheduleDateTime> from;
    std::size_t count = 10;
    // autostart
    TAutostartAction autostart = TAutostartAction::Status;
    // log
    int row = 0;  // 0: every row
    bool failedOnly = false;
};

// Throws TUsageError with a one-line reason.
TCliOptions ParseCommandLine(int argc, const char* const* argv);

const char* UsageText();

}  // namespace tarvimo::cli
