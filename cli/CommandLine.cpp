#include "cli/CommandLine.h"

#include <charconv>
#include <string_view>
#include <vector>

#include "cli/CliError.h"
#include "cli/DateTimeArgument.h"

namespace tarvimo::cli {

namespace {

struct TCommandName {
    std::string_view name;
    TCommand command;
};
constexpr TCommandName kCommands[] = {
    {"tick", TCommand::Tick}, {"next", TCommand::Next}, {"check", TCommand::Check},
    {"run", TCommand::Run},   {"help", TCommand::Help}, {"autostart", TCommand::Autostart},
    {"log", TCommand::Log},
};

// Options that take a value, and the commands that accept them.
bool TakesValue(std::string_view option) {
    return option == "--file" || option == "--at" || option == "--launch-result" || option == "--from" ||
           option == "--count" || option == "--row";
}

bool Accepts(TCommand command, std::string_view option) {
    if (option == "--file") return command != TCommand::Help && command != TCommand::Autostart;
    if (option == "--at" || option == "--launch-result" || option == "--write")
        return command == TCommand::Tick;
    if (option == "--from") return command == TCommand::Next;
    if (option == "--count") return command == TCommand::Next || command == TCommand::Log;
    if (option == "--row" || option == "--failed") return command == TCommand::Log;
    return false;
}

TScheduleDateTime DateTimeValue(std::string_view option, const std::string& value) {
    const auto parsed = ParseDateTimeArgument(value);
    if (!parsed) {
        throw TUsageError(std::string(option) + " wants \"DD.MM.YYYY hh:mm:ss[.zzz]\", not \"" + value +
                          "\"");
    }
    return *parsed;
}

}  // namespace

TCliOptions ParseCommandLine(int argc, const char* const* argv) {
    TCliOptions options;
    bool haveCommand = false;
    bool haveAt = false;
    bool haveAction = false;
    struct TPending {
        std::string_view option;
        std::string value;
    };
    std::vector<TPending> pending;

    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            options.command = TCommand::Help;
            return options;
        }
        if (arg == "--version") {
            options.command = TCommand::Version;
            return options;
        }
        if (arg.size() >= 2 && arg.substr(0, 2) == "--") {
            std::string_view option = arg;
            std::string value;
            bool hasValue = false;
            if (const auto eq = arg.find('='); eq != std::string_view::npos) {
                option = arg.substr(0, eq);
                value = std::string(arg.substr(eq + 1));
                hasValue = true;
            }
            const bool known = TakesValue(option) || option == "--write" || option == "--failed";
            if (!known) throw TUsageError("unknown option " + std::string(option));
            for (const auto& earlier : pending) {
                if (earlier.option == option) throw TUsageError(std::string(option) + " given twice");
            }
            if (TakesValue(option)) {
                if (!hasValue) {
                    if (i + 1 >= argc) throw TUsageError(std::string(option) + " needs a value");
                    value = argv[++i];
                }
            } else if (hasValue) {
                throw TUsageError(std::string(option) + " takes no value");
            }
            pending.push_back({option, value});
            continue;
        }
        if (haveCommand && options.command == TCommand::Autostart && !haveAction) {
            if (arg == "on")
                options.autostart = TAutostartAction::On;
            else if (arg == "off")
                options.autostart = TAutostartAction::Off;
            else if (arg == "status")
                options.autostart = TAutostartAction::Status;
            else
                throw TUsageError("autostart wants on, off or status, not \"" + std::string(arg) + "\"");
            haveAction = true;
            continue;
        }
        if (haveCommand) throw TUsageError("unexpected argument \"" + std::string(arg) + "\"");
        bool found = false;
        for (const auto& entry : kCommands) {
            if (entry.name == arg) {
                options.command = entry.command;
                found = true;
            }
        }
        if (!found) throw TUsageError("unknown command \"" + std::string(arg) + "\"");
        haveCommand = true;
    }
    if (!haveCommand) throw TUsageError("no command given");
    if (options.command == TCommand::Autostart && !haveAction)
        throw TUsageError("autostart wants on, off or status");

    // Options are checked against the command once it is known, wherever it stood.
    for (const auto& [option, value] : pending) {
        if (!Accepts(options.command, option)) {
            throw TUsageError(std::string(option) + " does not go with this command");
        }
        if (option == "--file") {
            if (value.empty()) throw TUsageError("--file needs a file name");
            options.file = value;
        } else if (option == "--at") {
            options.at = DateTimeValue(option, value);
            haveAt = true;
        } else if (option == "--launch-result") {
            if (value != "ok" && value != "fail") throw TUsageError("--launch-result is ok or fail");
            options.launchSucceeds = value == "ok";
        } else if (option == "--write") {
            options.write = true;
        } else if (option == "--failed") {
            options.failedOnly = true;
        } else if (option == "--row") {
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), options.row);
            if (ec != std::errc() || end != value.data() + value.size() || options.row < 1) {
                throw TUsageError("--row wants a row number from 1 on, not \"" + value + "\"");
            }
        } else if (option == "--from") {
            options.from = DateTimeValue(option, value);
        } else if (option == "--count") {
            std::size_t count = 0;
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), count);
            if (ec != std::errc() || end != value.data() + value.size() || count < 1 || count > 1'000'000) {
                throw TUsageError("--count wants a whole number from 1 to 1000000, not \"" + value + "\"");
            }
            options.count = count;
        }
    }
    if (options.command == TCommand::Tick && !haveAt)
        throw TUsageError("tick needs --at \"DD.MM.YYYY hh:mm:ss\"");
    return options;
}

const char* UsageText() {
    return "Usage: tarvimo-cli COMMAND [--file PATH] [OPTIONS]\n"
           "\n"
           "The schedule without a window. The schedule file is \"Tarvimo.cfg\" beside this\n"
           "executable, or in $XDG_CONFIG_HOME/tarvimo/ (~/.config/tarvimo/) when installed,\n"
           "the same file the window uses, unless --file names another.\n"
           "\n"
           "Commands:\n"
           "  tick --at \"DD.MM.YYYY hh:mm:ss[.zzz]\" [--launch-result ok|fail] [--write]\n"
           "      One tick of the scheduler with the clock at that local time; nothing is\n"
           "      started, launches are listed. Prints tab-separated lines: panel0 and the\n"
           "      clock text, panel1 and the message text, then per launch: launch, row,\n"
           "      program, parameters. --write saves the table the tick left.\n"
           "  next [--from \"DD.MM.YYYY hh:mm[:ss]\"] [--count N]\n"
           "      The next N launches (default 10) from now or from --from, in time order:\n"
           "      date and time, row, description, program.\n"
           "  check\n"
           "      Lists every row that will not run, and why. Exit status 1 when any.\n"
           "  run\n"
           "      Ticks every second and starts due programs, logging to standard output.\n"
           "      Reads the file again when it changes; saves moved next runs back to it.\n"
           "      Stops on SIGINT or SIGTERM. Refuses to start while another scheduler\n"
           "      ticks the same file. Every launch goes into the launch journal, and the\n"
           "      end of every started program is logged too.\n"
           "  log [--count N] [--row N] [--failed]\n"
           "      The last N events (default 10) of the launch journal, oldest first: time,\n"
           "      event, trigger, row, description, program, parameters, outcome, duration\n"
           "      in ms, and the end of the program's standard output and error. --row keeps\n"
           "      one row's events, --failed the failed starts and unsuccessful ends.\n"
           "  autostart on|off|status\n"
           "      Writes, removes or shows the login autostart entry\n"
           "      ($XDG_CONFIG_HOME/autostart/, ~/.config/autostart/), which starts the\n"
           "      window minimised into the notification area (tarvimo /m).\n"
           "  --version\n"
           "      The version.\n"
           "  help, --help, -h\n"
           "      This text.\n"
           "\n"
           "Exit status: 0 success, 1 check found problems, 2 bad usage or a file that cannot\n"
           "be read or written.\n";
}

}  // namespace tarvimo::cli
