/*
 * Checks CountMissedRuns, which tells how many runs of a cycle fell on permitted weekdays from a
 * start up to an excluded end, and which were first and last. A plain loop over the runs serves as
 * the reference for many combinations of cycle, weekdays, start and span. Gaps of more than a
 * century are too long for that loop, so their expected values are worked out from whole weeks and
 * minutes instead.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "core/DateTime.h"
#include "core/MissedRuns.h"

using namespace tarvimo;

namespace {

// The day number is widened to 64 bits before it is multiplied; dates before day 0 give negative
// values.
std::int64_t Ms(int year, int month, int day, int hour = 0, int minute = 0) {
    return static_cast<std::int64_t>(*EncodeDate(year, month, day)) * kMillisecondsPerDay +
           (hour * 60 + minute) * kMillisecondsPerMinute;
}

// Monday first, as the cycle's days are.
int MondayFirst(std::int64_t ms) {
    // Maps Sunday = 1, Monday = 2 to Monday = 0: (2 + 5) % 7 = 0, and Sunday gives 6.
    return (DecodeMilliseconds(ms).weekday + 5) % 7;
}

// Run by run, as the arithmetic must agree with.
TMissedRuns OneByOne(std::int64_t valueMs, std::int32_t minutes, std::int64_t endMs,
                     const std::array<bool, 7>& days) {
    TMissedRuns result;
    for (std::int64_t ms = valueMs; ms < endMs; ms += std::int64_t{minutes} * kMillisecondsPerMinute) {
        // A run on an excluded day is not counted, but the time still advances by a full cycle, so
        // later runs keep their distance from the start.
        if (!days[static_cast<std::size_t>(MondayFirst(ms))]) continue;
        if (result.count++ == 0) result.firstMs = ms;
        result.lastMs = ms;
    }
    return result;
}

}  // namespace

TEST(MissedRuns, AgreesWithCountingRunByRun) {
    // Cycles just beside a day or a week drift through times and weekdays, while exact weeks stay
    // on one weekday, which may be an excluded one.
    const std::vector<std::int32_t> cycles = {
        1, 7, 90, 1439, 1440, 1441, 2 * 1440, 7 * 1440 - 1, 7 * 1440, 14 * 1440, 43'200};
    const std::vector<std::array<bool, 7>> daySets = {
        {true, true, true, true, true, true, true},       {true, false, false, false, false, false, false},
        {true, false, false, false, true, false, false},  {false, false, false, false, false, true, true},
        {false, false, false, false, false, false, true}, {false, false, false, false, false, false, false}};
    // Starts on several weekdays and times, before and after day 0 (30 Dec 1899).
    const std::vector<std::int64_t> starts = {Ms(2027, 1, 3, 8, 0), Ms(2027, 1, 4, 23, 59),
                                              Ms(1899, 12, 20, 13, 7), Ms(2026, 3, 29, 2, 30)};
    for (const std::int32_t minutes : cycles) {
        for (const auto& days : daySets) {
            for (const std::int64_t start : starts) {
                // A span of 1 ms holds just the start itself; the extra millisecond after three
                // days lets in a run due exactly then.
                for (const std::int64_t span : {std::int64_t{1}, kMillisecondsPerMinute * 13,
                                                kMillisecondsPerDay * 3 + 1, kMillisecondsPerDay * 200}) {
                    const TMissedRuns expected = OneByOne(start, minutes, start + span, days);
                    const TMissedRuns got = CountMissedRuns(start, minutes, start + span, days);
                    SCOPED_TRACE(testing::Message()
                                 << minutes << " min, span " << span << ", start " << start);
                    EXPECT_EQ(got.count, expected.count);
                    EXPECT_EQ(got.firstMs, expected.firstMs);
                    EXPECT_EQ(got.lastMs, expected.lastMs);
                }
            }
        }
    }
}

TEST(MissedRuns, NothingBeforeTheValueAndNoneBelowTheLimitItself) {
    const std::array<bool, 7> all = {true, true, true, true, true, true, true};
    const std::int64_t eight = Ms(2027, 1, 4, 8, 0);
    // The end is excluded, so an end equal to the start leaves no run.
    EXPECT_EQ(CountMissedRuns(eight, 1, eight, all).count, 0);
    EXPECT_EQ(CountMissedRuns(eight, 1, eight - 1, all).count, 0);
    // 08:00 up to 08:13 (not included): thirteen runs.
    const TMissedRuns missed = CountMissedRuns(eight, 1, Ms(2027, 1, 4, 8, 13), all);
    EXPECT_EQ(missed.count, 13);
    EXPECT_EQ(missed.firstMs, eight);
    EXPECT_EQ(missed.lastMs, Ms(2027, 1, 4, 8, 12));
}

// A next run from 1899 rolled to now passes over tens of millions of runs.
TEST(MissedRuns, HugeGapsAreCountedWithoutGoingThroughThem) {
    const std::int64_t from = Ms(1899, 12, 30);
    const std::int64_t to = Ms(2027, 1, 4, 8, 0);
    const std::array<bool, 7> all = {true, true, true, true, true, true, true};
    const std::array<bool, 7> monday = {true, false, false, false, false, false, false};
    EXPECT_EQ(CountMissedRuns(from, 1, to, all).count, (to - from) / kMillisecondsPerMinute);
    const TMissedRuns mondays = CountMissedRuns(from, 1, to, monday);
    // Every Monday of the span: 30 Dec 1899 is a Saturday, 4 Jan 2027 a Monday, up to 08:00.
    const std::int64_t weeks = (Ms(2027, 1, 4) - Ms(1900, 1, 1)) / (7 * kMillisecondsPerDay);
    // Each full Monday has 1440 runs; the last adds 480, from 00:00 to 07:59.
    EXPECT_EQ(mondays.count, weeks * 1440 + 8 * 60);
    EXPECT_EQ(mondays.firstMs, Ms(1900, 1, 1));
    EXPECT_EQ(mondays.lastMs, Ms(2027, 1, 4, 7, 59));
    // The longest cycle there is, from year 1.
    EXPECT_EQ(CountMissedRuns(Ms(1, 1, 1), 2'147'483'647, to, all).count, 1);
}
