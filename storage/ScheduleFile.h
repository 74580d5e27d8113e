#pragma once
// The schedule file: one line per table row, cells joined by the delimiter, CR LF after
// every line, the cells' Windows-1252 bytes as they are. No header, no quoting.

#include <chrono>
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ProgramPlaces.h"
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

// The same, telling onRowsRead of the rows as they are read, on the loading thread:
// rows first .. first + count - 1 of `rows` are complete and are what the table takes
// over. It may look at them only during the call. An exception it throws ends the load
// as a failed read would.
using TRowsRead = std::function<void(const TTableRows& rows, std::size_t first, std::size_t count)>;
void LoadDelimitedFile(TScheduleTable& table, const std::string& fileName, char delimiter,
                       const TRowsRead& onRowsRead);

// Writes the whole table. Throws TFileError on failure, the previous file intact.
// Leaves Modified alone: the callers clear it after a save that returned.
//
// The bytes go to a new file beside the old one, reach the disk, and are then renamed
// over it, keeping its permission bits: a crash or a full disk never leaves a cut
// schedule behind. A symbolic link is saved through to its target. A file that may not
// be written fails as it always did; where the directory refuses a new file but the
// file itself may be written, the file is rewritten in place (its old bytes are put
// back when that write fails).
//
// Locks: a save holds an exclusive flock on the existing file, a load a shared one, so
// two saves never interleave and no load reads a file being rewritten in place. Both
// wait up to kFileLockWait for the other side and then fail like a file in use.
void SaveDelimitedFile(const TScheduleTable& table, const std::string& fileName, char delimiter);

// How long a save spent flushing the file and its directory to disk (the rest is
// formatting and writing); for measurements.
struct TSaveTiming {
    std::chrono::nanoseconds flush{0};
};
void SaveDelimitedFile(const TScheduleTable& table, const std::string& fileName, char delimiter,
                       TSaveTiming* timing);

// The exact bytes a save writes: every row's cells joined by the delimiter, CR LF after
// every line.
std::string FormatDelimitedText(const TScheduleTable& table, char delimiter);

inline constexpr std::chrono::milliseconds kFileLockWait{1000};

// n delimiters give n + 1 fields.
std::vector<std::string> SplitFields(std::string_view line, char delimiter);

// "Tarvimo.cfg" / "Scheduler.cfg" where this copy of the program keeps them: beside the
// executable for a portable copy, in the user's configuration folder for an installed
// one (ProgramPlaces.h).
std::string ScheduleFilePath();
std::string LegacyScheduleFilePath();

inline constexpr char kScheduleDelimiter = '\t';

}  // namespace tarvimo
