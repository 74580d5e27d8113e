#include "Clock.h"

#include <ctime>

#if defined(__x86_64__)
#include <x86intrin.h>
#define TARVIMO_CLOCK_USES_TSC 1
#else
#define TARVIMO_CLOCK_USES_TSC 0
#endif

namespace tarvimo {

namespace {

constexpr std::int64_t kUnixEpochInMilliseconds = 25569 * kMillisecondsPerDay;  // 1970-01-01 as a value

// The tick reads the clock twice for every row, 100,000 rows within a few
// milliseconds, so a read has to cost next to nothing while staying exact to the
// millisecond. Two caches, per thread (no locking):
//  - The offset of local time from UTC changes only on a whole second (a
//    daylight-saving switch, a new zone), so it is looked up once per second.
//  - Where the CPU has a constant time-stamp counter, a reading is reused while the
//    counter proves that the system clock cannot have reached its next millisecond
//    yet: a counter read is about a third of a clock_gettime. The counter's rate is
//    measured against the system clock itself and a 1% margin is kept, so the reused
//    reading is always the one clock_gettime would give; only a clock set by hand is
//    noticed up to one millisecond late.
struct TClockCache {
    std::time_t offsetSecond = -1;
    std::int64_t offsetMilliseconds = 0;
#if TARVIMO_CLOCK_USES_TSC
    std::int64_t localMilliseconds = 0;  // the last real reading
    std::uint64_t readTsc = 0;           // the counter just before it
    std::uint64_t sameMillisecondUntilTsc = 0;
    std::uint64_t anchorTsc = 0;  // a real reading to measure the counter's rate against
    std::int64_t anchorNs = 0;
    double measuredTicksPerNs = 0;  // the last measurement
    double ticksPerNs = 0;          // confirmed by two measurements; 0: no reuse
#endif
};
thread_local TClockCache cache;

#if TARVIMO_CLOCK_USES_TSC
// The counter's rate, measured between real readings at least 20 ms apart. It is used
// only once two measurements in a row agree within 1%: a clock set by hand or
// stepped by time synchronisation spoils a measurement, and then nothing is reused
// until the rate is confirmed again.
void MeasureCounterRate(TClockCache& c, std::uint64_t tsc, std::int64_t ns) {
    if (c.anchorNs == 0 || ns <= c.anchorNs || tsc <= c.anchorTsc) {
        c.anchorNs = ns, c.anchorTsc = tsc;
        c.ticksPerNs = c.measuredTicksPerNs = 0;
        return;
    }
    const std::int64_t span = ns - c.anchorNs;
    if (span < 20'000'000) return;
    const double rate = static_cast<double>(tsc - c.anchorTsc) / static_cast<double>(span);
    const bool plausible = rate > 0.1 && rate < 10.0;  // 100 MHz .. 10 GHz
    const bool confirmed = c.measuredTicksPerNs > 0 && rate <= c.measuredTicksPerNs * 1.01 &&
                           rate >= c.measuredTicksPerNs * 0.99;
    c.ticksPerNs = plausible && confirmed ? rate : 0.0;
    c.measuredTicksPerNs = plausible ? rate : 0.0;
    c.anchorNs = ns, c.anchorTsc = tsc;
}
#endif

std::int64_t LocalMillisecondsNow() {
    TClockCache& c = cache;
#if TARVIMO_CLOCK_USES_TSC
    const std::uint64_t probe = __rdtsc();
    if (probe >= c.readTsc && probe < c.sameMillisecondUntilTsc) return c.localMilliseconds;
    _mm_lfence();
    const std::uint64_t before = __rdtsc();  // taken before the clock is read: conservative
    _mm_lfence();
#endif
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    if (now.tv_sec != c.offsetSecond) {
        std::tm local{};
        const std::time_t second = now.tv_sec;
        if (localtime_r(&second, &local) != nullptr) c.offsetMilliseconds = static_cast<std::int64_t>(local.tm_gmtoff) * 1000;
        c.offsetSecond = now.tv_sec;
    }
    const std::int64_t localMs = static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000 +
                                 c.offsetMilliseconds + kUnixEpochInMilliseconds;
#if TARVIMO_CLOCK_USES_TSC
    MeasureCounterRate(c, before, static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec);
    c.localMilliseconds = localMs;
    c.readTsc = before;
    c.sameMillisecondUntilTsc = 0;
    if (c.ticksPerNs > 0) {
        const long remainingNs = 1'000'000 - now.tv_nsec % 1'000'000;
        c.sameMillisecondUntilTsc = before + static_cast<std::uint64_t>(static_cast<double>(remainingNs) * c.ticksPerNs * 0.99);
    }
#endif
    return localMs;
}

}  // namespace

TScheduleDateTime TSystemClock::CurrentDateTime() const { return FromMilliseconds(LocalMillisecondsNow()); }

std::int64_t TSystemClock::CurrentMilliseconds() const { return LocalMillisecondsNow(); }

int TSystemClock::CurrentWeekday() const { return DecodeDateTime(CurrentDateTime()).weekday; }

}  // namespace tarvimo
