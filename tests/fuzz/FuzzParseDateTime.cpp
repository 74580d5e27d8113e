// ParseDateTimeText on any bytes, in each locale order: never a crash, and whatever the
// German parse accepts is a real calendar value whose "hh:mm" text parses back to the
// same minute.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#define TARVIMO_FUZZ_DATE_TEXT
#include "core/DateTime.h"
#include "tests/fuzz/FuzzCheck.h"

using namespace tarvimo;
using tarvimo::fuzz::Escaped;

namespace {

// 1.1.0001 00:00 to 31.12.9999 23:59:59, the range the four-digit years of the texts show.
constexpr double kFirstDay = -693593.0;
constexpr double kLastDay = 2958465.0;
constexpr double kEnd = kLastDay + 86399.0 / 86400.0;

void CheckRoundTrip(TScheduleDateTime value, const std::string& origin) {
    const std::string text = FormatDateTimeText(value, "hh:mm");
    std::optional<TScheduleDateTime> back;
    FUZZ_CHECK(
        tarvimo::fuzz::IsNextRunText(text, back),
        origin + " formats as '" + Escaped(text) + "', which does not parse back to the minute it shows");
    // The text drops seconds only: it lies at most one minute from the value.
    const TDateTimeParts parts = DecodeDateTime(value);
    const TDateTimeParts backParts = DecodeDateTime(*back);
    FUZZ_CHECK(parts.year == backParts.year && parts.month == backParts.month && parts.day == backParts.day &&
                   parts.hour == backParts.hour && parts.minute == backParts.minute,
               origin + " and its text '" + Escaped(text) + "' name different minutes");
    FUZZ_CHECK(backParts.second == 0 && backParts.millisecond == 0,
               "'" + Escaped(text) + "' parses with seconds");
    (void)FormatDateTimeText(value, "hh.mm.ss");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    static const TDateLocale kLocales[] = {
        {TDateLocale::Order::MonthDayYear, '/', ':'},
        {TDateLocale::Order::YearMonthDay, '-', ':'},
        {TDateLocale::Order::DayMonthYear, '.', '.'},
    };
    for (const TDateLocale& locale : kLocales) {
        if (const auto value = ParseDateTimeText(text, locale))
            FUZZ_CHECK(std::isfinite(*value), "'" + Escaped(text) + "' parses to a value that is not finite");
    }

    if (const auto value = ParseDateTimeText(text)) {
        FUZZ_CHECK(std::isfinite(*value) && *value >= kFirstDay && *value < kLastDay + 1,
                   "'" + Escaped(text) + "' parses outside the calendar");
        CheckRoundTrip(*value, "parsed '" + Escaped(text) + "'");
    }

    // Any value of the calendar range, taken from the first eight bytes, formats to a text
    // that parses back.
    if (size >= 8) {
        std::uint64_t bits;
        std::memcpy(&bits, data, sizeof bits);
        const double unit = static_cast<double>(bits >> 11) / static_cast<double>(1ULL << 53);
        const TScheduleDateTime value = kFirstDay + unit * (kEnd - kFirstDay);
        CheckRoundTrip(value, "value " + std::to_string(value));
    }
    return 0;
}
