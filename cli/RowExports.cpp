/*
 * Turns one prepared row into crontab lines, a systemd timer and service, or Kubernetes CronJobs.
 * The three exporters share the title and the daylight note, and each maps the run options to what
 * its target offers: wrapper commands for cron, unit settings for systemd, job fields for
 * Kubernetes. Each target has its own special characters, so a text is escaped for the format that
 * reads it, in the reverse of the order in which the readers undo it.
 */
#include "cli/RowExports.h"

#include "cli/CalendarText.h"
#include "cli/ExportOptions.h"
#include "cli/JsonWriter.h"
#include "cli/SystemdExec.h"
#include "core/Cp1252.h"

namespace tarvimo::cli {

namespace {

constexpr const char* kDaylightNote =
    "times are local wall-clock times; on daylight-saving changes this scheduler's own rules apply";

// Gives "Tarvimo row 3: Backup", or just "Tarvimo row 3" without a description. The description
// may hold line breaks, so callers pass the result through OneLine.
std::string RowTitle(const TExportRow& row) {
    std::string title = "Tarvimo row " + std::to_string(row.row);
    if (!row.description.empty()) title += ": " + row.description;
    return title;
}

// One line for a comment or a unit's value: line breaks cannot be in either.
std::string OneLine(std::string text) {
    for (char& c : text) {
        // The cast matters where char is signed: the bytes of a UTF-8 letter such as "ä" would be
        // negative there and turn into spaces.
        if (static_cast<unsigned char>(c) < 32) c = ' ';
    }
    return text;
}

// systemd expands '%' specifiers in unit values such as Description=, so "100%" has to be written
// "100%%".
std::string SystemdEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '%')
            out += "%%";
        else
            out += c;
    }
    return out;
}

// Kubernetes expands "$(NAME)" in a container's command and turns "$$" into "$".
std::string KubernetesEscaped(const std::string& word) {
    std::string out;
    for (char c : word) {
        if (c == '$') out += '$';
        out += c;
    }
    return out;
}

// A time span as systemd reads it: "30min", "2h", "90s".
std::string SystemdSpan(std::int64_t ms) {
    // Takes the largest unit that divides evenly, so nothing is rounded: 5400000 is no whole
    // number of hours and gives "90min", 1500 gives "1500ms".
    if (ms % 3600000 == 0) return std::to_string(ms / 3600000) + "h";
    if (ms % 60000 == 0) return std::to_string(ms / 60000) + "min";
    if (ms % 1000 == 0) return std::to_string(ms / 1000) + "s";
    return std::to_string(ms) + "ms";
}

// A duration as timeout(1) reads it: "30m", "2h", "90s", "1.5s".
std::string TimeoutSpan(std::int64_t ms) {
    if (ms % 3600000 == 0) return std::to_string(ms / 3600000) + "h";
    if (ms % 60000 == 0) return std::to_string(ms / 60000) + "m";
    // timeout has no millisecond unit, so the rest becomes a decimal fraction. Adding 1000 keeps
    // leading zeros: 1050 gives "1050", then "050", then "05", and so "1.05s". A whole number of
    // seconds leaves the fraction empty.
    std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    return std::to_string(ms / 1000) + (fraction.empty() ? "" : "." + fraction) + "s";
}

std::string RetryPace(const TRunOptions& options) {
    return "\"alle " + Cp1252ToUtf8(RunOptionDurationText(options.retryIntervalMs)) + "\"";
}

}  // namespace

std::string QuotedJsonText(std::string_view text) {
    TJsonWriter writer;
    writer.String(text);
    return writer.Text();
}

std::string CrontabLinesOf(const TExportRow& row, const std::string& lockFile) {
    std::vector<std::string> words;
    std::string line;
    if (row.options.single) {
        // flock holds the lock until the program ends; "-o" keeps it from the program, so
        // what the program leaves running does not stop the next run.
        line = "mkdir -p " + ShellCommandLine({lockFile.substr(0, lockFile.rfind('/'))}) + " && ";
        // With -n flock gives up at once when the lock is held, so a run due meanwhile is dropped
        // instead of queued. flock stands before timeout, so the lock is also held through the
        // grace period.
        words = {"flock", "-n", "-o", lockFile};
    }
    if (row.options.timeLimitMs > 0) {
        const std::string grace = TimeoutSpan(kStopGraceMs);
        // timeout sends SIGTERM at the limit and, through -k, SIGKILL once the grace has passed as
        // well. A limit of 1800000 ms is written "30m".
        words.insert(words.end(), {"timeout", "-k", grace, TimeoutSpan(row.options.timeLimitMs)});
    }
    words.insert(words.end(), row.words.begin(), row.words.end());
    line += ShellCommandLine(words);
    std::string command;
    // Done last, over the finished shell line, so a '%' in the lock path is covered as well as one
    // in the program's words.
    for (char c : line) {
        if (c == '%') command += '\\';
        command += c;
    }
    std::string text = "# " + OneLine(RowTitle(row)) + "\n# " + kDaylightNote + "\n";
    // Each rule gets its own line with the same command, so under "single" the lines share one
    // lock and exclude each other.
    for (const TCalendarRule& rule : row.rules) text += CronFieldsOf(rule) + " " + command + "\n";
    return text;
}

std::vector<TUnitFile> SystemdUnitsOf(const TExportRow& row, const std::string& zone) {
    const TRunOptions& options = row.options;
    // Both file names and the timer's Unit= are built from this name; they must agree, or the
    // timer would start nothing.
    const std::string base = "tarvimo-row-" + std::to_string(row.row);
    const std::string title = SystemdEscaped(OneLine(RowTitle(row)));
    std::string timer = "# " + title + "\n# " + std::string(kDaylightNote) +
                        "\n[Unit]\nDescription=" + title + "\n\n[Timer]\n";
    for (const TCalendarRule& rule : row.rules) timer += "OnCalendar=" + OnCalendarOf(rule, zone) + "\n";
    // A missed run is made up once, when the timer is next active.
    timer += std::string("Persistent=") + (options.catchUp ? "true" : "false") +
             "\nAccuracySec=1s\nUnit=" + base + ".service\n\n[Install]\nWantedBy=timers.target\n";

    std::string service = "# " + title + "\n";
    // systemd starts a unit that is still running only once; Tarvimo would start it again.
    if (!options.single)
        service +=
            "# systemd never overlaps a service with itself: a run still going when the timer "
            "elapses again is not started a second time\n";
    service += "[Unit]\nDescription=" + title + "\n";
    // The start limit settings belong to [Unit], so they are written before [Service] begins.
    if (options.retries > 0) {
        const TSystemdStartLimit limit = SystemdStartLimitOf(options, row.cycleMs);
        service += "# the due run and its " + std::to_string(options.retries) +
                   " retries; the count starts afresh before the next run\nStartLimitIntervalSec=" +
                   SystemdSpan(limit.intervalMs) + "\nStartLimitBurst=" + std::to_string(limit.burst) + "\n";
    }
    // Type=exec, not oneshot: RuntimeMaxSec= does nothing for a oneshot service.
    service += "\n[Service]\nType=exec\nExecStart=" + ExecStartOf(row.words) + "\n";
    if (options.timeLimitMs > 0) {
        service += "RuntimeMaxSec=" + SystemdSpan(options.timeLimitMs) +
                   "\nTimeoutStopSec=" + SystemdSpan(kStopGraceMs) + "\n";
    }
    // on-failure also covers a run stopped by RuntimeMaxSec=, so a run over its time limit is
    // retried too.
    if (options.retries > 0) {
        service += "Restart=on-failure\nRestartSec=" + SystemdSpan(options.retryIntervalMs) +
                   "\n# an end by one of these signals is a failure, not the clean end systemd takes it for\n"
                   "RestartForceExitStatus=SIGHUP SIGINT SIGTERM SIGPIPE\n";
    }
    return {{base + ".timer", timer}, {base + ".service", service}};
}

std::string CronJobsOf(const TExportRow& row, const std::string& zone, const std::string& image) {
    const TRunOptions& options = row.options;
    std::string command = "[";
    for (const std::string& word : row.words) {
        // The opening bracket is the one character there before the first word, so a longer text
        // means a comma is due.
        if (command.size() > 1) command += ", ";
        // '$' is doubled before the JSON quoting, as Kubernetes sees the word only after the YAML
        // is parsed: $(HOME) is written "$$(HOME)".
        command += QuotedJsonText(KubernetesEscaped(word));
    }
    command += "]";
    std::string text;
    for (std::size_t i = 0; i < row.rules.size(); ++i) {
        std::string name = "tarvimo-row-" + std::to_string(row.row);
        // Names must be unique within a namespace: row 3 with two rules gives tarvimo-row-3-1 and
        // tarvimo-row-3-2, with one rule plain tarvimo-row-3.
        if (row.rules.size() > 1) name += "-" + std::to_string(i + 1);
        text += "---\n# " + OneLine(RowTitle(row)) + "\n# " + kDaylightNote + "\n";
        text += "apiVersion: batch/v1\nkind: CronJob\nmetadata:\n  name: " + name + "\nspec:\n";
        text += "  schedule: " + QuotedJsonText(CronFieldsOf(row.rules[i])) + "\n";
        // Without timeZone Kubernetes reads the schedule in the zone of its controller manager.
        if (!zone.empty()) text += "  timeZone: " + QuotedJsonText(zone) + "\n";
        const std::int64_t deadline = StartingDeadlineSecondsOf(options);
        // A negative value stands for no deadline; 0 is still written as one.
        if (deadline >= 0)
            text += "  startingDeadlineSeconds: " + std::to_string(deadline) + "\n";
        else
            text += "  # no startingDeadlineSeconds: a missed run is made up however late\n";
        text += std::string("  concurrencyPolicy: ") + (options.single ? "Forbid" : "Allow") + "\n";
        if (options.single && options.retries > 0)
            text += "  # a job still retrying counts as running: a run due meanwhile is skipped\n";
        text += "  jobTemplate:\n    spec:\n";
        if (options.retries > 0)
            text +=
                "      # the pace of retries is Kubernetes' own (a delay of 10 s, doubling up to 6 minutes), "
                "not " +
                RetryPace(options) + "\n      # and a job goes on retrying when the next run is due\n";
        // Written even for 0 retries, since Kubernetes would otherwise retry a failed job up to
        // its default of six times.
        text +=
            "      backoffLimit: " + std::to_string(options.retries) + "\n      template:\n        spec:\n";
        // With Never a failed try is followed by a new pod rather than a restarted container, so
        // every try starts with a fresh time limit.
        text += "          restartPolicy: Never\n";
        if (options.timeLimitMs > 0) {
            // On the pod, not the job: each try has the limit, and a try stopped by it is retried.
            text += "          activeDeadlineSeconds: " + std::to_string(SecondsOf(options.timeLimitMs)) +
                    "\n          terminationGracePeriodSeconds: " + std::to_string(SecondsOf(kStopGraceMs)) +
                    "\n";
        }
        text += "          containers:\n";
        text += "            - name: row-" + std::to_string(row.row) + "\n";
        text += "              image: " + QuotedJsonText(image) + "\n";
        text += "              command: " + command + "\n";
    }
    return text;
}

}  // namespace tarvimo::cli
