// import --crontab: rows for a crontab's jobs, each as cron would run it.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CellText.h"
#include "cli/CliError.h"
#include "cli/Command.h"
#include "cli/CronToRows.h"
#include "cli/CrontabLine.h"
#include "core/Clock.h"
#include "core/DateTime.h"

namespace tarvimo::cli {

namespace {

// The command as one parameter of /bin/sh -c, quoted the way the launcher splits it: in
// single quotes, with a backslash before every quote and backslash inside.
std::string ShellParameters(const std::string& command) {
    // A command echo 'a\b' comes out as -c 'echo \'a\\b\'': the two quotes and the backslash
    // inside each gain a backslash, while the outer quotes stay bare and mark the ends of the
    // parameter.
    std::string text = "-c '";
    for (char c : command) {
        if (c == '\'' || c == '\\') text += '\\';
        text += c;
    }
    return text + "'";
}

// One row's cell texts, held until the whole crontab is converted, so that the schedule is edited
// once for all of them.
struct TImportedRow {
    std::string description, nextRun, cycle, parameters;  // Windows-1252
};

// A crontab is a few lines; a source that goes on and on (/dev/zero, a runaway pipe)
// would otherwise be read until memory runs out.
constexpr std::size_t kMostCrontabBytes = 4 << 20;

// Reads the whole source before any line is looked at, so a read error or an oversized crontab
// throws while the schedule is still untouched. An empty source gives no lines.
std::vector<std::string> ReadLines(const std::string& source) {
    std::ifstream file;
    std::istream* in = &std::cin;
    if (source != "-") {
        file.open(source, std::ios::binary);
        if (!file) throw TCommandError("cannot read crontab \"" + source + "\"");
        in = &file;
    }
    std::string text;
    char buffer[65536];
    // The last block is usually short: read() then reports failure although it delivered bytes,
    // and gcount() keeps them from being lost. The next pass reads nothing and ends the loop.
    while (in->read(buffer, sizeof buffer) || in->gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in->gcount()));
        // Checked after each block, so the text can pass the limit by one buffer at most. Exactly
        // 4 << 20 = 4194304 bytes is still accepted.
        if (text.size() > kMostCrontabBytes)
            throw TCommandError("crontab \"" + source + "\" is larger than " +
                                std::to_string(kMostCrontabBytes >> 20) + " MB; nothing imported");
    }
    // Standard input read through stdio ends at an error as at its end; only stdio tells.
    if (in->bad() || (in == &std::cin && std::ferror(stdin)))
        throw TCommandError("cannot read crontab \"" + source + "\"");
    std::vector<std::string> lines;
    std::istringstream whole(text);
    for (std::string line; std::getline(whole, line);) lines.push_back(line);
    return lines;
}

class TImportCommand final : public TScheduleCommand {
public:
    TImportCommand()
        : TScheduleCommand("import",
                           "Adds rows for a crontab's lines: as few as give cron's times exactly, each\n"
                           "running /bin/sh -c with the line's command. Lines that cannot be matched\n"
                           "(more than 24 rows, days of the month, months, @reboot, environment lines,\n"
                           "an unescaped %) are named on standard error; exit status 1 then.") {
        Declare({"--crontab", "FILE|-",
                 [this](const std::string& value) {
                     if (value.empty())
                         throw TUsageError("--crontab needs a file name, or - for standard input");
                     crontab_ = value;
                 },
                 "import needs --crontab FILE (- for standard input)"});
    }

    int Run() override;

private:
    std::string crontab_;  // a file name, "-" for standard input
};

// Works in two steps: every line becomes finished rows or a reported reason, then all the rows go
// into the table in one edit. A line left out does not stop the others from being imported.
int TImportCommand::Run() {
    const std::vector<std::string> lines = ReadLines(crontab_);
    // Taken once, so that the next runs of all jobs are reckoned from the same moment.
    const std::int64_t now = ToMilliseconds(TSystemClock().CurrentDateTime());

    std::vector<TImportedRow> rows;
    bool leftOut = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const TCrontabLine line = ReadCrontabLine(lines[i]);
        std::string reason = line.reason;
        // Kept apart from rows until the line is known to be good: a line with a reason adds none
        // of its rows, not just a part of them.
        std::vector<TImportedRow> lineRows;
        if (line.kind == TCrontabLine::Kind::Job) {
            const TCronRows converted = RowsForCronSchedule(line.schedule, now);
            reason = converted.reason;
            // A text that cannot become a cell costs only its own line. Uncaught, the exception
            // would end the import and lose the rows of the good lines too.
            try {
                const std::string parameters = CellTextFromUtf8(ShellParameters(line.command), "the command");
                const std::string description = CellTextFromUtf8(line.fields, "the schedule");
                for (const TCronRow& row : converted.rows) {
                    lineRows.push_back({description,
                                        FormatDateTimeText(FromMilliseconds(row.nextRunMs), kNextRunPattern),
                                        row.cycleText, parameters});
                }
            } catch (const TUsageError& error) {
                reason = error.what();
            }
        }
        // Comes before the check of the reason, so these lines are neither named on standard error
        // nor counted in the exit status.
        if (line.kind == TCrontabLine::Kind::Nothing) continue;
        if (!reason.empty()) {
            std::fprintf(stderr, "tarvimo-cli: line %zu left out: %s\n", i + 1, reason.c_str());
            leftOut = true;
            continue;
        }
        rows.insert(rows.end(), lineRows.begin(), lineRows.end());
    }

    if (!rows.empty()) {
        EditSchedule(true, [&](TScheduleTable& table) {
            const TColumnMap columns = ResolveColumns(table);
            // A last row left empty (a new schedule has one) is taken first.
            int row = table.RowCount() - 1;
            // Row 0 is never taken for an empty row to fill. With 5 rows and row 4 blank, filling
            // starts at 4; if row 4 holds text it starts at 5, and in a table of row 0 alone at 1.
            bool lastEmpty = row >= 1;
            for (int col = 0; col < table.ColCount() && lastEmpty; ++col)
                lastEmpty = IsBlankText(table.GetCell(col, row));
            if (!lastEmpty) row = table.RowCount();
            for (const TImportedRow& imported : rows) {
                // Only a reused blank row exists already; each later row is inserted at the end
                // just before it is filled.
                if (row >= table.RowCount()) table.InsertRow(row);
                table.SetCell(columns.description, row, imported.description);
                table.SetCell(columns.program, row, "/bin/sh");
                table.SetCell(columns.nextRun, row, imported.nextRun);
                table.SetCell(columns.cycle, row, imported.cycle);
                table.SetCell(columns.parameters, row, imported.parameters);
                ++row;
            }
            return true;
        });
    }
    // Problems are reported even when other lines were imported, so this status does not mean that
    // the schedule is unchanged.
    return leftOut ? kExitProblems : kExitOk;
}

}  // namespace

std::unique_ptr<TCommand> NewImportCommand() {
    return std::make_unique<TImportCommand>();
}

}  // namespace tarvimo::cli
