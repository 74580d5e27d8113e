#include "cli/IsoTime.h"

#include <climits>
#include <cstdlib>
#include <string>
#include <unordered_map>

#include "core/DateTime.h"
#include "core/LocalZone.h"

namespace tarvimo::cli {

namespace {

// The zone's offsets by UTC day, for a list of many rows: a day whose first and last
// millisecond have the same offset has it throughout (a zone changes at most once a day),
// so most rows cost a lookup instead of three conversions. Forgotten when TZ changes.
class TDayOffsets {
public:
    void FollowZone() {
        const char* zone = std::getenv("TZ");
        const std::string now = zone ? std::string("=") + zone : std::string();
        if (now == zone_) return;
        zone_ = now;
        days_.clear();
    }

    std::int32_t At(std::int64_t utcMs) {
        const std::int64_t day = FloorDiv(utcMs, kMillisecondsPerDay);
        auto [known, fresh] = days_.try_emplace(day, kChanges);
        if (fresh) {
            const std::int32_t first = UtcOffsetSecondsAt(day * kMillisecondsPerDay);
            if (first == UtcOffsetSecondsAt(day * kMillisecondsPerDay + kMillisecondsPerDay - 1))
                known->second = first;
        }
        return known->second != kChanges ? known->second : UtcOffsetSecondsAt(utcMs);
    }

private:
    static constexpr std::int32_t kChanges = INT32_MIN;  // the offset changes that day
    std::string zone_ = "unset";
    std::unordered_map<std::int64_t, std::int32_t> days_;
};

TDayOffsets& DayOffsets() {
    static TDayOffsets offsets;
    return offsets;
}

// The UTC instant a wall-clock time names and the offset there, asked of the zone through
// localtime_r, which reads the zone once per process (mktime would look at /etc/localtime
// again for every row). A repeated autumn time is its first occurrence, when the tick
// starts it; a time the clocks skip takes the offset from before the change, as mktime
// does: 02:30 on the spring night is 03:30 summer time.
struct TInstant {
    std::int64_t utcMs;
    std::int32_t offsetSeconds;
};
TInstant InstantOfWallTime(std::int64_t localMs) {
    TDayOffsets& offsets = DayOffsets();
    offsets.FollowZone();
    const std::int64_t asUtc = localMs - kUnixEpochInMilliseconds;
    // The offset a day before: a zone changes at most once in a day either side. When it
    // holds at the instant it names, that instant is the time's first occurrence (a later
    // offset could only name a later one in autumn, and none in spring, where they leave
    // a gap, not an overlap).
    const std::int32_t before = offsets.At(asUtc - kMillisecondsPerDay);
    const std::int64_t withBefore = asUtc - std::int64_t{before} * 1000;
    const std::int32_t atBefore = offsets.At(withBefore);
    if (atBefore == before) return {withBefore, before};
    const std::int32_t after = offsets.At(asUtc + kMillisecondsPerDay);
    const std::int64_t withAfter = asUtc - std::int64_t{after} * 1000;
    if (offsets.At(withAfter) == after) return {withAfter, after};
    return {withBefore, atBefore};  // skipped
}

// Two digits, or four, at `out`.
char* Digits(char* out, int value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return out + width;
}

}  // namespace

std::string IsoLocalTime(std::int64_t localMs) {
    const TInstant instant = InstantOfWallTime(localMs);
    // The wall-clock time the instant shows: the same as given, but for a skipped time.
    const TDateTimeParts parts = DecodeMilliseconds(
        instant.utcMs + std::int64_t{instant.offsetSeconds} * 1000 + kUnixEpochInMilliseconds);
    const int offset = instant.offsetSeconds / 60;
    const int magnitude = offset < 0 ? -offset : offset;
    char text[40];
    char* at = Digits(text, parts.year, 4);
    *at++ = '-';
    at = Digits(at, parts.month, 2);
    *at++ = '-';
    at = Digits(at, parts.day, 2);
    *at++ = 'T';
    at = Digits(at, parts.hour, 2);
    *at++ = ':';
    at = Digits(at, parts.minute, 2);
    *at++ = ':';
    at = Digits(at, parts.second, 2);
    if (parts.millisecond != 0) {
        *at++ = '.';
        at = Digits(at, parts.millisecond, 3);
    }
    *at++ = offset < 0 ? '-' : '+';
    at = Digits(at, magnitude / 60, 2);
    *at++ = ':';
    at = Digits(at, magnitude % 60, 2);
    return std::string(text, at);
}

}  // namespace tarvimo::cli
