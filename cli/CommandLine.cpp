#include "cli/CommandLine.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "cli/CliError.h"
#include "cli/DateTimeArgument.h"

namespace tarvimo::cli {

namespace {

// An option: its name, the placeholder of its value in the usage text (empty: a switch that
// takes no value) and what it does to the options once the command is known.
struct TOption {
    std::string_view name;
    std::string_view value;
    void (*apply)(TCliOptions& options, const std::string& value);
};

// An option a command takes. A required one is shown without brackets in the usage text and
// names the reason given when it is missing.
struct TOptionUse {
    std::string_view name;
    std::string_view missing = {};  // empty: the option may be left out
};

// A command: the word that names it, the options it takes (in the order the usage text shows
// them), the words it takes after it and what it is for.
struct TCommandSpec {
    std::string_view name;
    TCommand command;
    bool takesFile = false;                // works on a schedule file: takes --file
    std::vector<TOptionUse> options = {};  // besides --file, in the order the usage text shows them
    std::string_view words = {};           // the words after the command, for the usage text
    std::size_t maxWords = 0;
    void (*word)(TCliOptions& options, std::string_view word) = nullptr;  // null: kept as given
    void (*complete)(const TCliOptions& options) = nullptr;               // null: nothing more to check
    std::string_view label = {};  // in the usage text, when not the name with its words and options
    std::string_view help = {};   // lines of the usage text, indented there
};

TScheduleDateTime DateTimeValue(std::string_view option, const std::string& value) {
    const auto parsed = ParseDateTimeArgument(value);
    if (!parsed) {
        throw TUsageError(std::string(option) + " wants \"DD.MM.YYYY hh:mm:ss[.zzz]\", not \"" + value +
                          "\"");
    }
    return *parsed;
}

template <typename TNumber>
bool WholeNumber(const std::string& text, TNumber& number) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    return ec == std::errc() && end == text.data() + text.size();
}

const std::vector<TOption>& Options() {
    static const std::vector<TOption> options = {
        {"--file", "PATH",
         [](TCliOptions& o, const std::string& v) {
             if (v.empty()) throw TUsageError("--file needs a file name");
             o.file = v;
         }},
        {"--at", "\"DD.MM.YYYY hh:mm[:ss[.zzz]]\"",
         [](TCliOptions& o, const std::string& v) {
             // add and set write the text into the next-run cell, checked by the cell's own rules.
             if (o.command == TCommand::Add || o.command == TCommand::Set)
                 o.nextRun = v;
             else
                 o.at = DateTimeValue("--at", v);
         }},
        {"--launch-result", "ok|fail",
         [](TCliOptions& o, const std::string& v) {
             if (v != "ok" && v != "fail") throw TUsageError("--launch-result is ok or fail");
             o.launchSucceeds = v == "ok";
         }},
        {"--write", "", [](TCliOptions& o, const std::string&) { o.write = true; }},
        {"--from", "\"DD.MM.YYYY hh:mm[:ss]\"",
         [](TCliOptions& o, const std::string& v) { o.from = DateTimeValue("--from", v); }},
        {"--count", "N",
         [](TCliOptions& o, const std::string& v) {
             std::size_t count = 0;
             if (!WholeNumber(v, count) || count < 1 || count > 1'000'000)
                 throw TUsageError("--count wants a whole number from 1 to 1000000, not \"" + v + "\"");
             o.count = count;
         }},
        {"--row", "N",
         [](TCliOptions& o, const std::string& v) {
             if (!WholeNumber(v, o.row) || o.row < 1)
                 throw TUsageError("--row wants a row number from 1 on, not \"" + v + "\"");
         }},
        {"--failed", "", [](TCliOptions& o, const std::string&) { o.failedOnly = true; }},
        {"--missed", "", [](TCliOptions& o, const std::string&) { o.missedOnly = true; }},
        {"--json", "", [](TCliOptions& o, const std::string&) { o.json = true; }},
        {"--force", "", [](TCliOptions& o, const std::string&) { o.force = true; }},
        {"--program", "P", [](TCliOptions& o, const std::string& v) { o.program = v; }},
        {"--description", "D", [](TCliOptions& o, const std::string& v) { o.description = v; }},
        {"--cycle", "\"2 Stunden Montag Freitag\"",
         [](TCliOptions& o, const std::string& v) { o.cycle = v; }},
        {"--params", "TEXT", [](TCliOptions& o, const std::string& v) { o.parameters = v; }},
        {"--off", "", [](TCliOptions& o, const std::string&) { o.off = true; }},
        {"--crontab", "FILE|-",
         [](TCliOptions& o, const std::string& v) {
             if (v.empty()) throw TUsageError("--crontab needs a file name, or - for standard input");
             o.crontab = v;
         }},
        {"--format", "crontab|systemd|kubernetes",
         [](TCliOptions& o, const std::string& v) {
             if (v == "crontab")
                 o.format = TExportFormat::Crontab;
             else if (v == "systemd")
                 o.format = TExportFormat::Systemd;
             else if (v == "kubernetes")
                 o.format = TExportFormat::Kubernetes;
             else
                 throw TUsageError("--format is crontab, systemd or kubernetes, not \"" + v + "\"");
         }},
        {"--output", "DIR",
         [](TCliOptions& o, const std::string& v) {
             if (v.empty()) throw TUsageError("--output needs a folder");
             o.outputDir = v;
         }},
        {"--image", "IMAGE",
         [](TCliOptions& o, const std::string& v) {
             if (v.empty()) throw TUsageError("--image needs a container image");
             o.image = v;
         }},
    };
    return options;
}

// The row that set, enable, disable and remove change.
void RowWord(TCliOptions& options, std::string_view word) {
    const std::string text(word);
    if (!WholeNumber(text, options.row) || options.row < 1)
        throw TUsageError("a row number from 1 on is wanted, not \"" + text + "\"");
}

void NeedsRow(const TCliOptions& options) {
    if (options.arguments.empty()) throw TUsageError("which row? give its number");
}

void AutostartWord(TCliOptions& options, std::string_view word) {
    if (word == "on")
        options.autostart = TAutostartAction::On;
    else if (word == "off")
        options.autostart = TAutostartAction::Off;
    else if (word == "status")
        options.autostart = TAutostartAction::Status;
    else
        throw TUsageError("autostart wants on, off or status, not \"" + std::string(word) + "\"");
}

const std::vector<TCommandSpec>& Commands() {
    static const std::vector<TCommandSpec> commands = {
        {.name = "tick",
         .command = TCommand::Tick,
         .takesFile = true,
         .options = {{"--at", "tick needs --at \"DD.MM.YYYY hh:mm:ss\""}, {"--launch-result"}, {"--write"}},
         .help = "One tick of the scheduler with the clock at that local time; nothing is\n"
                 "started, launches are listed. Prints tab-separated lines: panel0 and the\n"
                 "clock text, panel1 and the message text, then per launch: launch, row,\n"
                 "program, parameters. --write saves the table the tick left."},
        {.name = "next",
         .command = TCommand::Next,
         .takesFile = true,
         .options = {{"--from"}, {"--count"}, {"--json"}},
         .help = "The next N launches (default 10) from now or from --from, in time order:\n"
                 "date and time, row, description, program."},
        {.name = "check",
         .command = TCommand::Check,
         .takesFile = true,
         .options = {{"--json"}},
         .help = "Lists every row that will not run, and why. Exit status 1 when any."},
        {.name = "run",
         .command = TCommand::Run,
         .takesFile = true,
         .help = "Ticks every second and starts due programs, logging to standard output.\n"
                 "Reads the file again when it changes; saves moved next runs back to it.\n"
                 "Stops on SIGINT or SIGTERM. Refuses to start while another scheduler\n"
                 "ticks the same file. Every launch goes into the launch journal, and the\n"
                 "end of every started program is logged too."},
        {.name = "log",
         .command = TCommand::Log,
         .takesFile = true,
         .options = {{"--count"}, {"--row"}, {"--failed"}, {"--missed"}, {"--json"}},
         .help = "The last N events (default 10) of the launch journal, oldest first: time,\n"
                 "event, trigger, row, description, program, parameters, outcome, duration\n"
                 "in ms, and the end of the program's standard output and error. --row keeps\n"
                 "one row's events, --failed the failed starts and unsuccessful ends,\n"
                 "--missed the runs that did not happen (event miss: the reason, how many,\n"
                 "the first and the last missed run)."},
        {.name = "list",
         .command = TCommand::List,
         .takesFile = true,
         .options = {{"--json"}},
         .help = "Every row: number, on or off, description, program, next run, cycle,\n"
                 "parameters. Row numbers are the window's; the columns are found by caption."},
        {.name = "add",
         .command = TCommand::Add,
         .takesFile = true,
         .options = {{"--program", "add needs --program"},
                     {"--description"},
                     {"--at", "add needs --at \"DD.MM.YYYY hh:mm\""},
                     {"--cycle", "add needs --cycle, such as \"1 Tag Montag Freitag\""},
                     {"--params"},
                     {"--off"}},
         .help = "Adds a row at the end (into a last row left empty) and prints its number.\n"
                 "--at (\"DD.MM.YYYY hh:mm[:ss]\") and --cycle are checked by the scheduler's\n"
                 "own rules first; --off adds it switched off."},
        {.name = "set",
         .command = TCommand::Set,
         .takesFile = true,
         .options = {{"--program"}, {"--description"}, {"--at"}, {"--cycle"}, {"--params"}},
         .words = "ROW",
         .maxWords = 1,
         .word = RowWord,
         .complete = NeedsRow,
         .help = "Changes the given cells of a row, checked as for add."},
        {.name = "enable",
         .command = TCommand::Enable,
         .takesFile = true,
         .words = "ROW",
         .maxWords = 1,
         .word = RowWord,
         .complete = NeedsRow,
         .help = "Switches a row on."},
        {.name = "disable",
         .command = TCommand::Disable,
         .takesFile = true,
         .words = "ROW",
         .maxWords = 1,
         .word = RowWord,
         .complete = NeedsRow,
         .help = "Switches a row off (the marker \"#\"): the scheduler leaves it alone."},
        {.name = "remove",
         .command = TCommand::Remove,
         .takesFile = true,
         .words = "ROW",
         .maxWords = 1,
         .word = RowWord,
         .complete = NeedsRow,
         .help = "Removes a row; the rows below move up by one.\n"
                 "Every change is saved only over the version of the file it read: a file\n"
                 "changed meanwhile is left alone (exit status 2), texts without a\n"
                 "Windows-1252 form are refused."},
        {.name = "import",
         .command = TCommand::Import,
         .takesFile = true,
         .options = {{"--crontab", "import needs --crontab FILE (- for standard input)"}},
         .help = "Adds rows for a crontab's lines: as few as give cron's times exactly, each\n"
                 "running /bin/sh -c with the line's command. Lines that cannot be matched\n"
                 "(more than 24 rows, days of the month, months, @reboot, environment lines,\n"
                 "an unescaped %) are named on standard error; exit status 1 then."},
        {.name = "export",
         .command = TCommand::Export,
         .takesFile = true,
         .options = {{"--format", "export needs --format crontab|systemd|kubernetes"},
                     {"--row"},
                     {"--output"},
                     {"--image"}},
         .help = "Rows as crontab lines (standard output), systemd user timers and services\n"
                 "(into --output DIR) or Kubernetes CronJobs (--image needed; standard output\n"
                 "or one file a row in --output DIR), firing at exactly the times next lists.\n"
                 "Rows no calendar rule repeats exactly are named on standard error; exit\n"
                 "status 1 then. Switched-off rows are left out unless --row names them."},
        {.name = "autostart",
         .command = TCommand::Autostart,
         .options = {{"--force"}},
         .words = "on|off|status",
         .maxWords = 1,
         .word = AutostartWord,
         .complete =
             [](const TCliOptions& o) {
                 if (o.arguments.empty()) throw TUsageError("autostart wants on, off or status");
             },
         .help = "Writes, removes or shows the login autostart entry\n"
                 "($XDG_CONFIG_HOME/autostart/, ~/.config/autostart/), which starts the\n"
                 "window minimised into the notification area (tarvimo /m). An entry of\n"
                 "that name which does not start Tarvimo is left alone (exit status 2)\n"
                 "unless --force is given."},
        // --version and --help are read before anything else; they stand here for the usage text.
        {.name = "--version", .command = TCommand::Version, .help = "The version."},
        {.name = "help", .command = TCommand::Help, .label = "help, --help, -h", .help = "This text."},
    };
    return commands;
}

const TOption* FindOption(std::string_view name) {
    for (const TOption& option : Options()) {
        if (option.name == name) return &option;
    }
    return nullptr;
}

const TCommandSpec* FindCommand(std::string_view name) {
    for (const TCommandSpec& command : Commands()) {
        if (command.name == name) return &command;
    }
    return nullptr;
}

bool Takes(const TCommandSpec& command, std::string_view option) {
    if (option == "--file") return command.takesFile;
    return std::any_of(command.options.begin(), command.options.end(),
                       [&](const TOptionUse& use) { return use.name == option; });
}

struct TGivenOption {
    const TOption* option;
    std::string value;
};

}  // namespace

TCliOptions ParseCommandLine(int argc, const char* const* argv) {
    TCliOptions options;
    const TCommandSpec* command = nullptr;
    std::vector<TGivenOption> given;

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
            std::string_view name = arg;
            std::string value;
            bool hasValue = false;
            if (const auto eq = arg.find('='); eq != std::string_view::npos) {
                name = arg.substr(0, eq);
                value = std::string(arg.substr(eq + 1));
                hasValue = true;
            }
            const TOption* option = FindOption(name);
            if (!option) throw TUsageError("unknown option " + std::string(name));
            for (const auto& earlier : given) {
                if (earlier.option == option) throw TUsageError(std::string(name) + " given twice");
            }
            if (!option->value.empty()) {
                if (!hasValue) {
                    if (i + 1 >= argc) throw TUsageError(std::string(name) + " needs a value");
                    value = argv[++i];
                }
            } else if (hasValue) {
                throw TUsageError(std::string(name) + " takes no value");
            }
            given.push_back({option, value});
            continue;
        }
        if (command) {
            if (options.arguments.size() >= command->maxWords)
                throw TUsageError("unexpected argument \"" + std::string(arg) + "\"");
            if (command->word) command->word(options, arg);
            options.arguments.emplace_back(arg);
            continue;
        }
        command = FindCommand(arg);
        if (!command || command->name.substr(0, 2) == "--")
            throw TUsageError("unknown command \"" + std::string(arg) + "\"");
        options.command = command->command;
    }
    if (!command) throw TUsageError("no command given");
    if (command->complete) command->complete(options);

    // Options are checked against the command once it is known, wherever they stood.
    for (const auto& [option, value] : given) {
        if (!Takes(*command, option->name))
            throw TUsageError(std::string(option->name) + " does not go with this command");
        option->apply(options, value);
    }
    for (const TOptionUse& use : command->options) {
        const bool present = std::any_of(given.begin(), given.end(),
                                         [&](const TGivenOption& g) { return g.option->name == use.name; });
        if (!use.missing.empty() && !present) throw TUsageError(std::string(use.missing));
    }
    return options;
}

std::string UsageText() {
    std::string text =
        "Usage: tarvimo-cli COMMAND [--file PATH] [OPTIONS]\n"
        "\n"
        "The schedule without a window. The schedule file is \"Tarvimo.cfg\" beside this\n"
        "executable, or in $XDG_CONFIG_HOME/tarvimo/ (~/.config/tarvimo/) when installed,\n"
        "the same file the window uses, unless --file names another.\n"
        "\n"
        "Commands:\n";
    for (const TCommandSpec& command : Commands()) {
        text += "  ";
        if (!command.label.empty()) {
            text += command.label;
        } else {
            text += command.name;
            if (!command.words.empty()) text += " " + std::string(command.words);
            for (const TOptionUse& use : command.options) {
                const TOption& option = *FindOption(use.name);
                std::string shown(option.name);
                if (!option.value.empty()) shown += " " + std::string(option.value);
                text += use.missing.empty() ? " [" + shown + "]" : " " + shown;
            }
        }
        text += "\n";
        for (std::size_t begin = 0; begin < command.help.size();) {
            const std::size_t end = std::min(command.help.find('\n', begin), command.help.size());
            text += "      ";
            text += command.help.substr(begin, end - begin);
            text += "\n";
            begin = end + 1;
        }
    }
    text +=
        "\n"
        "Exit status: 0 success, 1 check found problems or import/export left something\n"
        "out, 2 bad usage or a file that cannot be read or written.\n";
    return text;
}

}  // namespace tarvimo::cli
