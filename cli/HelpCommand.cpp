// help [COMMAND]: the summary of every command, or one command's usage and help.

#include <cstdio>
#include <memory>
#include <string>

#include "cli/CliError.h"
#include "cli/CommandLine.h"
#include "cli/CommandList.h"

namespace tarvimo::cli {

namespace {

// The topic is looked up while the command line is read, so an unknown name fails before Run
// prints anything.
class THelpCommand final : public TCommand {
public:
    THelpCommand()
        : TCommand("help",
                   "The summary of every command; with a COMMAND (or COMMAND --help), that\n"
                   "command's usage and help.") {
        Declare(TOperand{"[COMMAND]", [this](const std::string& word) {
                             // A word starting with "--" is never looked up; topic_ stays empty
                             // and the word gets the same error as an unknown command.
                             if (word.rfind("--", 0) != 0) topic_ = NewCommand(word);
                             if (!topic_) throw TUsageError("unknown command \"" + word + "\"");
                         }});
    }

    std::string ListedAs() const override { return "help [COMMAND], --help, -h"; }

    int Run() override {
        // Without an operand topic_ is null, which selects the summary of all commands.
        std::fputs(topic_ ? topic_->HelpText().c_str() : UsageText().c_str(), stdout);
        return kExitOk;
    }

private:
    std::unique_ptr<TCommand> topic_;
};

}  // namespace

std::unique_ptr<TCommand> NewHelpCommand() {
    return std::make_unique<THelpCommand>();
}

}  // namespace tarvimo::cli
