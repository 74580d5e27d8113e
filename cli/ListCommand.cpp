// list: every row of the schedule, as lines or as one JSON document.

#include <cstdio>
#include <memory>
#include <string>

#include "cli/CliError.h"
#include "cli/Command.h"
#include "cli/CommandOptions.h"
#include "cli/IsoTime.h"
#include "cli/JsonWriter.h"
#include "cli/Output.h"
#include "core/Cp1252.h"
#include "core/DateTime.h"
#include "core/RowPlan.h"
#include "core/RunOptions.h"
#include "core/ScheduleRow.h"
#include "core/UpcomingRuns.h"

namespace tarvimo::cli {

namespace {

// A long schedule's document goes out in pieces of this size instead of being held whole.
constexpr std::size_t kJsonChunkBytes = 1 << 16;

// Holds just the choice of output form; everything about the schedule is read afresh in Run.
class TListCommand final : public TScheduleCommand {
public:
    TListCommand()
        : TScheduleCommand("list",
                           "Every row: number, on or off, description, program, next run, cycle,\n"
                           "parameters. Row numbers are the window's; the columns are found by caption.") {
        Declare(JsonOption(json_));
    }

    int Run() override;

private:
    bool json_ = false;
};

// The plain lines return early; the rest of the method writes JSON, with each row's texts followed
// by what the program makes of them.
int TListCommand::Run() {
    // Keeps the document alive for the whole method, since the table and the path below are used
    // through references.
    const std::unique_ptr<TOpenSchedule> open = OpenSchedule("later rows are not listed");
    const std::string& path = open->document.FileName();
    const TScheduleTable& table = open->document.Table();
    const TColumnMap columns = ResolveColumns(table);
    const auto cell = [&](int column, int row) { return Cp1252ToUtf8(table.GetCell(column, row)); };

    if (!json_) {
        // Starts at 1 because row 0 is not a schedule entry, so the index is also the row number
        // printed.
        for (int row = 1; row < table.RowCount(); ++row) {
            // Only the exact off marker counts as off; a blank or any other marker is listed as
            // on.
            PrintFields({std::to_string(row), table.GetCell(scMarker, row) == kMarkerOff ? "off" : "on",
                         cell(columns.description, row), cell(columns.program, row),
                         cell(columns.nextRun, row), cell(columns.cycle, row),
                         cell(columns.parameters, row)});
        }
        return kExitOk;
    }
    TJsonWriter json;
    json.BeginObject().Key("file").String(path).Key("rows").BeginArray();
    // One reader and one buffer for the whole list: no copy of any cell.
    const TScheduleTable::TCellReader cells = table.ReadCells();
    std::string utf8;
    // Every call overwrites the same buffer, so the result holds only until the next call. Each
    // one is therefore passed straight to String, which copies it into the document; two results
    // must not be kept side by side.
    const auto text = [&](int column, int row) -> const std::string& {
        utf8.clear();
        AppendCp1252AsUtf8(utf8, cells.Cell(column, row));
        return utf8;
    };
    for (int row = 1; row < table.RowCount(); ++row) {
        json.BeginObject().Key("row").Number(row);
        json.Key("enabled").Bool(cells.Cell(scMarker, row) != kMarkerOff);
        json.Key("marker").String(text(scMarker, row));
        json.Key("description").String(text(columns.description, row));
        json.Key("program").String(text(columns.program, row));
        json.Key("nextRun").String(text(columns.nextRun, row));
        json.Key("nextRunTime");
        // A text that is no date, or a value of zero or less, gives null here, while nextRun above
        // still shows what the cell says.
        const auto value = ParseDateTimeMilliseconds(cells.Cell(columns.nextRun, row));
        if (value && *value > 0)
            json.String(IsoLocalTime(*value));
        else
            json.Null();
        json.Key("cycle").String(text(columns.cycle, row));
        json.Key("parameters").String(text(columns.parameters, row));
        // Judged from the whole row by PlanRow, so it is a separate answer from enabled, which
        // looks at the marker alone.
        json.Key("runs").Bool(PlanRow(ReadScheduleRow(cells, columns, row)) == rpRuns);
        // The text as written beside what the program reads of it; durations in
        // milliseconds, 0 for none.
        json.Key("options").String(text(columns.options, row));
        const TRunOptions options = ReadRowRunOptions(cells, columns, row);
        json.Key("catchUp").Bool(options.catchUp);
        json.Key("catchUpWithinMs").Number(options.catchUpWithinMs);
        json.Key("single").Bool(options.single);
        json.Key("timeLimitMs").Number(options.timeLimitMs);
        json.Key("retries").Number(options.retries);
        json.Key("retryIntervalMs").Number(options.retryIntervalMs);
        json.Key("unknownOptions").BeginArray();
        // These come from the cells and are still Windows-1252, whereas the writer expects UTF-8.
        for (const std::string& item : options.unknown) json.String(Cp1252ToUtf8(item));
        json.EndArray();
        json.EndObject();
        // Tested between rows, so a piece can exceed 65536 bytes by up to one row. WriteOut drops
        // only the text: the writer still knows which arrays and objects are open, and the next
        // row gets its comma.
        if (json.Text().size() >= kJsonChunkBytes) json.WriteOut(stdout);
    }
    json.EndArray().EndObject();
    // Sends what remains below the chunk size together with the closing brackets; without it a
    // short list would print nothing but the line break.
    json.WriteOut(stdout);
    std::fputc('\n', stdout);
    return kExitOk;
}

}  // namespace

std::unique_ptr<TCommand> NewListCommand() {
    return std::make_unique<TListCommand>();
}

}  // namespace tarvimo::cli
