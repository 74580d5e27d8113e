// list: every row of the schedule, as lines or as one JSON document.

#include <cstdio>
#include <string>

#include "cli/CliError.h"
#include "cli/Commands.h"
#include "cli/IsoTime.h"
#include "cli/JsonWriter.h"
#include "cli/Output.h"
#include "cli/ScheduleSource.h"
#include "core/Cp1252.h"
#include "core/DateTime.h"
#include "core/UpcomingRuns.h"

namespace tarvimo::cli {

// Row 0 holds the headings, so the listing starts at 1. The numbers shown are table positions, the
// same ones that export accepts for a single row.
int RunListCommand(const TCliOptions& options) {
    TScheduleSession session(ScheduleFileFor(options));
    const std::string& path = session.FileName();
    TScheduleTable table;
    ReadSchedule(session, table, "later rows are not listed");
    const TColumnMap columns = ResolveColumns(table);
    // Cells are Windows-1252. Passed on unconverted, an "é" would be the single byte E9, which
    // TJsonWriter replaces with U+FFFD.
    const auto cell = [&](int column, int row) { return Cp1252ToUtf8(table.GetCell(column, row)); };

    if (!options.json) {
        for (int row = 1; row < table.RowCount(); ++row) {
            PrintFields({std::to_string(row), table.GetCell(scMarker, row) == kMarkerOff ? "off" : "on",
                         cell(columns.description, row), cell(columns.program, row),
                         cell(columns.nextRun, row), cell(columns.cycle, row),
                         cell(columns.parameters, row)});
        }
        return kExitOk;
    }
    TJsonWriter json;
    json.BeginObject().Key("file").String(path).Key("rows").BeginArray();
    for (int row = 1; row < table.RowCount(); ++row) {
        json.BeginObject().Key("row").Number(row);
        // Looks at the marker only, whereas "runs" below asks PlanRow: a row that is switched on
        // but has no program is enabled and yet does not run.
        json.Key("enabled").Bool(table.GetCell(scMarker, row) != kMarkerOff);
        json.Key("marker").String(cell(scMarker, row));
        json.Key("description").String(cell(columns.description, row));
        json.Key("program").String(cell(columns.program, row));
        json.Key("nextRun").String(cell(columns.nextRun, row));
        // The cell's own text stands under "nextRun", so a date that cannot be read is still
        // visible there while this member is null.
        json.Key("nextRunTime");
        const auto value = ParseDateTimeMilliseconds(table.GetCell(columns.nextRun, row));
        // A value of 0 or less, that is 30.12.1899 00:00 or before, counts as no next run.
        if (value && *value > 0)
            json.String(IsoLocalTime(*value));
        else
            json.Null();
        json.Key("cycle").String(cell(columns.cycle, row));
        json.Key("parameters").String(cell(columns.parameters, row));
        // Judged on the full table with the same PlanRow that export uses to turn rows down.
        json.Key("runs").Bool(PlanRow(table, columns, row) == rpRuns);
        json.EndObject();
    }
    json.EndArray().EndObject();
    std::printf("%s\n", json.Text().c_str());
    return kExitOk;
}

}  // namespace tarvimo::cli
