// next: the coming launches of all rows, in time order.

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "cli/CliError.h"
#include "cli/Command.h"
#include "cli/CommandOptions.h"
#include "cli/IsoTime.h"
#include "cli/JsonWriter.h"
#include "cli/Output.h"
#include "core/Clock.h"
#include "core/Cp1252.h"
#include "core/UpcomingRuns.h"

namespace tarvimo::cli {

namespace {

// Opens the schedule, asks UpcomingRuns for count_ launches from a starting moment, and prints
// them either as one JSON object or as tab-separated lines. The constructor ties the options to
// the fields, so the fields' initial values are what holds when an option is not given: ten runs,
// from now, plain lines. Both forms walk the same runs in the order they were returned and look up
// the texts in the table by row.
class TNextCommand final : public TScheduleCommand {
public:
    TNextCommand()
        : TScheduleCommand("next",
                           "The next N launches (default 10) from now or from --from, in time order:\n"
                           "date and time, row, description, program.") {
        Declare(DateTimeOption("--from", from_));
        Declare(CountOption(count_));
        Declare(JsonOption(json_));
    }

    int Run() override;

private:
    std::optional<TScheduleDateTime> from_;
    std::size_t count_ = 10;
    bool json_ = false;
};

int TNextCommand::Run() {
    // Kept until the method returns, since `table` is a reference into the document inside it.
    const std::unique_ptr<TOpenSchedule> open = OpenSchedule("later rows are not listed");
    const TScheduleTable& table = open->document.Table();
    const TScheduleDateTime from = from_ ? *from_ : TSystemClock().CurrentDateTime();

    const TColumnMap columns = ResolveColumns(table);

    const auto runs = UpcomingRuns(table, from, count_);
    // If there are no runs, the JSON form still prints an object with an empty "runs" array, while
    // the plain form prints no line; both end with kExitOk.
    if (json_) {
        TJsonWriter json;
        json.BeginObject().Key("runs").BeginArray();
        for (const TUpcomingRun& run : runs) {
            json.BeginObject().Key("time").String(IsoLocalTime(ToMilliseconds(run.when)));
            json.Key("row").Number(run.row);
            // Cells are Windows-1252 and JSON has to be UTF-8, so each text is converted before it
            // is quoted.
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

}  // namespace

std::unique_ptr<TCommand> NewNextCommand() {
    return std::make_unique<TNextCommand>();
}

}  // namespace tarvimo::cli
