// export: rows for cron, systemd timers or Kubernetes, exactly or not at all.

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/CliError.h"
#include "cli/Commands.h"
#include "cli/ExportFile.h"
#include "cli/ExportRow.h"
#include "cli/LocalZoneName.h"
#include "cli/RowExports.h"
#include "cli/ScheduleSource.h"
#include "cli/SystemdExec.h"
#include "core/Clock.h"
#include "core/DateTime.h"
#include "core/ExecutableLookup.h"

namespace tarvimo::cli {

namespace {

void WriteFile(const std::string& folder, const std::string& name, const std::string& text) {
    WriteExportFile(folder, name, text);
    std::printf("%s\n", (folder + "/" + name).c_str());
}

// Other schedulers exec the program; the launcher hands documents and URLs to the desktop's
// opener instead, which they do not have, and reads relative paths against its own folder.
std::string ProgramProblem(const std::string& program) {
    if (program.find('/') != std::string::npos && program.front() != '/')
        return "its program \"" + program +
               "\" is a relative path, which depends on the folder the scheduler runs in";
    if (!FindExecutable(program))
        return "its program \"" + program +
               "\" is no executable file here (documents and URLs go to the desktop's opener)";
    return {};
}

// systemd looks a bare name up along its own fixed PATH, not the user's: the unit names the
// file found here.
std::string SystemdProgramProblemOf(TExportRow& row) {
    std::string& program = row.words.front();
    if (program.find('/') == std::string::npos) {
        const std::string found = FindExecutable(program).value_or(program);
        if (found.front() != '/')
            return "its program \"" + program + "\" is found as \"" + found +
                   "\" through a relative folder of PATH, which depends on the folder the scheduler runs in";
        program = found;
    }
    return SystemdProgramProblem(program);
}

std::string ZoneProblem(TExportFormat format, const std::string& zone) {
    if (format == TExportFormat::Crontab || !zone.empty()) return {};
    return std::string("the local time zone has no name ") +
           (format == TExportFormat::Systemd ? "a timer" : "a CronJob") +
           " could take; set TZ to one, such as Europe/Berlin";
}

void RequireFolder(const std::string& folder) {
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0)
        throw TCommandError("cannot use --output \"" + folder + "\": " + std::strerror(errno));
    if (!S_ISDIR(st.st_mode)) throw TCommandError("--output \"" + folder + "\" is no folder");
}

}  // namespace

int RunExportCommand(const TCliOptions& options) {
    const bool toFolder = !options.outputDir.empty();
    if (options.format == TExportFormat::Systemd && !toFolder)
        throw TUsageError("--format systemd writes unit files: it needs --output DIR");
    if (options.format == TExportFormat::Crontab && toFolder)
        throw TUsageError("--format crontab writes to standard output; --output does not go with it");
    if (options.format == TExportFormat::Kubernetes && options.image.empty())
        throw TUsageError("--format kubernetes needs --image IMAGE, the container the command runs in");
    if (options.format != TExportFormat::Kubernetes && !options.image.empty())
        throw TUsageError("--image goes with --format kubernetes only");
    if (toFolder) RequireFolder(options.outputDir);
    const std::string zone = LocalZoneName();

    TScheduleSession session(ScheduleFileFor(options));
    TScheduleTable table;
    const TLoadReport report = ReadSchedule(session, table, "later rows are not exported");
    if (options.row != 0 && options.row >= table.RowCount()) {
        throw TUsageError("no row " + std::to_string(options.row) + ": the schedule has " +
                          std::to_string(table.RowCount() - 1) + " rows");
    }

    const std::int64_t now = ToMilliseconds(TSystemClock().CurrentDateTime());
    bool leftOut = report.stop.has_value();
    const int first = options.row != 0 ? options.row : 1;
    const int last = options.row != 0 ? options.row : table.RowCount() - 1;
    for (int row = first; row <= last; ++row) {
        TExportRow prepared = PrepareExportRow(table, row, now, options.row != 0);
        if (prepared.reason.empty()) prepared.reason = ProgramProblem(prepared.words.front());
        if (prepared.reason.empty() && options.format == TExportFormat::Systemd)
            prepared.reason = SystemdProgramProblemOf(prepared);
        if (prepared.reason.empty()) prepared.reason = ZoneProblem(options.format, zone);
        if (!prepared.reason.empty()) {
            // Rows switched off, and unused empty lines whatever their marker (as check
            // counts them), are not meant to run.
            const std::string marker = table.GetCell(scMarker, row);
            if (options.row == 0 && (marker == kMarkerOff || RowIsBlank(table, row, scMarker + 1))) continue;
            std::fprintf(stderr, "tarvimo-cli: row %d left out: %s\n", row, prepared.reason.c_str());
            leftOut = true;
            continue;
        }
        switch (options.format) {
            case TExportFormat::Crontab:
                std::fputs(CrontabLinesOf(prepared).c_str(), stdout);
                break;
            case TExportFormat::Systemd:
                for (const TUnitFile& unit : SystemdUnitsOf(prepared, zone))
                    WriteFile(options.outputDir, unit.name, unit.text);
                break;
            case TExportFormat::Kubernetes:
                if (toFolder) {
                    WriteFile(options.outputDir, "tarvimo-row-" + std::to_string(row) + ".yaml",
                              CronJobsOf(prepared, zone, options.image));
                } else {
                    std::fputs(CronJobsOf(prepared, zone, options.image).c_str(), stdout);
                }
                break;
        }
    }
    return leftOut ? kExitProblems : kExitOk;
}

}  // namespace tarvimo::cli
