// tick: one full tick of the real tick code at a fixed instant, nothing started.

#include <cstdio>
#include <string>

#include "cli/CliError.h"
#include "cli/Commands.h"
#include "cli/DryRunLauncher.h"
#include "cli/Output.h"
#include "cli/ScheduleSource.h"
#include "cli/StatusPanels.h"
#include "core/Clock.h"
#include "core/Cp1252.h"
#include "core/SchedulerTick.h"
#include "storage/ScheduleFile.h"

namespace tarvimo::cli {

int RunTickCommand(const TCliOptions& options) {
    TScheduleSession session(ScheduleFileFor(options));
    if (const auto recovered = RecoverScheduleFile(session))
        std::fprintf(stderr, "tarvimo-cli: %s\n", recovered->c_str());
    TScheduleTable table;
    const TLoadReport report = LoadSchedule(session, table);
    if (options.write) RequireWholeFile(session.FileName(), report);

    TManualClock clock(options.at);
    TStatusPanels panels;
    TDryRunLauncher launcher(options.launchSucceeds);
    TSchedulerTick tick(table, clock, launcher, panels);
    tick.HoldOffTicks = 0;
    tick.Tick();

    // Saved before anything is printed: a failed save leaves standard output empty.
    if (options.write) {
        SaveSchedule(session, table);
    }

    PrintFields({"panel0", Cp1252ToUtf8(panels.Panel(0))});
    PrintFields({"panel1", Cp1252ToUtf8(panels.Panel(1))});
    for (const TTickRecord& outcome : panels.Outcomes()) {
        if (outcome.kind != TTickOutcome::Launched && outcome.kind != TTickOutcome::LaunchFailed) continue;
        PrintFields({"launch", std::to_string(outcome.row), Cp1252ToUtf8(outcome.program),
                     Cp1252ToUtf8(outcome.parameters)});
    }
    return kExitOk;
}

}  // namespace tarvimo::cli
