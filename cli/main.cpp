// tarvimo-cli: the schedule without a window.

#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "cli/CliError.h"
#include "cli/CommandLine.h"
#include "cli/Output.h"

using namespace tarvimo::cli;

int main(int argc, char** argv) {
    HoldStandardDescriptors();
    int status = kExitFailure;
    try {
        status = ParseCommandLine(argc, argv)->Run();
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
