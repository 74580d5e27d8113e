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
    // CurrentDateTime as whole milliseconds (ToMilliseconds of it); the tick compares
    // in milliseconds, and a clock that counts them anyway can skip the double.
    virtual std::int64_t CurrentMilliseconds() const { return ToMilliseconds(CurrentDateTime()); }
};

// The machine's local clock.
class TSystemClock final : public TClock {
public:
    TScheduleDateTime CurrentDateTime() const override;
    int CurrentWeekday() const override;
    // clock_gettime plus a local-time offset looked up once per second: tens of
    // nanoseconds, cheap enough to read at every test of the tick.
    std::int64_t CurrentMilliseconds() const override;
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
