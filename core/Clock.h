#pragma once
// The clock behind an interface, so the tick can be driven at any instant in tests.

#include "DateTime.h"

namespace tarvimo {

class TClock {
public:
    virtual ~TClock() = default;
    // Local wall-clock time, to the millisecond.
    virtual TScheduleDateTime CurrentDateTime() const = 0;
    // 1 Sunday .. 7 Saturday, of the local date now.
    virtual int CurrentWeekday() const = 0;
};

// The machine's local clock.
class TSystemClock final : public TClock {
public:
    TScheduleDateTime CurrentDateTime() const override;
    int CurrentWeekday() const override;
};

// A clock that only moves when told to: tests and the what-if tick.
class TManualClock final : public TClock {
public:
    explicit TManualClock(TScheduleDateTime now = 0) : now_(now) {}
    TScheduleDateTime CurrentDateTime() const override { return now_; }
    int CurrentWeekday() const override { return DecodeDateTime(now_).weekday; }
    void Set(TScheduleDateTime now) { now_ = now; }
    void AdvanceMilliseconds(std::int64_t ms) { now_ = FromMilliseconds(ToMilliseconds(now_) + ms); }

private:
    TScheduleDateTime now_;
};

}  // namespace tarvimo
