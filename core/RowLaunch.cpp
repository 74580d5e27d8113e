/*
 * Copies what a row's launch needs out of the table, and separately hands such a copy to the
 * launcher. Keeping the two apart lets a caller such as TRetryPlan::Due prepare a launch that is
 * started later.
 */
#include "core/RowLaunch.h"

#include "core/Launcher.h"
#include "core/ScheduleRow.h"
#include "core/ScheduleTable.h"

namespace tarvimo {

TRowLaunch RowLaunchOf(const TScheduleTable& table, const TColumnMap& columns, int row) {
    const auto cells = table.ReadCells();
    const TScheduleRow value = ReadScheduleRow(cells, columns, row, TMarkerReading::Ignored);
    return {row, std::string(value.program), std::string(value.LaunchParameters()),
            std::string(value.description), ReadRowRunOptions(cells, columns, row)};
}

bool StartRowLaunch(TLauncher& launcher, const TRowLaunch& launch, std::int64_t dueMs,
                    std::optional<TLaunchTrigger> trigger) {
    try {
        return launcher.LaunchRow(
            {launch.row, dueMs, launch.description, trigger, launch.options.timeLimitMs}, launch.program,
            launch.parameters);
    } catch (...) {
        // An exception gives the same answer as a launch refused, so callers have one failure case
        // to handle.
        return false;
    }
}

}  // namespace tarvimo
