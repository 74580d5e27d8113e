#include "core/Clock.h"

#include <ctime>

namespace tarvimo {

TClockReading TSystemClock::CurrentReading() const {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // A zone's offset from UTC changes only on a whole second, so it is looked up again
    // only when the second differs from the last lookup: localtime_r costs several times
    // the clock read itself, and the tick reads the clock twice for every row.
    if (now.tv_sec != offsetSecond_) {
        std::tm local{};
        const std::time_t second = now.tv_sec;
        if (localtime_r(&second, &local) != nullptr)
            offsetSeconds_ = static_cast<std::int32_t>(local.tm_gmtoff);
        offsetSecond_ = now.tv_sec;
    }
    const std::int64_t utcMs = static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
    return {utcMs + std::int64_t{offsetSeconds_} * 1000 + kUnixEpochInMilliseconds, offsetSeconds_};
}

TScheduleDateTime TSystemClock::CurrentDateTime() const {
    return FromMilliseconds(CurrentMilliseconds());
}

std::int64_t TSystemClock::CurrentMilliseconds() const {
    return CurrentReading().localMilliseconds;
}

int TSystemClock::CurrentWeekday() const {
    return DecodeDateTime(CurrentDateTime()).weekday;
}

}  // namespace tarvimo
