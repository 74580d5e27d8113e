// The cycle functions on any text. Decomposing and composing again keeps the minutes and
// the weekdays of every text that has a count word, and a composed text is a fixed point.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/Clock.h"
#include "core/Cycle.h"
#include "core/ScheduleTable.h"
#include "tests/fuzz/FuzzCheck.h"

using namespace tarvimo;
using tarvimo::fuzz::Escaped;

namespace {

// One character per weekday, Sunday first: a text that allows only Monday gives "0100000". Two
// texts allow the same days exactly when these strings are equal.
std::string DaysOf(std::string_view text) {
    std::string days;
    for (int weekday = 1; weekday <= 7; ++weekday) days += CycleAllowsWeekday(text, weekday) ? '1' : '0';
    return days;
}

}  // namespace

// Records minutes and weekdays of the raw text first, then decomposes and composes it and measures
// the result with the same functions, so any loss on the way appears as a difference.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const std::int32_t minutes = CycleMinutes(text);
    const std::string days = DaysOf(text);
    // 7.1.1900 was a Sunday; the clock walks the week from there.
    for (int i = 0; i < 7; ++i) {
        // Day 0 is 30.12.1899, so 8.5 is noon on 7.1.1900, and each i moves on one day.
        const TManualClock clock(8.5 + i);
        FUZZ_CHECK(CycleAllowsToday(text, clock) == (days[clock.CurrentWeekday() - 1] == '1'),
                   "CycleAllowsToday differs from CycleAllowsWeekday for '" + Escaped(text) + "'");
    }
    (void)ParseCountWord(text);

    const TCycleParts parts = DecomposeCycleText(text);
    // These flags start with Monday, unlike the string from DaysOf, so the two must not be
    // compared by index.
    for (int i = 0; i < 7; ++i)
        FUZZ_CHECK(parts.days[i] == (text.find(kDayNamesMondayFirst[i]) != std::string_view::npos),
                   "day flag " + std::to_string(i) + " of '" + Escaped(text) + "'");
    const std::string composed = ComposeCycleText(parts);

    const std::string_view trimmed = TrimText(text);
    // Trimming comes first, so " 5 " has no count word, while "7 Minuten" has the count word "7".
    const bool hasCountWord = trimmed.find(' ') != std::string_view::npos;
    const std::string detail = "'" + Escaped(text) + "' composes as '" + Escaped(composed) + "'";
    if (hasCountWord) {
        FUZZ_CHECK(CycleMinutes(composed) == minutes, detail + ": minutes " + std::to_string(minutes) +
                                                          " became " +
                                                          std::to_string(CycleMinutes(composed)));
        FUZZ_CHECK(DaysOf(composed) == days, detail + ": weekdays " + days + " became " + DaysOf(composed));
        FUZZ_CHECK(parts.countText == trimmed.substr(0, trimmed.find(' ')), detail + ": count text");
    } else {
        // The count falls back to "1" here, so minutes and weekdays are compared only in the
        // branch above.
        FUZZ_CHECK(parts.countText == "1", detail + ": count text without a count word");
    }
    // Holds for texts without a count word too: whatever the first pass settles, a second pass
    // must not change.
    const std::string again = ComposeCycleText(DecomposeCycleText(composed));
    FUZZ_CHECK(again == composed, detail + ", which composes again as '" + Escaped(again) + "'");
    return 0;
}
