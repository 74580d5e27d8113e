// export: rows for cron, systemd timers or Kubernetes, exactly or not at all.

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cli/CliError.h"
#include "cli/Command.h"
#include "cli/CommandOptions.h"
#include "cli/ExportFile.h"
#include "cli/ExportOptions.h"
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

enum class TExportFormat { Crontab, Systemd, Kubernetes };

// The path is printed only after WriteExportFile returns, and that throws on failure, so standard
// output lists only files that are complete under their final names.
void WriteFile(const std::string& folder, const std::string& name, const std::string& text) {
    WriteExportFile(folder, name, text);
    std::printf("%s\n", (folder + "/" + name).c_str());
}

// Other schedulers exec the program; the launcher hands documents and URLs to the desktop's
// opener instead, which they do not have, and reads relative paths against its own folder.
std::string ProgramProblem(const std::string& program) {
    // A path with a slash must start with one: "tools/backup" is refused, "/usr/bin/backup" goes
    // on to the lookup, and so does a bare "backup".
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
    // A reference, so the path found below replaces the first word in the row itself and reaches
    // SystemdUnitsOf later.
    std::string& program = row.words.front();
    if (program.find('/') == std::string::npos) {
        // Should the lookup find nothing, the bare name stands in for the result; it has no
        // leading slash and is refused just below.
        const std::string found = FindExecutable(program).value_or(program);
        if (found.front() != '/')
            return "its program \"" + program + "\" is found as \"" + found +
                   "\" through a relative folder of PATH, which depends on the folder the scheduler runs in";
        program = found;
    }
    return SystemdProgramProblem(program);
}

std::string ZoneProblem(TExportFormat format, const std::string& zone) {
    // The crontab lines are built without the zone, so only the other two formats need its name.
    if (format == TExportFormat::Crontab || !zone.empty()) return {};
    return std::string("the local time zone has no name ") +
           (format == TExportFormat::Systemd ? "a timer" : "a CronJob") +
           " could take; set TZ to one, such as Europe/Berlin";
}

// Why the target cannot keep the row's run options exactly, or empty. Sets the lock file
// a crontab line with "Einzeln" takes.
std::string OptionsProblem(TExportFormat format, const TExportRow& row, const std::string& schedulePath,
                           std::string& lockFile) {
    switch (format) {
        case TExportFormat::Crontab: {
            std::string problem = CrontabOptionsProblem(row.options);
            // Without "Einzeln" the lock file stays empty, and CrontabLinesOf is handed that empty
            // path.
            if (!problem.empty() || !row.options.single) return problem;
            lockFile = CrontabLockFileOf(schedulePath, row.row);
            if (lockFile.empty()) return "there is no home folder for its lock file (\"Einzeln\")";
            // Read as unsigned char, since a UTF-8 byte such as 0xC3 would be negative in a signed
            // char and pass for a control character below 32.
            for (unsigned char c : lockFile) {
                if (c < 32 || c == 127)
                    return "the path of its lock file (\"Einzeln\") holds a control character";
            }
            return {};
        }
        case TExportFormat::Systemd:
            return SystemdOptionsProblem(row.options, row.cycleMs);
        case TExportFormat::Kubernetes:
            return {};
    }
    // Reached only by a value outside the enum, as each case above returns.
    return {};
}

void RequireFolder(const std::string& folder) {
    struct stat st {};
    // stat follows links, so a link to a folder is accepted as the output folder.
    if (stat(folder.c_str(), &st) != 0)
        throw TCommandError("cannot use --output \"" + folder + "\": " + std::strerror(errno));
    if (!S_ISDIR(st.st_mode)) throw TCommandError("--output \"" + folder + "\" is no folder");
}

// The option handlers capture `this` and store values in the fields, so the object must stay at
// one address while options are read. Handlers judge single values; which options go together is
// left to Run, since the options may come in any order.
class TExportCommand final : public TScheduleCommand {
public:
    TExportCommand()
        : TScheduleCommand("export",
                           "Rows as crontab lines (standard output), systemd user timers and services\n"
                           "(into --output DIR) or Kubernetes CronJobs (--image needed; standard output\n"
                           "or one file a row in --output DIR), firing at exactly the times next lists.\n"
                           "Rows no calendar rule repeats exactly are named on standard error; exit\n"
                           "status 1 then, as are rows whose run options the target cannot keep (cron\n"
                           "neither makes up nor retries). Switched-off rows are left out unless --row\n"
                           "names them.") {
        Declare({"--format", "crontab|systemd|kubernetes",
                 [this](const std::string& value) {
                     if (value == "crontab")
                         format_ = TExportFormat::Crontab;
                     else if (value == "systemd")
                         format_ = TExportFormat::Systemd;
                     else if (value == "kubernetes")
                         format_ = TExportFormat::Kubernetes;
                     else
                         throw TUsageError("--format is crontab, systemd or kubernetes, not \"" + value +
                                           "\"");
                 },
                 "export needs --format crontab|systemd|kubernetes"});
        Declare(RowOption(row_));
        Declare({"--output", "DIR", [this](const std::string& value) {
                     // An empty value is refused here because Run takes an empty outputDir_ to
                     // mean that the option was not given. The same holds for --image below.
                     if (value.empty()) throw TUsageError("--output needs a folder");
                     outputDir_ = value;
                 }});
        Declare({"--image", "IMAGE", [this](const std::string& value) {
                     if (value.empty()) throw TUsageError("--image needs a container image");
                     image_ = value;
                 }});
    }

    int Run() override;

private:
    TExportFormat format_ = TExportFormat::Crontab;
    int row_ = 0;  // 0: every row
    std::string outputDir_;
    std::string image_;
};

// Checks the options against each other and then the folder, so a wrong call fails before the
// schedule is opened. Each row then passes a chain of checks in which the first reason found
// stands. A row left out does not stop the rows after it, but an exception from writing a file
// does, and the files written before it stay.
int TExportCommand::Run() {
    const bool toFolder = !outputDir_.empty();
    if (format_ == TExportFormat::Systemd && !toFolder)
        throw TUsageError("--format systemd writes unit files: it needs --output DIR");
    if (format_ == TExportFormat::Crontab && toFolder)
        throw TUsageError("--format crontab writes to standard output; --output does not go with it");
    if (format_ == TExportFormat::Kubernetes && image_.empty())
        throw TUsageError("--format kubernetes needs --image IMAGE, the container the command runs in");
    if (format_ != TExportFormat::Kubernetes && !image_.empty())
        throw TUsageError("--image goes with --format kubernetes only");
    if (toFolder) RequireFolder(outputDir_);
    const std::string zone = LocalZoneName();

    const std::unique_ptr<TOpenSchedule> open = OpenSchedule("later rows are not exported");
    // Refers into the document that `open` owns, so `open` has to live until the loop is done.
    const TScheduleTable& table = open->document.Table();
    // Row 0 is not counted as a schedule row: with a RowCount of 6, rows 1 to 5 can be named and
    // --row 6 is refused.
    if (row_ != 0 && row_ >= table.RowCount()) {
        throw TUsageError("no row " + std::to_string(row_) + ": the schedule has " +
                          std::to_string(table.RowCount() - 1) + " rows");
    }

    // Taken once, so the rules of all rows hold from the same moment.
    const std::int64_t now = ToMilliseconds(TSystemClock().CurrentDateTime());
    // A schedule that could not be read to its end already counts as rows left out, even if each
    // row that was read is exported.
    bool leftOut = open->report.stop.has_value();
    const int first = row_ != 0 ? row_ : 1;
    const int last = row_ != 0 ? row_ : table.RowCount() - 1;
    for (int row = first; row <= last; ++row) {
        TExportRow prepared = PrepareExportRow(table, row, now, row_ != 0);
        // The order matters: PrepareExportRow may return with a reason before it has filled
        // `words`, and front() on an empty vector is undefined. Each later check therefore runs
        // only while the reason is still empty.
        if (prepared.reason.empty()) prepared.reason = ProgramProblem(prepared.words.front());
        if (prepared.reason.empty() && format_ == TExportFormat::Systemd)
            prepared.reason = SystemdProgramProblemOf(prepared);
        if (prepared.reason.empty()) prepared.reason = ZoneProblem(format_, zone);
        std::string lockFile;
        if (prepared.reason.empty())
            prepared.reason = OptionsProblem(format_, prepared, SchedulePath(), lockFile);
        if (!prepared.reason.empty()) {
            // Rows switched off, and unused empty lines whatever their marker (as check
            // counts them), are not meant to run.
            const std::string marker = table.GetCell(scMarker, row);
            // Skipped without a message and without touching leftOut, so such rows alone leave the
            // exit status at kExitOk. A row named with --row always gets its reason printed.
            if (row_ == 0 && (marker == kMarkerOff || RowIsBlank(table, row, scMarker + 1))) continue;
            std::fprintf(stderr, "tarvimo-cli: row %d left out: %s\n", row, prepared.reason.c_str());
            leftOut = true;
            continue;
        }
        switch (format_) {
            case TExportFormat::Crontab:
                std::fputs(CrontabLinesOf(prepared, lockFile).c_str(), stdout);
                break;
            case TExportFormat::Systemd:
                // One row can give several unit files, each written and listed on its own.
                for (const TUnitFile& unit : SystemdUnitsOf(prepared, zone))
                    WriteFile(outputDir_, unit.name, unit.text);
                break;
            case TExportFormat::Kubernetes:
                if (toFolder) {
                    // The row number keeps the files of one export apart, and exporting again into
                    // the same folder replaces the file of the same row.
                    WriteFile(outputDir_, "tarvimo-row-" + std::to_string(row) + ".yaml",
                              CronJobsOf(prepared, zone, image_));
                } else {
                    std::fputs(CronJobsOf(prepared, zone, image_).c_str(), stdout);
                }
                break;
        }
    }
    // Rows left out change only the exit status; what was exported for the others remains valid
    // output.
    return leftOut ? kExitProblems : kExitOk;
}

}  // namespace

// The class is local to this source file, so other code gets the command only through this
// function.
std::unique_ptr<TCommand> NewExportCommand() {
    return std::make_unique<TExportCommand>();
}

}  // namespace tarvimo::cli
