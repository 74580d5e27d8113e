// check: every row that will not run, and why.

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/CliError.h"
#include "cli/Command.h"
#include "cli/CommandOptions.h"
#include "cli/JsonWriter.h"
#include "cli/Output.h"
#include "cli/ScheduleSource.h"
#include "core/Cp1252.h"
#include "core/Cycle.h"
#include "core/DesktopLauncher.h"
#include "core/RowPlan.h"
#include "core/RunOptions.h"
#include "core/ScheduleRow.h"

namespace tarvimo::cli {

namespace {

// One line of the result. The text stays in Windows-1252 until Run prints it, so a message built
// as UTF-8 is converted before it goes in.
struct TFinding {
    int row;
    std::string text;  // Windows-1252
};

class TCheckCommand final : public TScheduleCommand {
public:
    TCheckCommand()
        : TScheduleCommand("check", "Lists every row that will not run, and why. Exit status 1 when any.") {
        Declare(JsonOption(json_));
    }

    int Run() override;

private:
    bool json_ = false;
};

int TCheckCommand::Run() {
    // A short read is one of the findings below.
    const std::unique_ptr<TOpenSchedule> open = OpenSchedule();
    // Both references point into open, which must live until the findings are complete.
    const TScheduleTable& table = open->document.Table();
    const TLoadReport& report = open->report;

    std::vector<TFinding> findings;
    if (report.stop) {
        // Everything after it is missing from the table and from the findings below.
        findings.push_back({report.stop->row, "Lesen endet in Zeile " + std::to_string(report.stop->row) +
                                                  ": Nullbyte an Byte " +
                                                  std::to_string(report.stop->offset) +
                                                  ", der Rest der Datei fehlt"});
    }
    // Every row that will not run, worded as the tick words its reports, and every program
    // that cannot start, as the window asks when a program cell is left (each text once).
    const TColumnMap columns = ResolveColumns(table);
    const auto cells = table.ReadCells();
    std::map<std::string, std::optional<std::string>> programProblems;
    for (int row = 1; row < table.RowCount(); ++row) {
        const TScheduleRow value = ReadScheduleRow(cells, columns, row);
        const TRowPlan plan = PlanRow(value);
        // A switched-off row drops out before the other tests, so its unknown options or unusable
        // program are not reported either.
        if (plan == rpSwitchedOff) continue;
        if (plan != rpRuns && !(plan == rpNoProgram && RowIsBlank(table, row, 1)))  // empty: an unused line
            findings.push_back({row, RowPlanMessage(plan, row, value.nextRunText)});
        // Unknown options are reported even for a row without a program, which is why this comes
        // before the rpNoProgram exit.
        for (const std::string& item : ReadRowRunOptions(cells, columns, row).unknown)
            findings.push_back({row, Utf8ToCp1252(UnknownRunOptionMessage(item, row))});
        // A row that gets past here may still have a plan other than rpRuns; it can then get both
        // that plan's message and a launch failure.
        if (plan == rpNoProgram) continue;
        if (plan == rpRuns && CycleUnitNotRecognised(value.cycleText))
            findings.push_back(
                {row, "Zyklus in Zeile " + std::to_string(row) + ": " + std::string(kUnitNotRecognisedText)});
        const std::string program(value.program);
        // try_emplace adds an empty entry only for a program not seen before, and fresh says
        // whether it did. With the same failing program in rows 3 and 7, row 3 asks
        // WhyProgramCannotStart and stores the answer, row 7 reuses it, and both rows get a
        // finding.
        auto [known, fresh] = programProblems.try_emplace(program);
        if (fresh) known->second = WhyProgramCannotStart(program);
        if (known->second) findings.push_back({row, LaunchFailedMessage(row) + ": " + *known->second});
    }

    // Stable, so findings of one row keep the order in which they were added: plan, options,
    // cycle, program. The finding about a stopped read was added first and moves behind those of
    // lower rows here.
    std::stable_sort(findings.begin(), findings.end(),
                     [](const TFinding& a, const TFinding& b) { return a.row < b.row; });
    if (json_) {
        TJsonWriter json;
        json.BeginObject().Key("problems").BeginArray();
        for (const TFinding& finding : findings) {
            json.BeginObject()
                .Key("row")
                .Number(finding.row)
                .Key("message")
                .String(Cp1252ToUtf8(finding.text));
            json.EndObject();
        }
        json.EndArray().EndObject();
        std::printf("%s\n", json.Text().c_str());
    } else {
        for (const TFinding& finding : findings) PrintFields({Cp1252ToUtf8(finding.text)});
    }
    // A stopped read counts as a finding, so it gives kExitProblems even when the rows that were
    // read would run.
    return findings.empty() ? kExitOk : kExitProblems;
}

}  // namespace

std::unique_ptr<TCommand> NewCheckCommand() {
    return std::make_unique<TCheckCommand>();
}

}  // namespace tarvimo::cli
