// add, set, enable, disable, remove: changes of single rows, each one save.

#include <cstdio>
#include <string>

#include "cli/CellText.h"
#include "cli/CliError.h"
#include "cli/Commands.h"
#include "cli/ScheduleEdit.h"
#include "cli/ScheduleSource.h"
#include "core/Cp1252.h"
#include "core/Cycle.h"
#include "core/DateTime.h"
#include "core/RowPlan.h"
#include "core/ScheduleRow.h"
#include "core/UpcomingRuns.h"

namespace tarvimo::cli {

namespace {

// The cells add and set were given, into the row; columns found by their captions.
void WriteGivenCells(const TCliOptions& options, TScheduleTable& table, int row) {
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
void CheckTiming(const TCliOptions& options, const TScheduleTable& table, int row) {
    const auto cells = table.ReadCells();
    const TScheduleRow value = ReadScheduleRow(cells, ResolveColumns(table), row, TMarkerReading::Ignored);
    if (options.program && value.plan == rpNoProgram) throw TUsageError("--program is empty");
    if (!options.nextRun && !options.cycle) return;
    const TRowPlan nextRun = ReadNextRun(value.nextRunText).plan;
    if (options.nextRun && nextRun != rpRuns)
        throw TUsageError("--at \"" + *options.nextRun +
                          "\" is no date and time (\"DD.MM.YYYY hh:mm[:ss]\")");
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

// A cycle such as "2 Std Montag" runs every 2 minutes, as the notation reads it; the row
// is written all the same, but the user hears of it.
void WarnOfUnreadUnit(const TCliOptions& options) {
    if (!options.cycle || !CycleUnitNotRecognised(*options.cycle)) return;
    std::fprintf(stderr, "tarvimo-cli: warning: --cycle \"%s\": %s\n", options.cycle->c_str(),
                 Cp1252ToUtf8(kUnitNotRecognisedText).c_str());
}

}  // namespace

int RunEditCommand(const TCliOptions& options) {
    const std::string path = ScheduleFileFor(options);
    int added = 0;
    EditScheduleFile(path, options.command == TCommand::Add, [&](TScheduleTable& table) {
        switch (options.command) {
            case TCommand::Add: {
                // A last row left empty (a new schedule has one) is taken rather than kept.
                int row = table.RowCount() - 1;
                if (row < 1 || !RowIsBlank(table, row)) {
                    row = table.RowCount();
                    table.InsertRow(row);
                }
                WriteGivenCells(options, table, row);
                CheckTiming(options, table, row);
                WarnOfUnreadUnit(options);
                table.SetCell(scMarker, row, options.off ? kMarkerOff : "");
                added = row;
                return true;
            }
            case TCommand::Set:
                RequireRow(table, options.row);
                WriteGivenCells(options, table, options.row);
                CheckTiming(options, table, options.row);
                WarnOfUnreadUnit(options);
                return true;
            case TCommand::Enable:
            case TCommand::Disable: {
                RequireRow(table, options.row);
                const std::string marker =
                    options.command == TCommand::Disable ? std::string(kMarkerOff) : "";
                if (table.GetCell(scMarker, options.row) == marker) return false;
                table.SetCell(scMarker, options.row, marker);
                return true;
            }
            case TCommand::Remove:
                RequireRow(table, options.row);
                table.DeleteRow(options.row);
                return true;
            default:
                return false;
        }
    });
    if (added > 0) std::printf("%d\n", added);
    return kExitOk;
}

}  // namespace tarvimo::cli
