#pragma once
// The command line of tarvimo-cli: the command named, its options wherever they stand
// (each read by the command that declares it) and its word. "--" ends the options: every
// word after it is an operand, even one that starts with "-".

#include <memory>
#include <string>

#include "cli/Command.h"

namespace tarvimo::cli {

// The command to run, its options and word taken. --help (or -h) anywhere before "--" is
// the help of the command named before it, or the summary of every command; --version is
// the version. Throws TUsageError with a one-line reason.
std::unique_ptr<TCommand> ParseCommandLine(int argc, const char* const* argv);

// The summary of every command, as `tarvimo-cli help` prints it.
std::string UsageText();

}  // namespace tarvimo::cli
