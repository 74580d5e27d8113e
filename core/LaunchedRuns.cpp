/*
 * Keeps notes of recent launches and uses them to move rows of a reread table past runs already
 * made. Notes expire while Record and CarryOver run; there is no timer.
 */
#include "core/LaunchedRuns.h"

#include <algorithm>

#include "core/DateTime.h"
#include "core/ScheduleTable.h"

namespace tarvimo {

void TLaunchedRuns::Record(std::string_view program, std::string_view parameters, std::int64_t runMs,
                           std::string_view nextRun, std::int64_t nowMs) {
    // Without a next run CarryOver would have nothing to write into the row.
    if (nextRun.empty()) return;
    Forget(nowMs);
    runs_.push_back({std::string(program), std::string(parameters), runMs, std::string(nextRun)});
}

void TLaunchedRuns::Forget(std::int64_t nowMs) {
    // With nowMs at 200000 the limit is 80000: a run at 79999 goes, one at 80000 stays.
    std::erase_if(runs_, [nowMs](const TRun& run) { return run.runMs < nowMs - kRememberMs; });
}

int TLaunchedRuns::CarryOver(TScheduleTable& table, std::int64_t nowMs) {
    Forget(nowMs);
    if (runs_.empty()) return 0;
    const TColumnMap columns = ResolveColumns(table);
    // A moved row is closed to later notes, so two equal notes move two equal rows.
    std::vector<bool> moved(static_cast<std::size_t>(table.RowCount()), false);
    int count = 0;
    for (const TRun& run : runs_) {
        for (int row = 1; row < table.RowCount(); ++row) {
            if (moved[static_cast<std::size_t>(row)] || table.GetCell(columns.program, row) != run.program ||
                TrimText(table.GetCell(columns.parameters, row)) != run.parameters ||
                ParseDateTimeMilliseconds(table.GetCell(columns.nextRun, row)) != run.runMs)
                continue;
            table.SetCell(columns.nextRun, row, run.nextRun);
            moved[static_cast<std::size_t>(row)] = true;
            ++count;
            break;
        }
    }
    return count;
}

}  // namespace tarvimo
