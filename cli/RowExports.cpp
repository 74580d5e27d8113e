#include "cli/RowExports.h"

#include "cli/CalendarText.h"
#include "cli/JsonWriter.h"
#include "cli/SystemdExec.h"

namespace tarvimo::cli {

namespace {

constexpr const char* kDaylightNote =
    "times are local wall-clock times; on daylight-saving changes this scheduler's own rules apply";

std::string RowTitle(const TExportRow& row) {
    std::string title = "Tarvimo row " + std::to_string(row.row);
    if (!row.description.empty()) title += ": " + row.description;
    return title;
}

// One line for a comment or a unit's value: line breaks cannot be in either.
std::string OneLine(std::string text) {
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 32) c = ' ';
    }
    return text;
}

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

}  // namespace

std::string QuotedJsonText(std::string_view text) {
    TJsonWriter writer;
    writer.String(text);
    return writer.Text();
}

std::string CrontabLinesOf(const TExportRow& row) {
    std::string command;
    for (char c : ShellCommandLine(row.words)) {
        if (c == '%') command += '\\';
        command += c;
    }
    std::string text = "# " + OneLine(RowTitle(row)) + "\n# " + kDaylightNote + "\n";
    for (const TCalendarRule& rule : row.rules) text += CronFieldsOf(rule) + " " + command + "\n";
    return text;
}

std::vector<TUnitFile> SystemdUnitsOf(const TExportRow& row, const std::string& zone) {
    const std::string base = "tarvimo-row-" + std::to_string(row.row);
    const std::string title = SystemdEscaped(OneLine(RowTitle(row)));
    std::string timer = "# " + title + "\n# " + std::string(kDaylightNote) +
                        "\n[Unit]\nDescription=" + title + "\n\n[Timer]\n";
    for (const TCalendarRule& rule : row.rules) timer += "OnCalendar=" + OnCalendarOf(rule, zone) + "\n";
    timer +=
        "Persistent=false\nAccuracySec=1s\nUnit=" + base + ".service\n\n[Install]\nWantedBy=timers.target\n";
    // systemd starts a unit that is still running only once; Tarvimo would start it again.
    const std::string service =
        "# " + title +
        "\n# a run still going when the timer elapses again is not started a second time\n"
        "[Unit]\nDescription=" +
        title + "\n\n[Service]\nType=exec\nExecStart=" + ExecStartOf(row.words) + "\n";
    return {{base + ".timer", timer}, {base + ".service", service}};
}

std::string CronJobsOf(const TExportRow& row, const std::string& zone, const std::string& image) {
    std::string command = "[";
    for (const std::string& word : row.words) {
        if (command.size() > 1) command += ", ";
        command += QuotedJsonText(KubernetesEscaped(word));
    }
    command += "]";
    std::string text;
    for (std::size_t i = 0; i < row.rules.size(); ++i) {
        std::string name = "tarvimo-row-" + std::to_string(row.row);
        if (row.rules.size() > 1) name += "-" + std::to_string(i + 1);
        text += "---\n# " + OneLine(RowTitle(row)) + "\n# " + kDaylightNote + "\n";
        text += "apiVersion: batch/v1\nkind: CronJob\nmetadata:\n  name: " + name + "\nspec:\n";
        text += "  schedule: " + QuotedJsonText(CronFieldsOf(row.rules[i])) + "\n";
        if (!zone.empty()) text += "  timeZone: " + QuotedJsonText(zone) + "\n";
        // A run that cannot start within its minute is not made up later.
        text += "  startingDeadlineSeconds: 60\n  concurrencyPolicy: Allow\n";
        text += "  jobTemplate:\n    spec:\n      backoffLimit: 0\n      template:\n        spec:\n";
        text += "          restartPolicy: Never\n          containers:\n";
        text += "            - name: row-" + std::to_string(row.row) + "\n";
        text += "              image: " + QuotedJsonText(image) + "\n";
        text += "              command: " + command + "\n";
    }
    return text;
}

}  // namespace tarvimo::cli
