#pragma once
// The schedule file as the commands see it: which file, and the session's failures as
// messages of the command line.

#include <optional>
#include <string>
#include <string_view>

#include "core/ScheduleTable.h"
#include "document/ScheduleDocument.h"
#include "storage/ScheduleSession.h"

namespace tarvimo::cli {

// Reads the document's file into its table (TScheduleDocument::Load). Throws
// TCommandError with the path and the system's reason when the file is missing, not a
// regular file, or cannot be read; the table is then unchanged. A load stopped by a NUL
// byte is no error here: see RequireWholeFile.
TLoadReport LoadSchedule(TScheduleDocument& document);
// Throws the TCommandError LoadSchedule throws for a file that cannot be read: the
// system's reason when it cannot be opened, else `reason` (a read that failed later).
[[noreturn]] void ThrowCannotRead(const std::string& path, const std::string& reason);

// Where reading stopped and why, for a message ("row 3 at a NUL byte (byte 117)").
std::string ReadStopText(const TReadStop& stop);

// Throws TCommandError when the load did not read the whole file: a table that lacks the
// file's rest must never be written back over it.
void RequireWholeFile(const std::string& path, const TLoadReport& report);

// Puts back the old bytes of a save in place that was interrupted. Returns what was done,
// as a line for the user, or nothing when there was nothing to do; throws TCommandError
// when the copy is there but cannot be put back.
std::optional<std::string> RecoverScheduleFile(TScheduleSession& session);

// What a command that reads the schedule does first: puts back an interrupted save and
// loads the file into the document (LoadSchedule), saying on standard error what the recovery did and, when
// `shortRead` is not empty, where reading stopped, followed by `shortRead` ("later rows are
// not listed"). Throws as LoadSchedule and RecoverScheduleFile do.
TLoadReport ReadSchedule(TScheduleDocument& document, std::string_view shortRead);

// A row whose cells from `firstCol` on are all blank: an unused line, not a row meant to run.
bool RowIsBlank(const TScheduleTable& table, int row, int firstCol = 0);

// Saves the document's table over the version of the file it read. Throws TCommandError,
// with nothing written, when the file changed on disk since (someone else's edit wins)
// or cannot be written.
void SaveSchedule(TScheduleDocument& document);

}  // namespace tarvimo::cli
