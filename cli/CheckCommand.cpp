// check: every row that will not run, and why.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/CliError.h"
#include "cli/Commands.h"
#include "cli/JsonWriter.h"
#include "cli/Output.h"
#include "cli/RecordingLauncher.h"
#include "cli/ScheduleSource.h"
#include "cli/StatusPanels.h"
#include "cli/TickWatch.h"
#include "core/Clock.h"
#include "core/Cp1252.h"
#include "core/DesktopLauncher.h"
#include "core/SchedulerTick.h"
#include "core/UpcomingRuns.h"

namespace tarvimo::cli {

namespace {

struct TFinding {
    int row;
    std::string text;  // Windows-1252
};

// The tick's messages end with the row number.
int TrailingRow(const std::string& message) {
    std::size_t start = message.size();
    while (start > 0 && std::isdigit(static_cast<unsigned char>(message[start - 1]))) --start;
    return start < message.size() ? std::stoi(message.substr(start)) : 0;
}

bool RowIsEmpty(const TScheduleTable& table, int row) {
    for (int col = 1; col < table.ColCount(); ++col) {
        if (!IsBlankText(table.GetCell(col, row))) return false;
    }
    return true;
}

// Rows the tick passes over without a word, and rows that pass every test but can never
// launch. The tick reports the rest itself. Worded like the tick's messages.
struct TProblemText {
    const char* before;
    const char* after;
};
std::optional<TProblemText> SilentProblem(TRowPlan plan) {
    switch (plan) {
        case rpNoProgram:
            return TProblemText{"Kein Programm in Zeile ", ""};
        case rpNoNextRun:
            return TProblemText{"Keine Ausf\xFChrungszeit in Zeile ", ""};
        case rpNotPositive:
            return TProblemText{"Ausf\xFChrungszeit nicht nach dem 30.12.1899 in Zeile ", ""};
        case rpNoWeekday:
            return TProblemText{"Kein Wochentag im Zyklus in Zeile ", ": l\xE4uft nie"};
        case rpNeverOnAllowedDay:
            return TProblemText{"Zyklus trifft keinen erlaubten Wochentag in Zeile ", ": l\xE4uft nie"};
        default:
            return std::nullopt;
    }
}

}  // namespace

int RunCheckCommand(const TCliOptions& options) {
    const std::string path = ScheduleFileFor(options);
    if (const auto recovered = RecoverScheduleFile(path))
        std::fprintf(stderr, "tarvimo-cli: %s\n", recovered->c_str());
    TScheduleTable table;
    const TLoadReport report = LoadSchedule(table, path);

    std::vector<TFinding> findings;
    if (report.stop) {
        // Everything after it is missing from the table and from the findings below.
        findings.push_back({report.stop->row, "Lesen endet in Zeile " + std::to_string(report.stop->row) +
                                                  ": Nullbyte an Byte " +
                                                  std::to_string(report.stop->offset) +
                                                  ", der Rest der Datei fehlt"});
    }
    {
        // The tick's own texts, from one tick on a copy that starts nothing. The texts do not
        // depend on the time; launches it would make are only recorded.
        TScheduleTable copy = table;
        TSystemClock clock;
        TStatusPanels panels;
        TTickWatch watch(copy);
        TRecordingLauncher launcher(watch, true);
        TSchedulerTick tick(copy, clock, launcher, panels);
        tick.HoldOffTicks = 0;
        tick.Tick();
        for (const std::string& message : panels.Messages())
            findings.push_back({TrailingRow(message), message});
    }

    const TColumnMap columns = ResolveColumns(table);
    for (int row = 1; row < table.RowCount(); ++row) {
        const TRowPlan plan = PlanRow(table, columns, row);
        const auto problem = SilentProblem(plan);
        if (!problem) continue;
        if (plan == rpNoProgram && RowIsEmpty(table, row)) continue;  // an unused line, not a mistake
        findings.push_back({row, problem->before + std::to_string(row) + problem->after});
    }

    // What the window asks about when a program cell is left; each text is looked at once.
    std::map<std::string, std::optional<std::string>> programProblems;
    for (int row = 1; row < table.RowCount(); ++row) {
        const TRowPlan plan = PlanRow(table, columns, row);
        if (plan == rpSwitchedOff || plan == rpNoProgram) continue;
        const std::string program = table.GetCell(columns.program, row);
        auto [known, fresh] = programProblems.try_emplace(program);
        if (fresh) known->second = WhyProgramCannotStart(program);
        if (known->second)
            findings.push_back({row, "Konnte Programm in Zeile " + std::to_string(row) +
                                         " nicht starten: " + *known->second});
    }

    std::stable_sort(findings.begin(), findings.end(),
                     [](const TFinding& a, const TFinding& b) { return a.row < b.row; });
    if (options.json) {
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
    return findings.empty() ? kExitOk : kExitProblems;
}

}  // namespace tarvimo::cli
