#pragma once
// Date-time values and their text forms.
// A TScheduleDateTime counts days since 30 December 1899 00:00 local time; the
// fraction is the time of day. Values that matter lie on whole milliseconds, so
// comparisons and arithmetic go through ToMilliseconds/FromMilliseconds.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvimo {

using TScheduleDateTime = double;

inline constexpr std::int64_t kMillisecondsPerDay = 86'400'000;
inline constexpr std::int64_t kMillisecondsPerMinute = 60'000;
// 1970-01-01 00:00, the Unix epoch, as a count of days and of milliseconds since
// 30 December 1899.
inline constexpr std::int64_t kUnixEpochDays = 25569;
inline constexpr std::int64_t kUnixEpochInMilliseconds = kUnixEpochDays * kMillisecondsPerDay;

// The locale's short date conventions, in one small value so another locale can be
// plugged in. German is the reference: "dd.mm.yyyy", separators '.' and ':'.
struct TDateLocale {
    enum class Order { DayMonthYear, MonthDayYear, YearMonthDay };
    Order order = Order::DayMonthYear;
    char dateSeparator = '.';
    char timeSeparator = ':';
};
const TDateLocale& GermanDateLocale();

// Rounded to the nearest whole millisecond (half away from zero). NaN reads as 0;
// values are clamped to +-1e9 days.
std::int64_t ToMilliseconds(TScheduleDateTime value);
// The canonical value of a millisecond count: whole days + (ms of the day) / 86400000,
// so ToMilliseconds(FromMilliseconds(n)) == n.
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

// The status bar's clock: the date alone at midnight, else date and time with dots.
inline constexpr std::string_view kClockPattern = "hh.mm.ss";
// A next run as the tick writes it back: whole minutes.
inline constexpr std::string_view kNextRunPattern = "hh:mm";

// Division rounding towards minus infinity: the day or minute a negative count lies in.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b);

// Date in the locale's short format, then (unless h, m and s are all zero) one blank
// and the time in `timePattern` ("hh:mm" or "hh.mm.ss"; ':' is the locale's time
// separator, '.' a literal dot).
std::string FormatDateTimeText(TScheduleDateTime value, std::string_view timePattern,
                               const TDateLocale& locale = GermanDateLocale());
// Pattern letters: "hh"/"h" hours, "mm"/"nn" minutes (a single letter: no leading zero),
// "ss"/"s" seconds, "zzz" milliseconds, ':' the locale's time separator; any other
// character is copied. Values before day 0 count backwards linearly (-0.75 is
// 29.12.1899 06:00); years beyond 9999 are written with all their digits.

// The same text written into a fixed buffer, without allocating: the tick formats
// every row every second and only writes the cell when the text differs.
struct TDateTimeTextBuffer {
    static constexpr std::size_t kMaxPattern = 32;  // longer patterns are cut
    char data[128];
    std::size_t size = 0;
    std::string_view view() const { return {data, size}; }
};
void FormatDateTimeInto(TDateTimeTextBuffer& buffer, TScheduleDateTime value, std::string_view timePattern,
                        const TDateLocale& locale = GermanDateLocale());
// Room that FormatDateTimeChars needs for a pattern; it returns the length written.
inline std::size_t FormatDateTimeCapacity(std::string_view timePattern) {
    return 16 + 3 * timePattern.size();
}
std::size_t FormatDateTimeChars(char* out, TScheduleDateTime value, std::string_view timePattern,
                                const TDateLocale& locale = GermanDateLocale());

// The same on millisecond counts (as ToMilliseconds gives them), for callers that
// compare in milliseconds anyway and would otherwise convert back and forth.
TDateTimeParts DecodeMilliseconds(std::int64_t milliseconds);
void FormatMillisecondsInto(TDateTimeTextBuffer& buffer, std::int64_t milliseconds,
                            std::string_view timePattern, const TDateLocale& locale = GermanDateLocale());
std::size_t FormatMillisecondsChars(char* out, std::int64_t milliseconds, std::string_view timePattern,
                                    const TDateLocale& locale = GermanDateLocale());

// Date first (with an optional time), then time alone; nullopt when neither works or
// the date or time does not exist.
// What is accepted, on the German locale (other locales change order and separators):
//   - blanks (any character of code 0..32) before and after the text, and around every
//     date or time separator;
//   - a date of day (1-2 digits), month (1-2 digits) and year (exactly 4 digits, 0001 to
//     9999); two-digit or missing years are rejected, since they would depend on today;
//   - after the date, at least one blank and a time: hours (1-2 digits), optionally
//     minutes and seconds (1-2 digits each), separated by the time separator; after the
//     seconds optionally '.' or ',' and one to three digits, a decimal fraction of a
//     second (".5" is 500 ms);
//   - the same time alone, giving a value in [0, 1) on 30 December 1899.
// Anything else fails: trailing characters, morning/afternoon markers, a fourth time
// field, and dates or times that do not exist (31.02., 29.02. outside leap years,
// month 0 or 13, hour 24, minute or second 60).
// The result lies on a whole millisecond exactly as FromMilliseconds gives it, so
// every text FormatDateTimeText makes with "hh:mm" parses back to the value it shows.
std::optional<TScheduleDateTime> ParseDateTimeText(std::string_view text,
                                                   const TDateLocale& locale = GermanDateLocale());
// ParseDateTimeText as a millisecond count: FromMilliseconds of it is the parsed value.
std::optional<std::int64_t> ParseDateTimeMilliseconds(std::string_view text,
                                                      const TDateLocale& locale = GermanDateLocale());
// Only the exact texts FormatDateTimeText(value, "hh:mm") writes on a day-month-year
// locale ("dd.mm.yyyy hh:mm" with a time other than 00:00, or "dd.mm.yyyy"), read at
// fixed positions; nullopt for any other text, which ParseDateTimeMilliseconds may still
// read. Formatting a value read here gives back the very same text, so the tick can
// skip the rewrite of a cell that is already canonical.
std::optional<std::int64_t> ParseCanonicalNextRunText(std::string_view text,
                                                      const TDateLocale& locale = GermanDateLocale());

}  // namespace tarvimo
