#include "core/LocalZone.h"

#include <ctime>

#include "core/DateTime.h"

namespace tarvimo {

namespace {

std::int64_t FloorSeconds(std::int64_t ms) {
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

// The wall-clock time, in local milliseconds, that a UTC instant shows.
std::int64_t WallTimeAt(std::int64_t utcMs) {
    return utcMs + std::int64_t{UtcOffsetSecondsAt(utcMs)} * 1000 + kUnixEpochInMilliseconds;
}

}  // namespace

std::int32_t UtcOffsetSecondsAt(std::int64_t utcMs) {
    const std::time_t second = static_cast<std::time_t>(FloorSeconds(utcMs));
    std::tm local{};
    if (localtime_r(&second, &local) == nullptr) return 0;
    return static_cast<std::int32_t>(local.tm_gmtoff);
}

std::optional<std::int64_t> SkippedWallTimeEnd(std::int64_t localMs) {
    const std::int64_t wall = localMs - kUnixEpochInMilliseconds;  // as if it were UTC
    // A wall time exists when one of the offsets in force near it maps some instant onto it;
    // the offset there and the one an offset away cover both sides of any change.
    const std::int32_t near = UtcOffsetSecondsAt(wall);
    const std::int64_t first = wall - std::int64_t{near} * 1000;
    const std::int32_t atFirst = UtcOffsetSecondsAt(first);
    if (atFirst == near) return std::nullopt;
    const std::int64_t second = wall - std::int64_t{atFirst} * 1000;
    if (UtcOffsetSecondsAt(second) == atFirst) return std::nullopt;
    // Neither offset reaches it: a gap. The change lies between the two instants; the first
    // wall time after the gap is what the clock showed at the change.
    std::int64_t before = first < second ? first : second;  // still the old offset
    std::int64_t after = first < second ? second : first;   // already the new one
    const std::int32_t oldOffset = UtcOffsetSecondsAt(before);
    if (oldOffset == UtcOffsetSecondsAt(after)) return std::nullopt;
    while (after - before > 1) {
        const std::int64_t middle = before + (after - before) / 2;
        if (UtcOffsetSecondsAt(middle) == oldOffset)
            before = middle;
        else
            after = middle;
    }
    const std::int64_t end = WallTimeAt(after);
    return end > localMs ? std::optional<std::int64_t>(end) : std::nullopt;
}

}  // namespace tarvimo
