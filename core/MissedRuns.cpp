#include "core/MissedRuns.h"

#include <algorithm>
#include <utility>

#include "core/DateTime.h"

namespace tarvimo {

namespace {

constexpr std::int64_t kWeekMs = 7 * kMillisecondsPerDay;
// Day 0 (30 Dec 1899) is a Saturday: 5 days after a Monday.
constexpr std::int64_t kSaturdayIndex = 5;
// Up to this many runs are counted one by one.
constexpr std::int64_t kRunByRunMost = 64;

int MondayFirstIndexOf(std::int64_t ms) {
    return static_cast<int>((FloorDiv(ms, kMillisecondsPerDay) % 7 + 7 + kSaturdayIndex) % 7);
}

// The sum of floor((a*k + b) / m) for k in [0, n): a, b >= 0, m > 0, in O(log) steps.
// The callers keep n below a week's worth of minutes, so nothing here overflows.
std::int64_t FloorSum(std::int64_t n, std::int64_t m, std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    while (n > 0) {
        if (a >= m) {
            sum += (a / m) * (n * (n - 1) / 2);
            a %= m;
        }
        if (b >= m) {
            sum += (b / m) * n;
            b %= m;
        }
        const std::int64_t top = a * n + b;
        if (top < m) break;
        n = top / m;
        b = top % m;
        std::swap(m, a);
    }
    return sum;
}

// How many k in [0, n) put (u0 + k*step) mod W on one of `days` (0 <= u0, step < W).
// [x mod W >= c] is floor((x + W - c)/W) - floor(x/W), so a day [d*D, (d+1)*D) counts
// S(W - d*D) - S(W - (d+1)*D) with S(c) the sum of floor((x + c)/W): at most eight sums.
std::int64_t OnDays(std::int64_t n, std::int64_t step, std::int64_t u0, const std::array<bool, 7>& days) {
    std::array<std::int64_t, 8> sums{};
    std::array<bool, 8> known{};
    const auto at = [&](int boundary) {
        if (!known[static_cast<std::size_t>(boundary)]) {
            sums[static_cast<std::size_t>(boundary)] =
                FloorSum(n, kWeekMs, step, u0 + kWeekMs - boundary * kMillisecondsPerDay);
            known[static_cast<std::size_t>(boundary)] = true;
        }
        return sums[static_cast<std::size_t>(boundary)];
    };
    std::int64_t count = 0;
    for (int day = 0; day < 7; ++day)
        if (days[static_cast<std::size_t>(day)]) count += at(day) - at(day + 1);
    return count;
}

// The runs startMs + k*step, k in [0, n), on the allowed days, day by day: for spans of a
// few days this is cheaper than the sums. One division a day: a day's runs end where the
// next day's begin, and the weekday steps on by one.
std::int64_t DayByDay(std::int64_t startMs, std::int64_t n, std::int64_t step,
                      const std::array<bool, 7>& days) {
    const std::int64_t endMs = startMs + n * step;  // the first run not counted
    std::int64_t dayEnd = (FloorDiv(startMs, kMillisecondsPerDay) + 1) * kMillisecondsPerDay;
    int weekday = MondayFirstIndexOf(startMs);
    std::int64_t before = 0;  // the runs before this day (of those from startMs on)
    std::int64_t count = 0;
    for (;;) {
        const std::int64_t until = std::min(endMs, dayEnd);
        const std::int64_t upTo = std::min(n, (until - startMs + step - 1) / step);
        if (days[static_cast<std::size_t>(weekday)]) count += upTo - before;
        if (until == endMs) return count;
        before = upTo;
        dayEnd += kMillisecondsPerDay;
        weekday = weekday == 6 ? 0 : weekday + 1;
    }
}

// The same for a few runs, one by one: the position in the week (from u0, as in OnDays)
// steps on by stepInWeek, and the weekday is where it stands.
std::int64_t RunByRun(std::int64_t n, std::int64_t stepInWeek, std::int64_t u0,
                      const std::array<bool, 7>& days) {
    std::int64_t count = 0;
    std::int64_t at = u0;
    for (std::int64_t k = 0; k < n; ++k) {
        if (days[static_cast<std::size_t>(at / kMillisecondsPerDay)]) ++count;
        at += stepInWeek;
        if (at >= kWeekMs) at -= kWeekMs;
    }
    return count;
}

// A whole period of runs stands once on every point of the week congruent to u0 modulo
// `grid`: on the allowed days, that many points.
std::int64_t OnDaysPerPeriod(std::int64_t grid, std::int64_t u0, const std::array<bool, 7>& days) {
    const std::int64_t offset = u0 % grid;
    // Points offset + j*grid below the start of each day of the week, and below its end.
    std::array<std::int64_t, 8> below{};
    for (std::size_t day = 1; day < below.size(); ++day) {
        const std::int64_t limit = static_cast<std::int64_t>(day) * kMillisecondsPerDay;
        below[day] = limit <= offset ? 0 : (limit - offset - 1) / grid + 1;
    }
    std::int64_t count = 0;
    for (std::size_t day = 0; day < 7; ++day)
        if (days[day]) count += below[day + 1] - below[day];
    return count;
}

std::int64_t Gcd(std::int64_t a, std::int64_t b) {
    while (b != 0) a = std::exchange(b, a % b);
    return a;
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
        // Only the position within the week decides the weekday, and it comes round again
        // after `period` runs (at most a week of minutes): whole periods count alike.
        const std::int64_t stepInWeek = step % kWeekMs;
        const std::int64_t grid = Gcd(stepInWeek == 0 ? kWeekMs : stepInWeek, kWeekMs);
        const std::int64_t period = kWeekMs / grid;
        const std::int64_t u = valueMs + kSaturdayIndex * kMillisecondsPerDay;
        const std::int64_t u0 = ((u % kWeekMs) + kWeekMs) % kWeekMs;
        const std::int64_t whole = n / period;
        const std::int64_t rest = n % period;
        // After whole periods the runs stand where they began in the week.
        // The rest the cheapest way: a few runs one by one (long cycles leave at most a
        // week's worth), a short span day by day, else by the sums.
        std::int64_t restCount = 0;
        if (rest <= kRunByRunMost)
            restCount = RunByRun(rest, stepInWeek, u0, days);
        else if ((rest - 1) * step < 14 * kMillisecondsPerDay)
            restCount = DayByDay(valueMs + whole * period * step, rest, step, days);
        else
            restCount = OnDays(rest, stepInWeek, u0, days);
        result.count = (whole > 0 ? whole * OnDaysPerPeriod(grid, u0, days) : 0) + restCount;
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
