#include "cli/ScheduleEdit.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

#include "cli/CliError.h"
#include "cli/ScheduleSource.h"
#include "document/ScheduleDocument.h"
#include "storage/FileError.h"
#include "storage/ScheduleSession.h"

namespace tarvimo::cli {

namespace {

TCommandError ChangedWhileRead(const std::string& path) {
    return TCommandError("\"" + path + "\" changed while it was read; nothing written, try again");
}

void ReadWhole(TScheduleDocument& document, const std::string& path) {
    const TLoadReport report = LoadSchedule(document);
    RequireWholeFile(path, report);
    if (report.changedWhileRead) throw ChangedWhileRead(path);
}

}  // namespace

void EditScheduleFile(const std::string& path, bool createMissing,
                      const std::function<bool(TScheduleTable&)>& change) {
    EditScheduleDocument(path, createMissing,
                         [&](TScheduleDocument& document) { return change(document.Table()); });
}

void EditScheduleDocument(const std::string& path, bool createMissing,
                          const std::function<bool(TScheduleDocument&)>& change) {
    TScheduleDocument document(path);
    // A command takes the version on disk as it finds it: it waits for no writer.
    document.Session().SetSettleTime(std::chrono::milliseconds(0));
    struct stat st {};
    const bool missing = lstat(path.c_str(), &st) != 0 && errno == ENOENT;
    if (!missing) {
        if (const auto recovered = RecoverScheduleFile(document.Session()))
            std::fprintf(stderr, "tarvimo-cli: %s\n", recovered->c_str());
    }
    if (missing && createMissing) {
        document.StartEmpty();
    } else {
        ReadWhole(document, path);
    }

    // A scheduler saves its next runs whenever it starts something; an edit caught between
    // its read and such a save is made again on the scheduler's version, a few times at
    // most. Any other change made meanwhile is the user's to look at: the document's
    // policy tells them apart, as it does for the window.
    constexpr int kAttempts = 5;
    for (int attempt = 1;; ++attempt) {
        if (!change(document)) return;
        document.MarkModified();
        // Over the version read only; a file missing at the read must still be missing
        // (the save creates it only where no file is, so of several commands creating it
        // at once one wins, and the others write nothing).
        try {
            document.Save(TSavePolicy::OverVersionRead);
            return;
        } catch (const TFileChanged&) {
            const auto refused = [&] {
                return TCommandError("\"" + path +
                                     (missing ? "\" was created by someone else meanwhile"
                                              : "\" was changed by someone else since it was read") +
                                     "; nothing written, try again");
            };
            if (attempt == kAttempts || (missing && createMissing)) throw refused();
            // A command launches nothing: no runs to carry over.
            const TPoll poll = document.Poll(std::chrono::steady_clock::now(), 0);
            switch (poll.outcome) {
                case TPollOutcome::Short:
                    RequireWholeFile(path, poll.report);
                    throw refused();
                case TPollOutcome::Unsettled:
                    throw ChangedWhileRead(path);
                case TPollOutcome::Unreadable:
                    ThrowCannotRead(path, poll.error);
                case TPollOutcome::MovesTaken:
                    break;
                default:
                    throw refused();
            }
            // The change is made again on the scheduler's version, not on ours with its moves.
            document.Revert();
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
