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

enum class TCommand {
    Help,
    Version,
    Tick,
    Next,
    Check,
    Run,
    Autostart,
    Log,
    List,
    Add,
    Set,
    Enable,
    Disable,
    Remove,
    Import,
    Export,
};

enum class TExportFormat { Crontab, Systemd, Kubernetes };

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
    bool force = false;  // replace or remove an entry of the same name that is not Tarvimo's
    // log
    int row = 0;  // 0: every row; set, enable, disable, remove: the row they change; export: the one row
    bool failedOnly = false;
    bool missedOnly = false;
    // list, next, check, log: one JSON document instead of lines
    bool json = false;
    // add, set: the texts given (UTF-8, as typed), each only when given
    std::optional<std::string> program, description, nextRun, cycle, parameters;
    bool off = false;
    // import
    std::string crontab;  // a file name, "-" for standard input
    // export
    TExportFormat format = TExportFormat::Crontab;
    std::string outputDir;
    std::string image;
};

// Throws TUsageError with a one-line reason.
TCliOptions ParseCommandLine(int argc, const char* const* argv);

std::string UsageText();

}  // namespace tarvimo::cli
