#include "Clock.h"

#include <ctime>

namespace tarvimo {

namespace {

constexpr std::int64_t kUnixEpochInMilliseconds = 25569 * kMillisecondsPerDay;  // 1970-01-01 as a value

// The offset of local time from UTC changes only on a whole second (a daylight-saving
// switch or a new zone), so it is looked up once per second of the system clock and
// reused within it: a read then costs one clock_gettime. Per thread, so no locking.
struct TOffsetCache {
    std::time_t second = -1;
    std::int64_t offsetMilliseconds = 0;
};
thread_local TOffsetCache offsetCache;

std::int64_t LocalMillisecondsNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    if (now.tv_sec != offsetCache.second) {
        std::tm local{};
        const std::time_t second = now.tv_sec;
        if (localtime_r(&second, &local) != nullptr)
            offsetCache.offsetMilliseconds = static_cast<std::int64_t>(local.tm_gmtoff) * 1000;
        offsetCache.second = now.tv_sec;
    }
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000 +
           offsetCache.offsetMilliseconds + kUnixEpochInMilliseconds;
}

}  // namespace

TScheduleDateTime TSystemClock::CurrentDateTime() const { return FromMilliseconds(LocalMillisecondsNow()); }

std::int64_t TSystemClock::CurrentMilliseconds() const { return LocalMillisecondsNow(); }

int TSystemClock::CurrentWeekday() const { return DecodeDateTime(CurrentDateTime()).weekday; }

}  // namespace tarvimo
