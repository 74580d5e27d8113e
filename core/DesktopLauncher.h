#pragma once
// Starting a row's program on a Linux desktop, never through a shell: an executable is
// spawned directly with its argument words; any other existing file or a URL goes to
// the desktop's opener (xdg-open) as its one argument.

#include <string>
#include <string_view>
#include <vector>

#include "Launcher.h"

namespace tarvimo {

class TDesktopLauncher final : public TLauncher {
public:
    // False for a blank program text without trying anything. Cells are Windows-1252
    // and are converted to UTF-8 before any lookup or exec.
    bool LaunchProgram(std::string_view program, std::string_view parameters) override;

    // True when the text names an executable, or an existing file whose MIME type has a
    // default application on this desktop.
    bool IsExecutable(std::string_view fileText);

    // The run-at-once command's "open": the program with empty parameters.
    bool RunAtOnce(std::string_view program) { return LaunchProgram(program, {}); }
};

// The parameter string split into argument words as a command line is: blanks separate,
// double or single quotes group, a backslash escapes a following quote or backslash and
// is otherwise kept, "" is an empty word. No expansion of any kind.
std::vector<std::string> SplitCommandLine(std::string_view parameters);

}  // namespace tarvimo
