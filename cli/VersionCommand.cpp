// --version: the version of the program.

#include <cstdio>
#include <memory>

#include "cli/CliError.h"
#include "cli/Command.h"
#include "core/BuildInfo.h"

namespace tarvimo::cli {

namespace {

// Prints one line and returns success without testing printf: main closes standard output after
// every command and turns lost output into a failure there.
class TVersionCommand final : public TCommand {
public:
    TVersionCommand() : TCommand("--version", "The version.") {}

    int Run() override {
        std::printf("tarvimo-cli %s\n", kProgramVersion);
        return kExitOk;
    }
};

}  // namespace

std::unique_ptr<TCommand> NewVersionCommand() {
    return std::make_unique<TVersionCommand>();
}

}  // namespace tarvimo::cli
