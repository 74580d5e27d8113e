#pragma once
// A time zone for one test, and a clock that keeps UTC and shows it through the real rules
// of the zone in TZ, for the tick across daylight-saving changes.

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

#include "core/Clock.h"
#include "core/DateTime.h"
#include "core/LocalZone.h"

namespace tarvimo::test {

constexpr std::int64_t kUnixEpochValueMs = kUnixEpochInMilliseconds;  // 1970-01-01 as a value

// Sets TZ for one test and puts the old value back.
class TZone {
public:
    explicit TZone(const char* zone) {
        const char* old = std::getenv("TZ");
        had_ = old != nullptr;
        if (had_) saved_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TZone() {
        if (had_)
            setenv("TZ", saved_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    TZone(const TZone&) = delete;
    TZone& operator=(const TZone&) = delete;

private:
    bool had_ = false;
    std::string saved_;
};

class TZoneClock final : public TClock {
public:
    void SetUtc(std::int64_t utcMs) { utcMs_ = utcMs; }
    std::int64_t Utc() const { return utcMs_; }
    TClockReading CurrentReading() const override {
        const std::int32_t offset = UtcOffsetSecondsAt(utcMs_);
        return {utcMs_ + std::int64_t{offset} * 1000 + kUnixEpochValueMs, offset};
    }
    std::int64_t CurrentMilliseconds() const override { return CurrentReading().localMilliseconds; }
    TScheduleDateTime CurrentDateTime() const override { return FromMilliseconds(CurrentMilliseconds()); }
    int CurrentWeekday() const override { return DecodeDateTime(CurrentDateTime()).weekday; }

private:
    std::int64_t utcMs_ = 0;
};

}  // namespace tarvimo::test
