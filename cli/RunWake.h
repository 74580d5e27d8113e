#pragma once
// What the scheduler of run sleeps on between ticks: a wall-clock timer that a clock set,
// a resume from suspend or a jump of the time cancels, the schedule file's folder (a save
// by rename replaces the file, so the folder is watched, not the file), news from the
// journal's thread, and the stop signals. Nothing here knows the schedule; the caller says
// when the next tick is due.

#include <cstdint>
#include <string>

#include "cli/StopSignals.h"

namespace tarvimo::cli {

class TRunWake {
public:
    // Watches the folder of `schedulePath` (canonical) for that file's changes.
    TRunWake(TStopSignals& stopSignals, const std::string& schedulePath);
    ~TRunWake();
    TRunWake(const TRunWake&) = delete;
    TRunWake& operator=(const TRunWake&) = delete;

    // False when the file's folder cannot be watched (or no longer is): the caller then
    // looks at the file every second, as it would without.
    bool Watching() const { return watching_; }
    // Forgets the file changes seen so far: the caller looks at the file itself next.
    void ForgetFileChanges();
    // From any thread: the next wait ends at the next whole second.
    void Notify();

    // Sleeps until the realtime clock reaches the whole second at or after utcMs (ms since
    // 1970-01-01), never less than to the next whole second. A change of the file, a clock
    // set or Notify ends it at the next whole second instead. False when a stop signal came.
    bool WaitUntil(std::int64_t utcMs);

private:
    bool ArmAt(std::int64_t second);
    // True when the pending events name the file (or the watch is gone).
    bool ReadFileEvents();

    TStopSignals& stopSignals_;
    std::string folder_;
    std::string name_;
    int inotify_ = -1;
    int timer_ = -1;
    int notify_ = -1;
    bool watching_ = false;
};

}  // namespace tarvimo::cli
