#include "cli/ScheduleEdit.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "cli/CliError.h"
#include "cli/ScheduleSource.h"
#include "storage/FileError.h"
#include "storage/ScheduleSession.h"

namespace tarvimo::cli {

void EditScheduleFile(const std::string& path, bool createMissing,
                      const std::function<bool(TScheduleTable&)>& change) {
    TScheduleSession session(path);
    struct stat st {};
    const bool missing = lstat(path.c_str(), &st) != 0 && errno == ENOENT;
    if (!missing) {
        if (const auto recovered = RecoverScheduleFile(session))
            std::fprintf(stderr, "tarvimo-cli: %s\n", recovered->c_str());
    }
    TScheduleTable table(kScheduleColumnCount, 1);
    if (missing && createMissing) {
        table.WriteCaptions();
    } else {
        const TLoadReport report = LoadSchedule(session, table);
        RequireWholeFile(path, report);
        if (report.changedWhileRead)
            throw TCommandError("\"" + path + "\" changed while it was read; nothing written, try again");
    }
    if (!change(table)) return;

    // Over the version read only; a file missing at the read must still be missing.
    try {
        session.Save(table);
    } catch (const TFileChanged&) {
        throw TCommandError("\"" + path +
                            "\" was changed by someone else since it was read; nothing written, try again");
    } catch (const TFileError& error) {
        throw TCommandError("cannot save \"" + path + "\": " + error.what());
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
