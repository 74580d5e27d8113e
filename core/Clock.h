#pragma once
// The clock behind an interface, so the tick can be driven at any instant in tests.

#include <cstdint>

#include "core/DateTime.h"

namespace tarvimo {

// Local wall-clock time in whole milliseconds, with the zone's offset from UTC that
// applied at that instant (local = UTC + offset).
struct TClockReading {
    std::int64_t localMilliseconds = 0;
    std::int32_t utcOffsetSeconds = 0;
};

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
    // CurrentMilliseconds with the zone's offset from UTC at that instant: the tick tells a
    // daylight-saving change from a clock set by hand by the offset. A clock that knows no
    // zone reports offset 0 for ever, and no change.
    virtual TClockReading CurrentReading() const { return {CurrentMilliseconds(), 0}; }
};

// The machine's local clock: the system clock read anew at every call, in the zone of
// TZ (or the system's). One instance serves one thread at a time.
class TSystemClock final : public TClock {
public:
    TScheduleDateTime CurrentDateTime() const override;
    int CurrentWeekday() const override;
    std::int64_t CurrentMilliseconds() const override;
    TClockReading CurrentReading() const override;

private:
    mutable std::int64_t offsetSecond_ = -1;  // the UTC second offsetSeconds_ was looked up for
    mutable std::int32_t offsetSeconds_ = 0;
};

// A clock that only moves when told to: tests and the what-if tick.
class TManualClock final : public TClock {
public:
    explicit TManualClock(TScheduleDateTime now = 0) : now_(now) {}
    TScheduleDateTime CurrentDateTime() const override { return now_; }
    int CurrentWeekday() const override { return DecodeDateTime(now_).weekday; }
    TClockReading CurrentReading() const override { return {CurrentMilliseconds(), utcOffsetSeconds_}; }
    void Set(TScheduleDateTime now) { now_ = now; }
    void AdvanceMilliseconds(std::int64_t ms) { now_ = FromMilliseconds(ToMilliseconds(now_) + ms); }
    void SetUtcOffsetSeconds(std::int32_t seconds) { utcOffsetSeconds_ = seconds; }

private:
    TScheduleDateTime now_;
    std::int32_t utcOffsetSeconds_ = 0;
};

}  // namespace tarvimo
