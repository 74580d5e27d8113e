#include "core/NextWake.h"

#include <algorithm>

#include "core/LocalZone.h"
#include "core/ScheduleRow.h"

namespace tarvimo {

namespace {

constexpr std::int64_t kSecond = 1000;

}  // namespace

std::optional<std::int64_t> NextTickWork(const TScheduleTable& table, const TColumnMap& columns,
                                         std::int64_t nowMs) {
    std::optional<std::int64_t> earliest;
    const auto cells = table.ReadCells();
    for (int row = 1; row < table.RowCount(); ++row) {
        const TScheduleRow value = ReadScheduleRow(cells, columns, row);
        if (value.plan != rpRuns) continue;
        // A next run in the past is launched or rolled forward, a text not in canonical form
        // rewritten; a next run to come is due, or rolled past a weekday it may not run on,
        // at its own time and not before.
        if (!value.canonical || value.nextRunMs <= nowMs) return nowMs;
        if (!earliest || value.nextRunMs < *earliest) earliest = value.nextRunMs;
    }
    return earliest;
}

std::int64_t UtcMillisecondsOf(const TClockReading& reading) {
    return reading.localMilliseconds - kUnixEpochInMilliseconds -
           std::int64_t{reading.utcOffsetSeconds} * kSecond;
}

std::int64_t WakeUtcMilliseconds(const TClockReading& now, std::optional<std::int64_t> wakeMs,
                                 std::int64_t maxSleepMs) {
    const std::int64_t nowUtc = UtcMillisecondsOf(now);
    std::int64_t wake = nowUtc + std::max<std::int64_t>(maxSleepMs, 0);
    // Under the offset in force now; a change on the way is found below.
    if (wakeMs)
        wake =
            std::min(wake, *wakeMs - kUnixEpochInMilliseconds - std::int64_t{now.utcOffsetSeconds} * kSecond);
    if (wake <= nowUtc) return wake;
    const std::int32_t offsetNow = UtcOffsetSecondsAt(nowUtc);
    if (UtcOffsetSecondsAt(wake) == offsetNow) return wake;
    // The first whole second with another offset: offsets change on whole seconds. The
    // search assumes one change within the sleep, which maxSleepMs keeps true.
    std::int64_t same = nowUtc / kSecond * kSecond;  // still the offset of now
    std::int64_t other = (wake + kSecond - 1) / kSecond * kSecond;
    if (UtcOffsetSecondsAt(same) != offsetNow) return std::max(same, nowUtc);
    while (other - same > kSecond) {
        const std::int64_t middle = same + (other - same) / kSecond / 2 * kSecond;
        (UtcOffsetSecondsAt(middle) == offsetNow ? same : other) = middle;
    }
    const std::int64_t change = other;
    return change - kSecond > nowUtc ? change - kSecond : change;
}

}  // namespace tarvimo
