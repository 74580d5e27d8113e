#pragma once
// The subcommands. Each returns the exit status; failures that stop a command early are
// thrown as TUsageError or TCommandError (CliError.h).

#include "cli/CommandLine.h"

namespace tarvimo::cli {

int RunTickCommand(const TCliOptions& options);
int RunNextCommand(const TCliOptions& options);
int RunCheckCommand(const TCliOptions& options);
int RunRunCommand(const TCliOptions& options);
int RunAutostartCommand(const TCliOptions& options);
int RunLogCommand(const TCliOptions& options);
int RunListCommand(const TCliOptions& options);
int RunEditCommand(const TCliOptions& options);  // add, set, enable, disable, remove
int RunImportCommand(const TCliOptions& options);
int RunExportCommand(const TCliOptions& options);

}  // namespace tarvimo::cli
