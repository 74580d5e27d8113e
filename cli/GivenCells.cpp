#include "cli/GivenCells.h"

#include <cstdio>
#include <string>

#include "cli/CellText.h"
#include "cli/CliError.h"
#include "cli/DateTimeArgument.h"
#include "core/Cp1252.h"
#include "core/Cycle.h"
#include "core/DateTime.h"
#include "core/RowPlan.h"
#include "core/RunOptions.h"
#include "core/ScheduleRow.h"
#include "core/UpcomingRuns.h"

namespace tarvimo::cli {

std::vector<TOption> CellOptions(TGivenCells& cells) {
    return {TextOption("--program", "P", cells.program), TextOption("--description", "D", cells.description),
            TextOption("--at", std::string(kNextRunArgumentShape), cells.nextRun),
            TextOption("--cycle", "\"2 Stunden Montag Freitag\"", cells.cycle),
            TextOption("--params", "TEXT", cells.parameters)};
}

void WriteGivenCells(const TGivenCells& options, TScheduleTable& table, int row) {
    const TColumnMap columns = ResolveColumns(table);
    const auto write = [&](const std::optional<std::string>& text, int column, const char* what) {
        if (!text) return;
        // A file of fewer columns (no schedule, or one cut short) has no cell to take it;
        // the table would drop the text and the command would claim a change it never made.
        if (column >= table.ColCount()) {
            throw TCommandError("the schedule file has " + std::to_string(table.ColCount()) +
                                " columns, none for " + what + "; nothing written");
        }
        table.SetCell(column, row, CellTextFromUtf8(*text, what));
    };
    write(options.description, columns.description, "--description");
    write(options.program, columns.program, "--program");
    write(options.nextRun, columns.nextRun, "--at");
    write(options.cycle, columns.cycle, "--cycle");
    write(options.parameters, columns.parameters, "--params");
}

// A next run or a cycle that was given must leave a row the scheduler can run. The row is
// read as switched on, so a row added with --off is checked too; each cell given is asked
// its own tests, whatever the others hold.
void CheckTiming(const TGivenCells& options, const TScheduleTable& table, int row) {
    const auto cells = table.ReadCells();
    const TScheduleRow value = ReadScheduleRow(cells, ResolveColumns(table), row, TMarkerReading::Ignored);
    if (options.program && value.plan == rpNoProgram) throw TUsageError("--program is empty");
    if (!options.nextRun && !options.cycle) return;
    const TRowPlan nextRun = ReadNextRun(value.nextRunText).plan;
    if (options.nextRun && nextRun != rpRuns)
        throw TUsageError("--at \"" + *options.nextRun + "\" is no date and time (" +
                          std::string(kNextRunArgumentShape) + ")");
    if (options.cycle) {
        switch (CyclePlan(value.cycleText)) {
            case rpNoCycle:
                throw TUsageError("--cycle is empty");
            case rpInvalidCycle:
                throw TUsageError(
                    "--cycle \"" + *options.cycle +
                    "\" is no cycle: a count from 1 on, then Minuten, Stunden, Tage, Wochen or Monate");
            case rpNoWeekday:
                throw TUsageError("--cycle \"" + *options.cycle +
                                  "\" names no weekday (Montag ... Sonntag): the row would never run");
            default:
                break;
        }
    }
    if (nextRun == rpRuns && PlanRow(value) == rpNeverOnAllowedDay)
        throw TUsageError(
            "from its next run, the cycle never lands on one of its weekdays: the row would never run");
}

TOption RunOptionsOption(std::optional<std::string>& text) {
    return TextOption("--options", "TEXT", text);
}

void WriteGivenRunOptions(const std::optional<std::string>& text, TScheduleTable& table, int row) {
    if (!text) return;
    const std::string bytes = CellTextFromUtf8(*text, "--options");
    WriteRowRunOptions(table, row, bytes);
    for (const std::string& item : ParseRunOptions(bytes).unknown)
        std::fprintf(stderr, "tarvimo-cli: warning: --options: %s\n",
                     UnknownRunOptionMessage(item, row).c_str());
}

void WarnOfUnreadUnit(const TGivenCells& options) {
    if (!options.cycle || !CycleUnitNotRecognised(*options.cycle)) return;
    std::fprintf(stderr, "tarvimo-cli: warning: --cycle \"%s\": %s\n", options.cycle->c_str(),
                 Cp1252ToUtf8(kUnitNotRecognisedText).c_str());
}

}  // namespace tarvimo::cli
