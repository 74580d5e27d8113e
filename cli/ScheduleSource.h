#pragma once
// Where the commands get their schedule from, and how they notice that it changed.

#include <sys/types.h>

#include <ctime>
#include <string>

#include "CommandLine.h"
#include "ScheduleTable.h"

namespace tarvimo::cli {

// --file, or the program's own "Tarvimo.cfg": beside the executable, or in the user's
// configuration folder for an installed copy (ProgramPlaces.h).
std::string ScheduleFileFor(const TCliOptions& options);

// Replaces the table by the file's content. Throws TCommandError with the path and the
// system's reason when the file is missing, not a regular file, or cannot be read; the
// table is then unchanged.
void LoadSchedule(TScheduleTable& table, const std::string& path);

// What tells one version of a file from the next without reading it: a save by rename
// gives a new inode, a save in place a new modification time or size.
struct TFileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};

    static TFileStamp Of(const std::string& path);
    bool operator==(const TFileStamp& other) const;
};

}  // namespace tarvimo::cli
