#include "DesktopLauncher.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

#include "ChildProcess.h"
#include "Cp1252.h"
#include "ExecutableLookup.h"
#include "MimeDefaults.h"
#include "ScheduleTable.h"

namespace tarvimo {

namespace {

// Characters 0..32 separate words, the same set that trimming removes, so blanks
// around the parameter text never make a word.
bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

// The schemes the desktop opener is trusted with; anything else is a file name or fails.
bool IsOpenableUrl(std::string_view text) {
    static constexpr std::array<std::string_view, 4> kSchemes = {"http:", "https:", "file:", "mailto:"};
    return std::any_of(kSchemes.begin(), kSchemes.end(), [&](std::string_view scheme) {
        return text.size() > scheme.size() &&
               std::equal(scheme.begin(), scheme.end(), text.begin(), [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) == static_cast<unsigned char>(b);
               });
    });
}

bool IsExistingRegularFile(const std::string& path) {
    struct stat st {};
    return path.find('\0') == std::string::npos && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The desktop's opener, with the target as its one argument word. xdg-open is a script,
// but it receives the target in argv, never inside a command line it would parse.
bool OpenWithDesktop(const std::string& target) {
    const auto xdgOpen = FindExecutable("xdg-open");
    if (!xdgOpen) return false;
    // xdg-open takes a leading '-' for an option and refuses it.
    const std::string argument = target.front() == '-' ? "./" + target : target;
    return SpawnDetached(*xdgOpen, {"xdg-open", argument}) == 0;
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view parameters) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;  // also true for a word made of an empty pair of quotes
    char quote = 0;       // the quote character of an open group, or 0
    for (size_t i = 0; i < parameters.size(); ++i) {
        const char c = parameters[i];
        if (c == '\\' && i + 1 < parameters.size() &&
            (parameters[i + 1] == '"' || parameters[i + 1] == '\'' || parameters[i + 1] == '\\')) {
            word += parameters[++i];
            inWord = true;
        } else if (quote != 0) {
            if (c == quote) {
                quote = 0;
            } else {
                word += c;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
            inWord = true;
        } else if (IsBlank(c)) {
            if (inWord) {
                words.push_back(std::move(word));
                word.clear();
                inWord = false;
            }
        } else {
            word += c;
            inWord = true;
        }
    }
    // A quote left open runs to the end of the text.
    if (inWord) words.push_back(std::move(word));
    return words;
}

bool TDesktopLauncher::LaunchProgram(std::string_view program, std::string_view parameters) {
    if (IsBlankText(program)) return false;
    // Blanks around the program text stay: they are part of the name the user wrote.
    const std::string name = Cp1252ToUtf8(program);

    if (IsOpenableUrl(name)) return OpenWithDesktop(name);

    if (const auto path = FindExecutable(name)) {
        std::vector<std::string> argv{name};
        for (std::string& word : SplitCommandLine(Cp1252ToUtf8(parameters))) argv.push_back(std::move(word));
        return SpawnDetached(*path, argv) == 0;
    }

    // A document opens only where the desktop has an application for it; the opener
    // itself would otherwise fall back to guessing a browser.
    if (IsExistingRegularFile(name) && DefaultApplicationFor(name)) return OpenWithDesktop(name);
    return false;
}

bool TDesktopLauncher::IsExecutable(std::string_view fileText) {
    if (IsBlankText(fileText)) return false;
    const std::string name = Cp1252ToUtf8(fileText);
    // A file we would exec counts only when the kernel can start it, so the answer
    // agrees with what a launch of it would do.
    if (const auto path = FindExecutable(name)) return HasRunnableFormat(*path);
    return IsExistingRegularFile(name) && DefaultApplicationFor(name).has_value();
}

}  // namespace tarvimo
