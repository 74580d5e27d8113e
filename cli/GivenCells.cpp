#include "cli/GivenCells.h"

#include <cstdio>
#include <string>

#include "cli/CellText.h"
#include "cli/CliError.h"
#include "cli/DateTimeArgument.h"
#include "core/Cp1252.h"
#include "core/Cycle.h"
#include "core/DateTime.h"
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

void CheckTiming(const TGivenCells& options, const TScheduleTable& table, int row) {
    const TColumnMap columns = ResolveColumns(table);
    if (options.program && IsBlankText(table.GetCell(columns.program, row)))
        throw TUsageError("--program is empty");
    if (!options.nextRun && !options.cycle) return;
    const std::string nextRun = table.GetCell(columns.nextRun, row);
    const auto value = ParseDateTimeMilliseconds(nextRun);
    if (options.nextRun && (!value || *value <= 0))
        throw TUsageError("--at \"" + *options.nextRun + "\" is no date and time (" +
                          std::string(kNextRunArgumentShape) + ")");
    const std::string cycle = table.GetCell(columns.cycle, row);
    if (options.cycle) {
        if (IsBlankText(cycle)) throw TUsageError("--cycle is empty");
        if (CycleMinutes(cycle) <= 0)
            throw TUsageError(
                "--cycle \"" + *options.cycle +
                "\" is no cycle: a count from 1 on, then Minuten, Stunden, Tage, Wochen or Monate");
        bool anyDay = false;
        for (int weekday = 1; weekday <= 7; ++weekday) anyDay = anyDay || CycleAllowsWeekday(cycle, weekday);
        if (!anyDay) {
            throw TUsageError("--cycle \"" + *options.cycle +
                              "\" names no weekday (Montag ... Sonntag): the row would never run");
        }
    }
    // The weekday test looks at the switched-on row, so a row added with --off is checked too.
    TScheduleTable one(table.ColCount(), 2);
    for (int col = 1; col < table.ColCount(); ++col) {
        one.SetCell(col, 0, table.GetCell(col, 0));
        one.SetCell(col, 1, table.GetCell(col, row));
    }
    if (value && *value > 0 && PlanRow(one, columns, 1) == rpNeverOnAllowedDay)
        throw TUsageError(
            "from its next run, the cycle never lands on one of its weekdays: the row would never run");
}

void WarnOfUnreadUnit(const TGivenCells& options) {
    if (!options.cycle || !CycleUnitNotRecognised(*options.cycle)) return;
    std::fprintf(stderr, "tarvimo-cli: warning: --cycle \"%s\": %s\n", options.cycle->c_str(),
                 Cp1252ToUtf8(kUnitNotRecognisedText).c_str());
}

}  // namespace tarvimo::cli
