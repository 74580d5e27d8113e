/*
 * Builds the words of an ExecStart= line and names the programs that cannot stand in one.
 */
#include "cli/SystemdExec.h"

namespace tarvimo::cli {

std::string SystemdProgramProblem(const std::string& program) {
    if (program.find_first_of("\"'\\") != std::string::npos)
        return "its program \"" + program +
               "\" holds a quote or a backslash, which systemd refuses in the program of a unit";
    return {};
}

std::string ExecStartOf(const std::vector<std::string>& words) {
    std::string line = ":";
    for (const std::string& word : words) {
        // The line starts as ":" alone, so the first word follows it without a blank.
        if (line.size() > 1) line += ' ';
        line += '"';
        // The word a"b% comes out as "a\"b%%".
        for (char c : word) {
            if (c == '"' || c == '\\') line += '\\';
            if (c == '%') line += '%';
            line += c;
        }
        line += '"';
    }
    return line;
}

}  // namespace tarvimo::cli
