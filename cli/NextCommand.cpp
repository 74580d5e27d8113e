// next: the coming launches of all rows, in time order.

#include <cstdio>
#include <string>

#include "cli/CliError.h"
#include "cli/Commands.h"
#include "cli/IsoTime.h"
#include "cli/JsonWriter.h"
#include "cli/Output.h"
#include "cli/ScheduleSource.h"
#include "core/Clock.h"
#include "core/Cp1252.h"
#include "core/UpcomingRuns.h"

namespace tarvimo::cli {

int RunNextCommand(const TCliOptions& options) {
    TScheduleSession session(ScheduleFileFor(options));
    TScheduleTable table;
    ReadSchedule(session, table, "later rows are not listed");
    const TScheduleDateTime from = options.from ? *options.from : TSystemClock().CurrentDateTime();

    const TColumnMap columns = ResolveColumns(table);

    const auto runs = UpcomingRuns(table, from, options.count);
    if (options.json) {
        TJsonWriter json;
        json.BeginObject().Key("runs").BeginArray();
        for (const TUpcomingRun& run : runs) {
            json.BeginObject().Key("time").String(IsoLocalTime(ToMilliseconds(run.when)));
            json.Key("row").Number(run.row);
            json.Key("description").String(Cp1252ToUtf8(table.GetCell(columns.description, run.row)));
            json.Key("program").String(Cp1252ToUtf8(table.GetCell(columns.program, run.row)));
            json.EndObject();
        }
        json.EndArray().EndObject();
        std::printf("%s\n", json.Text().c_str());
        return kExitOk;
    }
    for (const TUpcomingRun& run : runs) {
        PrintFields({FormatDateTimeText(run.when, kNextRunPattern), std::to_string(run.row),
                     Cp1252ToUtf8(table.GetCell(columns.description, run.row)),
                     Cp1252ToUtf8(table.GetCell(columns.program, run.row))});
    }
    return kExitOk;
}

}  // namespace tarvimo::cli
