#pragma once
// The older schedule format: 1024-byte records of four length-prefixed 256-byte texts
// (program, description, next run, cycle). Only ever read.

#include <string>

#include "ScheduleTable.h"

namespace tarvimo {

// Writes record k into row k (columns 2, 1, 3, 4), appending rows as needed. Never
// throws; true when none of its file operations failed. Leaves Modified alone.
bool ImportLegacySchedule(TScheduleTable& table, const std::string& fileName);

}  // namespace tarvimo
