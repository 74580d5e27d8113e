#include "ui/ScheduleReadAhead.h"

#include <system_error>
#include <utility>

#include "ui/Application.h"
#include "ui/ScheduleFileGuard.h"

TScheduleReadAhead::TScheduleReadAhead(std::string fileName) : fileName_(std::move(fileName)) {
    try {
        thread_ = std::thread([this] { Read(); });
    } catch (const std::system_error&) {
        readHere_ = true;
    }
}

TScheduleReadAhead::~TScheduleReadAhead() {
    if (thread_.joinable()) thread_.join();
}

void TScheduleReadAhead::Read() noexcept {
    try {
        // The old bytes of a save killed half way go back before anything reads the file.
        read_.recovered = TScheduleFileGuard(fileName_).RecoverAtStart();
        // A termination request during the read ends the program at once: nothing read
        // is unsaved yet.
        const TApplication::TReading reading;
        tarvimo::LoadDelimitedFile(read_.table, fileName_, tarvimo::kScheduleDelimiter, &read_.report);
        read_.loaded = true;
    } catch (...) {
        // No file yet, or none that can be read: the window starts with an empty table.
        read_.loaded = false;
    }
}

TScheduleReadAhead::TRead TScheduleReadAhead::Take() {
    if (readHere_) {
        readHere_ = false;
        Read();
    } else if (thread_.joinable()) {
        const TApplication::TReading reading;
        thread_.join();
    }
    return std::move(read_);
}
