#include "cli/ScheduleEdit.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "cli/CliError.h"
#include "cli/ScheduleSource.h"
#include "core/NextRunMoves.h"
#include "storage/FileError.h"
#include "storage/ScheduleSession.h"

namespace tarvimo::cli {

namespace {

TScheduleTable ReadWhole(TScheduleSession& session, const std::string& path) {
    TScheduleTable table(kScheduleColumnCount, 1);
    const TLoadReport report = LoadSchedule(session, table);
    RequireWholeFile(path, report);
    if (report.changedWhileRead)
        throw TCommandError("\"" + path + "\" changed while it was read; nothing written, try again");
    return table;
}

}  // namespace

void EditScheduleFile(const std::string& path, bool createMissing,
                      const std::function<bool(TScheduleTable&)>& change) {
    TScheduleSession session(path);
    struct stat st {};
    const bool missing = lstat(path.c_str(), &st) != 0 && errno == ENOENT;
    if (!missing) {
        if (const auto recovered = RecoverScheduleFile(session))
            std::fprintf(stderr, "tarvimo-cli: %s\n", recovered->c_str());
    }
    TScheduleTable read(kScheduleColumnCount, 1);
    if (missing && createMissing) {
        read.WriteCaptions();
    } else {
        read = ReadWhole(session, path);
    }

    // A scheduler saves its next runs whenever it starts something; an edit caught between
    // its read and such a save is made again on the scheduler's version, a few times at
    // most. Any other change made meanwhile is the user's to look at.
    constexpr int kAttempts = 5;
    for (int attempt = 1;; ++attempt) {
        TScheduleTable table = read;
        if (!change(table)) return;
        // Over the version read only; a file missing at the read must still be missing
        // (the save creates it only where no file is, so of several commands creating it
        // at once one wins, and the others write nothing).
        try {
            session.Save(table);
            return;
        } catch (const TFileChanged&) {
            const auto refuse = [&] {
                throw TCommandError("\"" + path +
                                    (missing ? "\" was created by someone else meanwhile"
                                             : "\" was changed by someone else since it was read") +
                                    "; nothing written, try again");
            };
            if (attempt == kAttempts || (missing && createMissing)) refuse();
            TScheduleTable theirs = ReadWhole(session, path);
            if (!NextRunMovesBetween(read, theirs)) refuse();
            read = std::move(theirs);
        } catch (const TFileError& error) {
            throw TCommandError("cannot save \"" + path + "\": " + error.what());
        }
    }
}

void RequireRow(const TScheduleTable& table, int row) {
    if (row >= 1 && row < table.RowCount()) return;
    if (table.RowCount() <= 1)
        throw TUsageError("no row " + std::to_string(row) + ": the schedule has no rows");
    throw TUsageError("no row " + std::to_string(row) + ": the schedule has rows 1 to " +
                      std::to_string(table.RowCount() - 1));
}

}  // namespace tarvimo::cli
