#pragma once
// The schedule file: one line per table row, cells joined by the delimiter, CR LF after
// every line, the cells' Windows-1252 bytes as they are. No header, no quoting.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ScheduleTable.h"

namespace tarvimo {

// A file operation that failed. what() is UTF-8 text for display, worded as the
// program's own messages ("Datei "..." kann nicht erstellt werden. ...",
// "Stream-Schreibfehler").
class TFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Replaces the whole table by the file's content (Clear first, so Modified ends false).
// Throws TFileError when the file cannot be opened or read; the table is then cleared
// with its counts unchanged.
void LoadDelimitedFile(TScheduleTable& table, const std::string& fileName, char delimiter);

// Writes the whole table. Throws TFileError on failure, the previous file intact.
// Leaves Modified alone: the callers clear it after a save that returned.
void SaveDelimitedFile(const TScheduleTable& table, const std::string& fileName, char delimiter);

// n delimiters give n + 1 fields.
std::vector<std::string> SplitFields(std::string_view line, char delimiter);

// The running executable's directory with a trailing '/', from /proc/self/exe.
std::string ExecutableDirectory();
// ExecutableDirectory() + "Tarvimo.cfg" / "Scheduler.cfg".
std::string ScheduleFilePath();
std::string LegacyScheduleFilePath();

inline constexpr char kScheduleDelimiter = '\t';

}  // namespace tarvimo
