#pragma once
// Lines on standard output: fields joined by one tab. Fields are UTF-8 (cells go through
// Cp1252ToUtf8 first).

#include <initializer_list>
#include <string>
#include <string_view>

namespace tarvimo::cli {

// The text as a terminal may show it: control characters (C0, DEL and the C1 range a
// cell's unassigned bytes turn into) written as \xHH, \u00HH, so a cell cannot move the
// cursor, retitle the window or send the terminal commands. Everything else is kept.
std::string TerminalText(std::string_view utf8);

// One line of fields. On a terminal each field goes through TerminalText; into a pipe or
// a file the bytes stay as they are, for the scripts that read them.
void PrintFields(std::initializer_list<std::string_view> fields);

}  // namespace tarvimo::cli
