/*
 * Builds the set of commands and finds one by name. AllCommands makes new objects on every call,
 * so an option read into a command from one call is not seen in another; NewCommand makes a whole
 * set and keeps the one that matches. The parser and the usage summary both draw on this list, so
 * a command left out of it is unknown to them.
 */
#include "cli/CommandList.h"

namespace tarvimo::cli {

// Each command's own file defines its New...Command(). A new command is that file, its
// declaration here and its line in the list, which is the order the summary shows.
std::unique_ptr<TCommand> NewTickCommand();
std::unique_ptr<TCommand> NewNextCommand();
std::unique_ptr<TCommand> NewCheckCommand();
std::unique_ptr<TCommand> NewRunCommand();
std::unique_ptr<TCommand> NewStartCommand();
std::unique_ptr<TCommand> NewLogCommand();
std::unique_ptr<TCommand> NewListCommand();
std::unique_ptr<TCommand> NewAddCommand();
std::unique_ptr<TCommand> NewSetCommand();
std::unique_ptr<TCommand> NewEnableCommand();
std::unique_ptr<TCommand> NewDisableCommand();
std::unique_ptr<TCommand> NewRemoveCommand();
std::unique_ptr<TCommand> NewImportCommand();
std::unique_ptr<TCommand> NewExportCommand();
std::unique_ptr<TCommand> NewAutostartCommand();
std::unique_ptr<TCommand> NewVersionCommand();
std::unique_ptr<TCommand> NewHelpCommand();

std::vector<std::unique_ptr<TCommand>> AllCommands() {
    std::vector<std::unique_ptr<TCommand>> commands;
    commands.push_back(NewTickCommand());
    commands.push_back(NewNextCommand());
    commands.push_back(NewCheckCommand());
    commands.push_back(NewRunCommand());
    commands.push_back(NewStartCommand());
    commands.push_back(NewLogCommand());
    commands.push_back(NewListCommand());
    commands.push_back(NewAddCommand());
    commands.push_back(NewSetCommand());
    commands.push_back(NewEnableCommand());
    commands.push_back(NewDisableCommand());
    commands.push_back(NewRemoveCommand());
    commands.push_back(NewImportCommand());
    commands.push_back(NewExportCommand());
    commands.push_back(NewAutostartCommand());
    commands.push_back(NewVersionCommand());
    commands.push_back(NewHelpCommand());
    return commands;
}

std::unique_ptr<TCommand> NewCommand(std::string_view name) {
    // Constructs every command, even those not asked for, so a constructor should only declare and
    // leave the work to Run.
    for (std::unique_ptr<TCommand>& command : AllCommands()) {
        // The move takes the match out of the temporary list; the rest are destroyed on return.
        // Names compare exactly, case included.
        if (command->Name() == name) return std::move(command);
    }
    return nullptr;
}

}  // namespace tarvimo::cli
