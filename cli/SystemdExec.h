#pragma once
// A command as systemd's ExecStart= reads it back into the same words.

#include <string>
#include <vector>

namespace tarvimo::cli {

// Why systemd cannot start `program` (UTF-8, an absolute path) as written, or empty. It
// refuses a whole unit whose executable holds a quote or a backslash, however quoted.
std::string SystemdProgramProblem(const std::string& program);

// The value of ExecStart=: ":" (no variable expansion, so '$' stays itself), then every
// word in double quotes with '"' and '\' escaped by a backslash and '%' doubled (systemd's
// specifiers). The program must have passed SystemdProgramProblem.
std::string ExecStartOf(const std::vector<std::string>& words);

}  // namespace tarvimo::cli
