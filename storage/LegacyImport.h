#pragma once
// The older schedule format: 1024-byte records of four length-prefixed 256-byte texts
// (program, description, next run, cycle). Only ever read.

#include <cstddef>
#include <functional>
#include <string>

#include "core/ScheduleTable.h"

namespace tarvimo {

// Writes record k into row k (columns 2, 1, 3, 4), appending rows as needed. Never
// throws; true when none of its file operations failed. Leaves Modified alone.
//
// The file is opened for reading and writing as it always was, so a file this user may
// not write is not imported (false); nothing is ever written to it. A table of one row
// (an empty or header-only schedule file) gets the rows the records need, and a table
// narrower than the record's columns is widened to 5 columns, so no text falls outside.
bool ImportLegacySchedule(TScheduleTable& table, const std::string& fileName);

inline constexpr std::size_t kLegacyRecordSize = 1024;
inline constexpr std::size_t kLegacyFieldSize = 256;

// The import's loop over an opened file of recordCount whole records. readRecord fills
// the next kLegacyRecordSize bytes and returns false when the read failed; that ends the
// import with false (the rows written so far stay).
bool ImportLegacyRecords(TScheduleTable& table, long long recordCount,
                         const std::function<bool(char* record)>& readRecord);

}  // namespace tarvimo
