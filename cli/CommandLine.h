#pragma once
// The command line of tarvimo-cli: one subcommand, its words and its options. Every command and
// option is a row of the tables in CommandLine.cpp, which also write the usage text: a new
// option is one row there, a field here and its name in the commands that take it.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/DateTime.h"

namespace tarvimo::cli {

enum class TCommand { Help, Version, Tick, Next, Check, Run, Autostart, Log };

enum class TAutostartAction { On, Off, Status };

struct TCliOptions {
    TCommand command = TCommand::Help;
    std::vector<std::string> arguments;  // the words after the command, as given
    std::string file;                    // empty: the program's own "Tarvimo.cfg" (ProgramPlaces.h)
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

std::string UsageText();

}  // namespace tarvimo::cli
