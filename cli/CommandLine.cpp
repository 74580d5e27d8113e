/*
 * Turns the argument words into one command that is ready to run, and writes the summary of all
 * commands. ParseCommandLine first walks the words, picks the command, gives it its operand and
 * only collects the options; it applies them afterwards, since an option may stand before the
 * command it belongs to. A separate set of commands tells during the walk which options take a
 * value. Bad usage leaves as TUsageError, and a help or version request returns at once.
 */
#include "cli/CommandLine.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "cli/CliError.h"
#include "cli/CommandList.h"

namespace tarvimo::cli {

namespace {

struct TGivenOption {
    std::string name;
    std::string value;
};

// Whether an option takes a value. Before the command is named, any command's declaration
// of the option tells; the command named checks afterwards that it is one of its own.
const TOption* DeclaredOption(const TCommand* command, const std::vector<std::unique_ptr<TCommand>>& all,
                              std::string_view name) {
    // The named command's own declaration wins. Falling back to the others lets an option of
    // another command through here, so that it is later refused as not going with this one instead
    // of as unknown.
    if (command) {
        if (const TOption* own = command->FindOption(name)) return own;
    }
    for (const std::unique_ptr<TCommand>& other : all) {
        if (const TOption* option = other->FindOption(name)) return option;
    }
    return nullptr;
}

bool IsOptionWord(std::string_view word) {
    return word.size() >= 2 && word.substr(0, 2) == "--";
}

std::unique_ptr<TCommand> HelpFor(const TCommand* command) {
    // ParseCommandLine returns this at once, so RequireOperand and the collected options are
    // skipped: help for a command works without its ROW.
    std::unique_ptr<TCommand> help = NewCommand("help");
    if (command) help->TakeOperand(command->Name());
    return help;
}

}  // namespace

std::unique_ptr<TCommand> ParseCommandLine(int argc, const char* const* argv) {
    const std::vector<std::unique_ptr<TCommand>> all = AllCommands();
    std::unique_ptr<TCommand> command;
    std::vector<TGivenOption> given;
    bool optionsEnded = false;

    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (!optionsEnded) {
            if (arg == "--") {
                optionsEnded = true;
                continue;
            }
            if (arg == "--help" || arg == "-h") return HelpFor(command.get());
            if (arg == "--version") return NewCommand("--version");
            if (IsOptionWord(arg)) {
                std::string_view name = arg;
                std::string value;
                bool hasValue = false;
                // Splits at the first '=', so "--file=a=b" gives --file the value "a=b". An empty
                // value after '=' still counts as given and leaves the next word alone.
                if (const auto eq = arg.find('='); eq != std::string_view::npos) {
                    name = arg.substr(0, eq);
                    value = std::string(arg.substr(eq + 1));
                    hasValue = true;
                }
                const TOption* option = DeclaredOption(command.get(), all, name);
                if (!option) throw TUsageError("unknown option " + std::string(name));
                // Without this a later value would overwrite an earlier one. Names are compared
                // without their values, so "--count 3 --count=4" is refused.
                if (std::any_of(given.begin(), given.end(),
                                [&](const TGivenOption& earlier) { return earlier.name == name; }))
                    throw TUsageError(std::string(name) + " given twice");
                if (!option->value.empty()) {
                    if (!hasValue) {
                        if (i + 1 >= argc) throw TUsageError(std::string(name) + " needs a value");
                        // The next word is the value whatever it looks like, even "--" or
                        // "--help"; the increment keeps the loop from reading it again.
                        value = argv[++i];
                    }
                } else if (hasValue) {
                    throw TUsageError(std::string(name) + " takes no value");
                }
                given.push_back({std::string(name), value});
                continue;
            }
        }
        if (command) {
            command->TakeOperand(std::string(arg));
            continue;
        }
        // Only after "--" can a word with two dashes get here. It is not looked up, so "--
        // --version" is an unknown command and not a request for the version.
        if (!IsOptionWord(arg)) command = NewCommand(arg);
        if (!command) throw TUsageError("unknown command \"" + std::string(arg) + "\"");
    }
    if (!command) throw TUsageError("no command given");
    command->RequireOperand();

    // Options are checked against the command once it is known, wherever they stood.
    for (const auto& [name, value] : given) {
        const TOption* option = command->FindOption(name);
        if (!option) throw TUsageError(name + " does not go with " + command->Name());
        option->take(value);
    }
    for (const TOption& option : command->Options()) {
        const bool present = std::any_of(given.begin(), given.end(),
                                         [&](const TGivenOption& g) { return g.name == option.name; });
        if (!option.missing.empty() && !present) throw TUsageError(option.missing);
    }
    return command;
}

std::string UsageText() {
    std::string text =
        "Usage: tarvimo-cli COMMAND [--file PATH] [OPTIONS]\n"
        "\n"
        "The schedule without a window. The schedule file is \"Tarvimo.cfg\" beside this\n"
        "executable, or in $XDG_CONFIG_HOME/tarvimo/ (~/.config/tarvimo/) when installed,\n"
        "the same file the window uses, unless --file names another. The word -- ends the\n"
        "options: every word after it is taken as it stands, even one that starts with -.\n"
        "\n"
        "Commands:\n";
    for (const std::unique_ptr<TCommand>& command : AllCommands()) {
        text += "  " + command->ListedAs() + "\n";
        const std::string& help = command->Help();
        for (std::size_t begin = 0; begin < help.size();) {
            // On the last line find gives npos, which min turns into the end of the text. For
            // "a\nb" the lines span 0 to 1 and 2 to 3, then begin is 4 and the loop ends; a final
            // line break adds no empty line.
            const std::size_t end = std::min(help.find('\n', begin), help.size());
            text += "      ";
            text += help.substr(begin, end - begin);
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
