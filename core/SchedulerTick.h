#pragma once
// The one-second tick as UI-free code: launches due rows, rolls next runs forward by
// whole cycles, reports problem rows through two status slots.

#include <cstdint>
#include <string_view>

#include "DateTime.h"

namespace tarvimo {

class TScheduleTable;
class TClock;
class TLauncher;

// Panel 0: the clock; panel 1: the last row message. Texts are Windows-1252 bytes.
class TStatusSink {
public:
    virtual ~TStatusSink() = default;
    virtual void SetStatusText(int panel, std::string_view text) = 0;
};

// value + minutes, rounded to the nearest whole millisecond.
TScheduleDateTime AddMinutes(TScheduleDateTime value, std::int32_t minutes);

// The first value + k*minutes (k >= 0, on whole milliseconds, as repeated AddMinutes
// gives it) that lies after now; the value itself when it already does. minutes > 0.
TScheduleDateTime RollForward(TScheduleDateTime value, std::int32_t minutes, TScheduleDateTime now);

class TSchedulerTick {
public:
    TSchedulerTick(TScheduleTable& table, const TClock& clock, TLauncher& launcher, TStatusSink& status);

    // Ticks still to skip. Starts at 3; an opened cell editor sets 30.
    std::int32_t HoldOffTicks = 3;

    // One tick. Returns false when it was held off (nothing looked at).
    bool Timer1Timer();

private:
    TScheduleTable& table_;
    const TClock& clock_;
    TLauncher& launcher_;
    TStatusSink& status_;
};

}  // namespace tarvimo
