#pragma once
// Lines on standard output: fields joined by one tab. Fields are UTF-8 (cells go through
// Cp1252ToUtf8 first).

#include <initializer_list>
#include <optional>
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

// Called first: standard input, output or error closed by the caller would be the number
// the next file opened gets, and the lines meant for the screen would go into the
// schedule's lock or journal. Each closed one is taken by /dev/null opened the wrong way
// round (input for writing, output for reading), so using it fails as using a closed one
// does, and is reported.
void HoldStandardDescriptors();

// Flushes and closes standard output once the command is done: the reason when anything
// written to it did not arrive (a full disk, /dev/full, a closed pipe or descriptor), so
// that no command reports success for output that was lost. The system's words for it are
// known where the lost bytes were still buffered; a large write that failed at once left
// none. Nothing may be written to
// standard output afterwards. A standard output that was closed before the start and never
// written to is no failure.
std::optional<std::string> CloseStandardOutput();

}  // namespace tarvimo::cli
