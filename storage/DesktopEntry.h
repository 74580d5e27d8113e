#pragma once
// A desktop entry (a ".desktop" file from the desktop's menus or a file manager) read as a
// program to schedule: its name, and what it starts. Texts are UTF-8, as the entry holds
// them.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvimo {

struct TDesktopProgram {
    std::string name;                    // Name[de_DE], else Name[de], else Name
    std::string program;                 // Exec's first word, or a link entry's URL
    std::vector<std::string> arguments;  // Exec's other words, without field codes
};

// The keys of the group "[Desktop Entry]" with their values, read as desktops read them:
// blanks around '=' and at the ends of a line are no part of key or value, comments and
// other groups are skipped, the escapes \s \n \t \r \\ are undone. Of a key given twice
// the last value counts.
std::map<std::string, std::string> DesktopEntryValues(std::string_view text);

// The group "[Desktop Entry]": an application gives its Exec split into words as the
// entry's rules say (quotes, escapes), each field code (%f, %U, %i, …) left out and "%%"
// made "%"; a link gives its URL. nullopt for anything else, or an entry without Exec or
// URL.
std::optional<TDesktopProgram> ParseDesktopEntry(std::string_view text);

// The text of an entry file; nullopt for a file that cannot be read, is no regular file
// (a FIFO or a device would never end or never answer) or is larger than any entry (a
// desktop entry is a few kilobytes).
std::optional<std::string> ReadDesktopEntryText(const std::string& path);

// The same, read as a program to schedule.
std::optional<TDesktopProgram> ReadDesktopEntry(const std::string& path);

}  // namespace tarvimo
