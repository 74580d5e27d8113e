#pragma once
// Where the commands get their schedule from, and how they notice that it changed.

#include <chrono>
#include <optional>
#include <string>

#include "cli/CommandLine.h"
#include "core/ScheduleTable.h"
#include "storage/ScheduleFile.h"

namespace tarvimo::cli {

// --file, or "Tarvimo.cfg" beside the executable.
std::string ScheduleFileFor(const TCliOptions& options);

// Replaces the table by the file's content and tells what the load saw (the digest of
// the file's bytes when takeDigest). Throws TCommandError with the path and the system's
// reason when the file is missing, not a regular file, or cannot be read; the table is
// then unchanged. A load stopped by a NUL byte is no error here: see RequireWholeFile.
TLoadReport LoadSchedule(TScheduleTable& table, const std::string& path, bool takeDigest = false);

// Where reading stopped and why, for a message ("row 3 at a NUL byte (byte 117)").
std::string ReadStopText(const TReadStop& stop);

// Throws TCommandError when the load did not read the whole file: a table that lacks the
// file's rest must never be written back over it.
void RequireWholeFile(const std::string& path, const TLoadReport& report);

// Puts back the old bytes of a save in place that was interrupted (SaveRecovery.h).
// Returns what was done, as a line for the user, or nothing when there was nothing to do;
// throws TCommandError when the copy is there but cannot be put back.
std::optional<std::string> RecoverScheduleFile(const std::string& path);

// Decides when a version of the file read may be taken over. A file whose last line has
// no line end, or an empty one, is most likely still being written: it is taken only
// once it has stayed the same for kSettleTime. A file that changed while it was read is not taken.
class TFileAdoption {
public:
    static constexpr std::chrono::seconds kSettleTime{2};
    bool MayAdopt(const TLoadReport& report, std::chrono::steady_clock::time_point now);

private:
    std::optional<TFileVersion> unfinished_;
    std::chrono::steady_clock::time_point since_{};
};

}  // namespace tarvimo::cli
