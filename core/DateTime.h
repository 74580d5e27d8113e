#pragma once
// Date-time values and their text forms.
// A TScheduleDateTime counts days since 30 December 1899 00:00 local time; the
// fraction is the time of day. Values that matter lie on whole milliseconds, so
// comparisons and arithmetic go through ToMilliseconds/FromMilliseconds.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvimo {

using TScheduleDateTime = double;

inline constexpr std::int64_t kMillisecondsPerDay = 86'400'000;
inline constexpr std::int64_t kMillisecondsPerMinute = 60'000;

// The locale's short date conventions, in one small value so another locale can be
// plugged in. German is the reference: "dd.mm.yyyy", separators '.' and ':'.
struct TDateLocale {
    enum class Order { DayMonthYear, MonthDayYear, YearMonthDay };
    Order order = Order::DayMonthYear;
    char dateSeparator = '.';
    char timeSeparator = ':';
};
const TDateLocale& GermanDateLocale();

// Rounded to the nearest whole millisecond (half away from zero).
std::int64_t ToMilliseconds(TScheduleDateTime value);
TScheduleDateTime FromMilliseconds(std::int64_t milliseconds);

// Calendar helpers; EncodeDate returns nullopt for a date that does not exist.
std::optional<TScheduleDateTime> EncodeDate(int year, int month, int day);
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

struct TDateTimeParts {
    int year, month, day, hour, minute, second, millisecond;
    int weekday;  // 1 Sunday .. 7 Saturday
};
// Splits after rounding to the millisecond.
TDateTimeParts DecodeDateTime(TScheduleDateTime value);

// Date in the locale's short format, then (unless h, m and s are all zero) one blank
// and the time in `timePattern` ("hh:mm" or "hh.mm.ss"; ':' is the locale's time
// separator, '.' a literal dot).
std::string FormatDateTimeText(TScheduleDateTime value, std::string_view timePattern,
                               const TDateLocale& locale = GermanDateLocale());

// Date first (with an optional time), then time alone; nullopt when neither works or
// the date or time does not exist.
std::optional<TScheduleDateTime> ParseDateTimeText(std::string_view text,
                                                   const TDateLocale& locale = GermanDateLocale());

}  // namespace tarvimo
