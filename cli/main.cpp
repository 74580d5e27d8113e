// tarvimo-cli: the schedule without a window.

#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "cli/CliError.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/Output.h"
#include "core/BuildInfo.h"

using namespace tarvimo::cli;

namespace {

int RunCommand(const TCliOptions& options) {
    switch (options.command) {
        case TCommand::Help:
            std::fputs(UsageText().c_str(), stdout);
            return kExitOk;
        case TCommand::Version:
            std::printf("tarvimo-cli %s\n", tarvimo::kProgramVersion);
            return kExitOk;
        case TCommand::Tick:
            return RunTickCommand(options);
        case TCommand::Next:
            return RunNextCommand(options);
        case TCommand::Check:
            return RunCheckCommand(options);
        case TCommand::Run:
            return RunRunCommand(options);
        case TCommand::Autostart:
            return RunAutostartCommand(options);
        case TCommand::Log:
            return RunLogCommand(options);
        case TCommand::List:
            return RunListCommand(options);
        case TCommand::Add:
        case TCommand::Set:
        case TCommand::Enable:
        case TCommand::Disable:
        case TCommand::Remove:
            return RunEditCommand(options);
        case TCommand::Import:
            return RunImportCommand(options);
        case TCommand::Export:
            return RunExportCommand(options);
    }
    return kExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
    HoldStandardDescriptors();
    int status = kExitFailure;
    try {
        status = RunCommand(ParseCommandLine(argc, argv));
    } catch (const TSchedulerBusyError& error) {
        std::fprintf(stderr, "tarvimo-cli: %s\n", error.what());
        status = kExitBusy;
    } catch (const TUsageError& error) {
        std::fprintf(stderr, "tarvimo-cli: %s\nTry 'tarvimo-cli --help' for more information.\n",
                     error.what());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tarvimo-cli: %s\n", error.what());
    }
    // Every command's output is checked here, so none can report success for lines that
    // never arrived.
    if (const std::optional<std::string> lost = CloseStandardOutput()) {
        std::fprintf(stderr, "tarvimo-cli: %s\n", lost->c_str());
        status = kExitFailure;
    }
    return status;
}
