#pragma once
// Reads the schedule file on a thread of its own while the toolkit starts and the window
// builds its widgets. At a hundred thousand rows the read takes about as long as all the
// rest of the start; side by side, the window shows in the time of the longer of the two
// instead of both. Where no thread can be started, the read happens at Take().

#include <QString>
#include <exception>
#include <string>
#include <thread>

#include "core/ScheduleTable.h"
#include "storage/ScheduleFile.h"

class TScheduleReadAhead {
public:
    struct TRead {
        // The note about an interrupted save in place that was put right before the read;
        // empty when there was none.
        QString recovered;
        // False when there is no file or it cannot be read; the table is then empty.
        bool loaded = false;
        tarvimo::TScheduleTable table{tarvimo::kScheduleColumnCount, 2};
        tarvimo::TLoadReport report;
    };

    // Puts right an interrupted save of `fileName`, then reads it; starts at once and
    // needs no application object yet.
    explicit TScheduleReadAhead(std::string fileName);
    // Waits for a read still running: nothing is left behind on another thread.
    ~TScheduleReadAhead();
    TScheduleReadAhead(const TScheduleReadAhead&) = delete;
    TScheduleReadAhead& operator=(const TScheduleReadAhead&) = delete;

    const std::string& FileName() const { return fileName_; }

    // Waits for the read and hands its outcome over. Once only.
    TRead Take();

private:
    void Read() noexcept;

    const std::string fileName_;
    TRead read_;
    std::thread thread_;
    bool readHere_ = false;
};
