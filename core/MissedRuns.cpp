#include "core/MissedRuns.h"

#include "core/DateTime.h"

namespace tarvimo {

namespace {

constexpr std::int64_t kWeekMs = 7 * kMillisecondsPerDay;
// Day 0 (30 Dec 1899) is a Saturday: 5 days after a Monday.
constexpr std::int64_t kSaturdayIndex = 5;

using TWide = __int128;

// The sum of floor((a*k + b) / m) for k in [0, n): a, b >= 0, m > 0, in O(log) steps.
TWide FloorSum(TWide n, TWide m, TWide a, TWide b) {
    TWide sum = 0;
    while (n > 0) {
        if (a >= m) {
            sum += (a / m) * n * (n - 1) / 2;
            a %= m;
        }
        if (b >= m) {
            sum += (b / m) * n;
            b %= m;
        }
        const TWide top = a * n + b;
        if (top < m) break;
        n = top / m;
        b = top % m;
        const TWide swapped = m;
        m = a;
        a = swapped;
    }
    return sum;
}

// How many k in [0, n) put (u0 + k*step) mod W at or after `from` within the week
// (0 <= u0 < W, 0 <= from <= W): floor((x + W - from)/W) - floor(x/W) is 1 exactly then.
TWide AtOrAfter(TWide n, TWide step, TWide u0, TWide from) {
    return FloorSum(n, kWeekMs, step, u0 + kWeekMs - from) - FloorSum(n, kWeekMs, step, u0);
}

int MondayFirstIndexOf(std::int64_t ms) {
    return static_cast<int>((FloorDiv(ms, kMillisecondsPerDay) % 7 + 7 + kSaturdayIndex) % 7);
}

}  // namespace

TMissedRuns CountMissedRuns(std::int64_t valueMs, std::int32_t minutes, std::int64_t endMs,
                            const std::array<bool, 7>& days) {
    TMissedRuns result;
    if (minutes <= 0 || endMs <= valueMs) return result;
    const std::int64_t step = std::int64_t{minutes} * kMillisecondsPerMinute;
    const std::int64_t n = (endMs - valueMs - 1) / step + 1;  // runs below endMs

    int allowed = 0;
    for (bool day : days) allowed += day ? 1 : 0;
    if (allowed == 0) return result;
    if (allowed == 7) {
        result.count = n;
    } else {
        // Only the position within the week decides the weekday; whole weeks of the
        // step add the same to both sums and cancel.
        const TWide stepInWeek = step % kWeekMs;
        const std::int64_t u = valueMs + kSaturdayIndex * kMillisecondsPerDay;
        const TWide u0 = ((u % kWeekMs) + kWeekMs) % kWeekMs;
        TWide count = 0;
        for (int day = 0; day < 7; ++day) {
            if (!days[static_cast<std::size_t>(day)]) continue;
            count += AtOrAfter(n, stepInWeek, u0, TWide{day} * kMillisecondsPerDay) -
                     AtOrAfter(n, stepInWeek, u0, TWide{day + 1} * kMillisecondsPerDay);
        }
        result.count = static_cast<std::int64_t>(count);
    }
    if (result.count == 0) return result;

    // The first and the last allowed run: a run on a day not allowed moves on to the
    // first run of the next (or previous) day. Seven days show every weekday there is.
    std::int64_t k = 0;
    for (int i = 0; i < 8 && !days[static_cast<std::size_t>(MondayFirstIndexOf(valueMs + k * step))]; ++i) {
        const std::int64_t ms = valueMs + k * step;
        const std::int64_t nextDay = (FloorDiv(ms, kMillisecondsPerDay) + 1) * kMillisecondsPerDay;
        k = std::max(k + 1, (nextDay - valueMs + step - 1) / step);
    }
    result.firstMs = valueMs + k * step;
    k = n - 1;
    for (int i = 0; i < 8 && !days[static_cast<std::size_t>(MondayFirstIndexOf(valueMs + k * step))]; ++i) {
        const std::int64_t ms = valueMs + k * step;
        const std::int64_t dayStart = FloorDiv(ms, kMillisecondsPerDay) * kMillisecondsPerDay;
        // The last run before this day began.
        k = std::min(k - 1, FloorDiv(dayStart - 1 - valueMs, step));
    }
    result.lastMs = valueMs + k * step;
    return result;
}

}  // namespace tarvimo
