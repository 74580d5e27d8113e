/*
 * Loads, recovers and saves the schedule file for the commands, turning the document's and the
 * session's failures into TCommandError messages that name the path. ReadSchedule is the reading
 * path: recovery first, then LoadSchedule, which probes the file before the document loads it. A
 * load cut short by a NUL byte comes back in the report, not as an exception, so code that means
 * to write must pass that report to RequireWholeFile before SaveSchedule.
 */
#include "cli/ScheduleSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/CliError.h"

namespace tarvimo::cli {

namespace {

TCommandError CannotRead(const std::string& path, const std::string& reason) {
    return TCommandError("cannot read schedule file \"" + path + "\": " + reason);
}

// The load reports a missing file the way the window needs it; here the user gets the
// system's own reason, checked before the table is touched.
void RequireReadableFile(const std::string& path) {
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer; the S_ISREG test below
    // then refuses it.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw CannotRead(path, std::strerror(errno));
    struct stat st {};
    const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // Closed before the throw, so neither outcome leaks the descriptor.
    close(fd);
    if (!regular) throw CannotRead(path, "not a regular file");
}

// The probe throws outside the try, so its message is not wrapped a second time by the catch.
template <typename TLoad>
TLoadReport LoadReadable(const std::string& path, const TLoad& load) {
    RequireReadableFile(path);
    try {
        return load();
    } catch (const std::exception& error) {
        throw CannotRead(path, error.what());
    }
}

}  // namespace

TLoadReport LoadSchedule(TScheduleDocument& document) {
    return LoadReadable(document.FileName(), [&] { return document.Load(); });
}

void ThrowCannotRead(const std::string& path, const std::string& reason) {
    // The file is opened afresh, so a reason the system gives now wins over `reason`; only a file
    // that still opens and is regular gets to the second throw.
    RequireReadableFile(path);
    throw CannotRead(path, reason);
}

std::string ReadStopText(const TReadStop& stop) {
    return "row " + std::to_string(stop.row) + " at a NUL byte (byte " + std::to_string(stop.offset) + ")";
}

void RequireWholeFile(const std::string& path, const TLoadReport& report) {
    if (!report.stop) return;
    throw TCommandError("cannot read schedule file \"" + path + "\" whole: reading stops in " +
                        ReadStopText(*report.stop) +
                        "; a save would lose everything after it, so nothing is written");
}

std::optional<std::string> RecoverScheduleFile(TScheduleSession& session) {
    const std::string& path = session.FileName();
    TRecovery recovery;
    try {
        recovery = session.RecoverInterruptedSave();
    } catch (const TFileError& error) {
        throw TCommandError(std::string("an interrupted save of \"") + path + "\" left its old bytes in \"" +
                            session.RecoveryCopyPath() + "\", and they cannot be put back: " + error.what());
    }
    switch (recovery.outcome) {
        case TRecovery::Restored:
            return "a save of \"" + path + "\" was interrupted; its old content is restored from \"" +
                   recovery.copyPath + "\"";
        case TRecovery::Finished:
            return "a save of \"" + path + "\" was interrupted after it had written everything; kept";
        // An empty result, so ReadSchedule prints nothing.
        case TRecovery::Nothing:
            break;
    }
    return std::nullopt;
}

TLoadReport ReadSchedule(TScheduleDocument& document, std::string_view shortRead) {
    // Must come before the load, or the table would be filled from the bytes an interrupted save
    // left behind.
    if (const auto recovered = RecoverScheduleFile(document.Session()))
        std::fprintf(stderr, "tarvimo-cli: %s\n", recovered->c_str());
    const TLoadReport report = LoadSchedule(document);
    // An empty `shortRead` silences only the message; the caller still finds the stop in the
    // returned report.
    if (report.stop && !shortRead.empty()) {
        std::fprintf(stderr, "tarvimo-cli: reading \"%s\" stops in %s; %.*s\n", document.FileName().c_str(),
                     ReadStopText(*report.stop).c_str(), static_cast<int>(shortRead.size()),
                     shortRead.data());
    }
    return report;
}

// Stops at the first cell with text. With `firstCol` at or past ColCount no cell is read and the
// row counts as blank.
bool RowIsBlank(const TScheduleTable& table, int row, int firstCol) {
    for (int col = firstCol; col < table.ColCount(); ++col) {
        if (!IsBlankText(table.GetCell(col, row))) return false;
    }
    return true;
}

void SaveSchedule(TScheduleDocument& document) {
    const std::string& path = document.FileName();
    try {
        document.Save(TSavePolicy::OverVersionRead);
    } catch (const TFileChanged&) {
        // Handlers are tried in order, so this one stays ahead of the general one to keep its own
        // message.
        throw TCommandError("schedule file \"" + path +
                            "\" changed on disk since it was read; nothing is written");
    } catch (const std::exception& error) {
        throw TCommandError("cannot write schedule file \"" + path + "\": " + error.what());
    }
}

}  // namespace tarvimo::cli
