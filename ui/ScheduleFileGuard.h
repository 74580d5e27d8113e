#pragma once
// What the window must keep in mind about its schedule file besides the table: an
// interrupted save in place, put right before the file is read; a read that stopped short
// of the file's end (a NUL byte), after which the first save keeps the old file as
// "<name>.bak"; and the texts that tell the user about either.

#include <QString>
#include <optional>
#include <string>

#include "storage/ScheduleFile.h"

class TScheduleFileGuard {
public:
    explicit TScheduleFileGuard(std::string fileName) : fileName_(std::move(fileName)) {}

    // Before the first read: undoes an interrupted save in place. Returns the text for the
    // status bar, empty when there was nothing to do.
    QString RecoverAtStart();

    // A read of the file ended; a short one arms the backup for the next save.
    void ReadEnded(const tarvimo::TLoadReport& report);
    // The warning for a read that stopped short, empty when the file was read whole.
    QString ReadStopMessage() const;

    // Saves the table over the file. After a short read the first save keeps the old file
    // as "<name>.bak" beside it, and does not save without it. Throws TFileError.
    void Save(const tarvimo::TScheduleTable& table);

private:
    std::string fileName_;
    std::optional<tarvimo::TReadStop> stop_;
};
