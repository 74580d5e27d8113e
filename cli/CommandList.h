#pragma once
// Every command of tarvimo-cli.

#include <memory>
#include <string_view>
#include <vector>

#include "cli/Command.h"

namespace tarvimo::cli {

// One of each command, in the order the summary lists them.
std::vector<std::unique_ptr<TCommand>> AllCommands();

// The command of that name, or null.
std::unique_ptr<TCommand> NewCommand(std::string_view name);

}  // namespace tarvimo::cli
