#pragma once
// The schedule file: one line per table row, cells joined by the delimiter, CR LF after
// every line, the cells' Windows-1252 bytes as they are. No header, no quoting.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ScheduleTable.h"
#include "storage/FileError.h"
#include "storage/FileReplace.h"
#include "storage/FileVersion.h"
#include "storage/ProgramPlaces.h"

namespace tarvimo {

// Replaces the whole table by the file's content (Clear first, so Modified ends false).
// Throws TFileError when the file cannot be opened or read; the table is then cleared
// with its counts unchanged.
void LoadDelimitedFile(TScheduleTable& table, const std::string& fileName, char delimiter);

// Where a load stopped before the end of the file: at a NUL byte, which ends the text.
// `row` is the table row the NUL stands in (the rows before it are whole; a line cut by
// it is in the table up to the NUL), `offset` the NUL's position in the file.
struct TReadStop {
    int row = 0;
    std::uint64_t offset = 0;
};

// What a load tells besides the table.
struct TLoadReport {
    // Asked for by the caller: a digest of every byte of the file (version.digest).
    bool takeDigest = false;

    // Set when the table holds less than the file: a save of it would lose the rest.
    std::optional<TReadStop> stop;
    // False when the last line has no line end: a file still being written, often.
    bool endsWithLineEnd = true;
    // The file's size or modification time moved while it was read: another program is
    // writing it, and the table may mix two versions.
    bool changedWhileRead = false;
    // The file as it was opened; the digest only when asked for.
    TFileVersion version;
};

// The same, telling what the load saw in `report` (when not null).
void LoadDelimitedFile(TScheduleTable& table, const std::string& fileName, char delimiter,
                       TLoadReport* report);

// Writes the whole table. Throws TFileError on failure, the previous file intact; how the
// file is replaced is in FileReplace.h. Leaves Modified alone: the callers clear it after
// a save that returned.
void SaveDelimitedFile(const TScheduleTable& table, const std::string& fileName, char delimiter);
void SaveDelimitedFile(const TScheduleTable& table, const std::string& fileName, char delimiter,
                       TSaveTiming* timing);
// The same with a save's options: a version the file must still be, a backup of the old
// file, the version written.
void SaveDelimitedFile(const TScheduleTable& table, const std::string& fileName, char delimiter,
                       const TReplaceOptions& options);

// The exact bytes a save writes: every row's cells joined by the delimiter, CR LF after
// every line.
std::string FormatDelimitedText(const TScheduleTable& table, char delimiter);

// n delimiters give n + 1 fields.
std::vector<std::string> SplitFields(std::string_view line, char delimiter);

// "Tarvimo.cfg" / "Scheduler.cfg" where this copy of the program keeps them: beside the
// executable for a portable copy, in the user's configuration folder for an installed
// one (ProgramPlaces.h).
std::string ScheduleFilePath();
std::string LegacyScheduleFilePath();

inline constexpr char kScheduleDelimiter = '\t';

}  // namespace tarvimo
