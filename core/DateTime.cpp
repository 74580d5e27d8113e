/*
 * Converts date-time values between day counts, whole milliseconds, calendar fields and text. The
 * millisecond count since 30 December 1899 is the common form: formatting rounds to it first and
 * then splits it into fields, and parsing builds it from a day number and a time of day. Two
 * calendar functions, each the inverse of the other, work on Unix days, so kUnixEpochDays is added
 * or taken away around them. Parsing tries a fixed-position reader first, then a tolerant scanner
 * for a date, and last the same scanner for a time alone.
 */
#include "core/DateTime.h"

#include <cmath>

#include "core/ScheduleTable.h"

namespace tarvimo {

namespace {

// Beyond this many days (about 2.7 million years) values are clamped, so a wild
// double can never overflow the millisecond count.
constexpr double kMaxDays = 1e9;

// Howard Hinnant's civil-calendar algorithms (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years start in March here, so January and February count to the year before and a leap day
    // is the last day of its year.
    y -= m <= 2;
    // Integer division truncates towards zero; taking away 399 first makes a negative year round
    // down, so yoe stays in 0..399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // From March on, each run of five months has 153 days, and the formula gives the days before a
    // month: 0 for March, 31 for April, 306 for January.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 moves day 0 to 1970-01-01. For that date era
    // is 4 and doe 135080, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil, undoing its steps in reverse order: era, year of the era, day of
// the year, then month and day.
void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The leap days are taken out before dividing by 365. Day 1460 is the 29 February that closes
    // the fourth year: (1460 - 1) / 365 gives 3, where 1460 / 365 would already give 4.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February go back to the calendar year that DaysFromCivil took them from.
    y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

// ---- formatting -------------------------------------------------------------

char* PutTwo(char* out, int value) {
    // Writes the last two digits only, so the value must lie in 0..99 to be shown in full.
    out[0] = static_cast<char>('0' + value / 10 % 10);
    out[1] = static_cast<char>('0' + value % 10);
    return out + 2;
}

// Digits are collected lowest first, padded to four and written out in reverse: 33 gives "0033",
// -5 gives "-0005" and 12024 keeps all five digits.
char* PutYear(char* out, std::int64_t year) {
    if (year < 0) {
        *out++ = '-';
        year = -year;
    }
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + year % 10);
        year /= 10;
    } while (year > 0);
    while (n < 4) digits[n++] = '0';
    while (n > 0) *out++ = digits[--n];
    return out;
}

// ---- parsing ----------------------------------------------------------------

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

struct TScanner {
    std::string_view text;
    std::size_t pos = 0;

    bool AtEnd() const { return pos >= text.size(); }
    void SkipBlanks() {
        while (pos < text.size() && IsBlankChar(text[pos])) ++pos;
    }
    // A run of minDigits..maxDigits decimal digits.
    bool Number(int minDigits, int maxDigits, int& value) {
        int n = 0;
        value = 0;
        while (pos < text.size() && IsDigit(text[pos])) {
            // One digit too many fails the number instead of leaving the rest for the next field,
            // so a five-digit year is refused and not cut to four.
            if (++n > maxDigits) return false;
            value = value * 10 + (text[pos] - '0');
            ++pos;
        }
        return n >= minDigits;
    }
    // The separator, blanks allowed before and after it.
    bool Separator(char c) {
        // Blanks are skipped even when the separator then turns out to be missing. A caller that
        // goes on after a failure has to set pos back itself.
        SkipBlanks();
        if (AtEnd() || text[pos] != c) return false;
        ++pos;
        SkipBlanks();
        return true;
    }
};

// hours[:minutes[:seconds[(.|,)fraction]]]; the fraction is a decimal fraction of
// a second with one to three digits. Returns milliseconds of the day.
bool ScanTime(TScanner& s, const TDateLocale& locale, std::int64_t& msOfDay) {
    int hour = 0, minute = 0, second = 0, ms = 0;
    if (!s.Number(1, 2, hour)) return false;
    // Minutes and seconds may be left out, but not after their separator: "7" is 07:00, while "7:"
    // fails because no number follows.
    const std::size_t afterHour = s.pos;
    if (s.Separator(locale.timeSeparator)) {
        if (!s.Number(1, 2, minute)) return false;
        const std::size_t afterMinute = s.pos;
        if (s.Separator(locale.timeSeparator)) {
            if (!s.Number(1, 2, second)) return false;
            if (!s.AtEnd() && (s.text[s.pos] == '.' || s.text[s.pos] == ',')) {
                ++s.pos;
                const std::size_t start = s.pos;
                if (!s.Number(1, 3, ms)) return false;
                // Missing places are filled with zeros: ".5" reads 5 with one digit and becomes
                // 500, ".25" becomes 250.
                for (std::size_t digits = s.pos - start; digits < 3; ++digits) ms *= 10;
            }
        } else {
            s.pos = afterMinute;
        }
    } else {
        s.pos = afterHour;
    }
    // The digit counts above still let 24 to 99 through, so the ranges are tested here.
    if (hour > 23 || minute > 59 || second > 59) return false;
    msOfDay = ((hour * 60 + minute) * 60 + second) * std::int64_t{1000} + ms;
    return true;
}

bool ScanDate(TScanner& s, const TDateLocale& locale, std::int64_t& days) {
    int a = 0, b = 0, c = 0;
    int day = 0, month = 0, year = 0;
    switch (locale.order) {
        case TDateLocale::Order::DayMonthYear:
            if (!s.Number(1, 2, a) || !s.Separator(locale.dateSeparator) || !s.Number(1, 2, b) ||
                !s.Separator(locale.dateSeparator) || !s.Number(4, 4, c))
                return false;
            day = a, month = b, year = c;
            break;
        case TDateLocale::Order::MonthDayYear:
            if (!s.Number(1, 2, a) || !s.Separator(locale.dateSeparator) || !s.Number(1, 2, b) ||
                !s.Separator(locale.dateSeparator) || !s.Number(4, 4, c))
                return false;
            month = a, day = b, year = c;
            break;
        case TDateLocale::Order::YearMonthDay:
            if (!s.Number(4, 4, a) || !s.Separator(locale.dateSeparator) || !s.Number(1, 2, b) ||
                !s.Separator(locale.dateSeparator) || !s.Number(1, 2, c))
                return false;
            year = a, month = b, day = c;
            break;
    }
    // The scanner takes any four digits, so year 0000 is refused here. DaysInMonth settles 31.04.
    // and 29.02. outside leap years.
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
    days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) + kUnixEpochDays;
    return true;
}

// Reads a date and, if more than blanks follows, a time that must use up the rest of the text. A
// date alone means midnight.
std::optional<std::int64_t> ParseDateFirst(std::string_view text, const TDateLocale& locale) {
    TScanner s{text};
    s.SkipBlanks();
    std::int64_t days = 0;
    if (!ScanDate(s, locale, days)) return std::nullopt;
    std::int64_t msOfDay = 0;
    const std::size_t beforeBlanks = s.pos;
    s.SkipBlanks();
    if (!s.AtEnd()) {
        if (s.pos == beforeBlanks) return std::nullopt;  // the time needs a blank before it
        if (!ScanTime(s, locale, msOfDay)) return std::nullopt;
        s.SkipBlanks();
        if (!s.AtEnd()) return std::nullopt;
    }
    return days * kMillisecondsPerDay + msOfDay;
}

// No day is added, so the result lies on day 0: "10:30" gives 37800000.
std::optional<std::int64_t> ParseTimeAlone(std::string_view text, const TDateLocale& locale) {
    TScanner s{text};
    s.SkipBlanks();
    std::int64_t msOfDay = 0;
    if (!ScanTime(s, locale, msOfDay)) return std::nullopt;
    s.SkipBlanks();
    if (!s.AtEnd()) return std::nullopt;
    return msOfDay;
}

int Digits2(const char* p) {
    // A character below '0' wraps to a huge unsigned number, so the one test against 9 catches
    // both sides. The result -1 lets callers find bad digits with their range tests.
    const unsigned a = static_cast<unsigned char>(p[0]) - '0', b = static_cast<unsigned char>(p[1]) - '0';
    return a <= 9 && b <= 9 ? static_cast<int>(a * 10 + b) : -1;
}

// The texts the tick itself writes, "dd.mm.yyyy hh:mm" (never 00:00) and "dd.mm.yyyy"
// on a day-month-year locale, read at fixed positions.
std::optional<std::int64_t> ParseCanonical(std::string_view text, const TDateLocale& locale) {
    // The length is tested before any character is read, which keeps the fixed positions below, up
    // to p[15], inside the text.
    if ((text.size() != 16 && text.size() != 10) || locale.order != TDateLocale::Order::DayMonthYear)
        return std::nullopt;
    const char* p = text.data();
    if (p[2] != locale.dateSeparator || p[5] != locale.dateSeparator) return std::nullopt;
    const int day = Digits2(p), month = Digits2(p + 3), century = Digits2(p + 6), yy = Digits2(p + 8);
    if (day < 1 || month < 1 || month > 12 || century < 0 || yy < 0) return std::nullopt;
    const int year = century * 100 + yy;
    if (year < 1 || day > DaysInMonth(year, month)) return std::nullopt;
    std::int64_t msOfDay = 0;
    if (text.size() == 16) {
        if (p[10] != ' ' || p[13] != locale.timeSeparator) return std::nullopt;
        const int hour = Digits2(p + 11), minute = Digits2(p + 14);
        // The formatter leaves out the time at midnight, so a text with "00:00" is not in the form
        // it writes. It is left to ParseDateFirst, which accepts it.
        if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || hour + minute == 0) return std::nullopt;
        msOfDay = (hour * 60 + minute) * kMillisecondsPerMinute;
    }
    const std::int64_t days =
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) + kUnixEpochDays;
    return days * kMillisecondsPerDay + msOfDay;
}

}  // namespace

const TDateLocale& GermanDateLocale() {
    static const TDateLocale german{};
    return german;
}

std::int64_t ToMilliseconds(TScheduleDateTime value) {
    // NaN has to go first: it fails both comparisons below and would reach the cast to an integer,
    // which is undefined for it.
    if (value != value) return 0;  // NaN
    // Mirroring the positive case rounds halves away from zero on both sides; -0.75 gives
    // -64800000.
    if (value < 0) return -ToMilliseconds(-value);
    // The clamp also catches infinity and must come before the cast.
    if (value > kMaxDays) value = kMaxDays;
    // Split first: taking away the whole days is exact, so the fraction keeps every bit
    // and the rounding (half up, the value being positive) is decided on the time of
    // day alone. Plain casts, no library calls: the tick does this per row.
    const auto days = static_cast<std::int64_t>(value);
    const double fraction = value - static_cast<double>(days);
    return days * kMillisecondsPerDay +
           static_cast<std::int64_t>(fraction * static_cast<double>(kMillisecondsPerDay) + 0.5);
}

// Rounding the day down keeps the rest in 0..86399999 for negative counts too: -64800000 gives day
// -1 and a rest of 21600000, so -1 + 0.25 = -0.75.
TScheduleDateTime FromMilliseconds(std::int64_t milliseconds) {
    const std::int64_t days = FloorDiv(milliseconds, kMillisecondsPerDay);
    const std::int64_t rest = milliseconds - days * kMillisecondsPerDay;
    return static_cast<double>(days) + static_cast<double>(rest) / static_cast<double>(kMillisecondsPerDay);
}

bool IsLeapYear(int year) {
    // Full centuries are leap years only when divisible by 400: 2000 is one, 1900 is not.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Guards the array index. The result 0 also makes every day of such a month too large for
    // callers that compare with it.
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

std::optional<TScheduleDateTime> EncodeDate(int year, int month, int day) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return std::nullopt;
    // 30 December 1899 gives 0 and 1 January 1970 gives 25569.
    return static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
                               kUnixEpochDays);
}

// Splits off the day rounding down, then takes the time of day apart from the smallest unit up.
// -64800000 is day -1 with 21600000 ms left, so 29.12.1899 06:00. For the weekday, the added 7
// keeps the remainder positive before day 0, and the added 6 makes day 0 give 7, Saturday, and day
// 1 give 1, Sunday.
TDateTimeParts DecodeMilliseconds(std::int64_t ms) {
    const std::int64_t days = FloorDiv(ms, kMillisecondsPerDay);
    auto rest = static_cast<std::int32_t>(ms - days * kMillisecondsPerDay);
    TDateTimeParts parts{};
    std::int64_t year = 0;
    unsigned month = 0, day = 0;
    CivilFromDays(days - kUnixEpochDays, year, month, day);
    parts.year = static_cast<int>(year);
    parts.month = static_cast<int>(month);
    parts.day = static_cast<int>(day);
    parts.millisecond = rest % 1000;
    rest /= 1000;
    parts.second = rest % 60;
    rest /= 60;
    parts.minute = rest % 60;
    parts.hour = rest / 60;
    // Day 0 (30 December 1899) was a Saturday.
    parts.weekday = static_cast<int>((days % 7 + 7 + 6) % 7) + 1;
    return parts;
}

TDateTimeParts DecodeDateTime(TScheduleDateTime value) {
    return DecodeMilliseconds(ToMilliseconds(value));
}

std::size_t FormatDateTimeChars(char* out, TScheduleDateTime value, std::string_view timePattern,
                                const TDateLocale& locale) {
    return FormatMillisecondsChars(out, ToMilliseconds(value), timePattern, locale);
}

// Writes no terminating zero and checks no bounds: the caller provides the room, as
// FormatDateTimeCapacity counts it, and uses the returned length.
std::size_t FormatMillisecondsChars(char* out, std::int64_t milliseconds, std::string_view timePattern,
                                    const TDateLocale& locale) {
    const TDateTimeParts p = DecodeMilliseconds(milliseconds);
    char* const begin = out;
    const char sep = locale.dateSeparator;
    switch (locale.order) {
        case TDateLocale::Order::DayMonthYear:
            out = PutTwo(out, p.day), *out++ = sep, out = PutTwo(out, p.month), *out++ = sep;
            out = PutYear(out, p.year);
            break;
        case TDateLocale::Order::MonthDayYear:
            out = PutTwo(out, p.month), *out++ = sep, out = PutTwo(out, p.day), *out++ = sep;
            out = PutYear(out, p.year);
            break;
        case TDateLocale::Order::YearMonthDay:
            out = PutYear(out, p.year), *out++ = sep, out = PutTwo(out, p.month), *out++ = sep;
            out = PutTwo(out, p.day);
            break;
    }
    // Milliseconds are not looked at, so half a second past midnight still gives the date alone.
    if (p.hour == 0 && p.minute == 0 && p.second == 0) return static_cast<std::size_t>(out - begin);
    *out++ = ' ';
    const std::size_t n = timePattern.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = timePattern[i];
        // Only the very same character makes a pair, so "hH" is read as two single letters.
        const bool doubled = i + 1 < n && timePattern[i + 1] == c;
        switch (c) {
            case 'h':
            case 'H':
                if (doubled)
                    out = PutTwo(out, p.hour), ++i;
                else if (p.hour >= 10)
                    out = PutTwo(out, p.hour);
                else
                    *out++ = static_cast<char>('0' + p.hour);
                break;
            // 'm' can mean minutes without doubt, because the date never comes from the pattern.
            case 'm':
            case 'M':
            case 'n':
            case 'N':
                if (doubled)
                    out = PutTwo(out, p.minute), ++i;
                else if (p.minute >= 10)
                    out = PutTwo(out, p.minute);
                else
                    *out++ = static_cast<char>('0' + p.minute);
                break;
            case 's':
            case 'S':
                if (doubled)
                    out = PutTwo(out, p.second), ++i;
                else if (p.second >= 10)
                    out = PutTwo(out, p.second);
                else
                    *out++ = static_cast<char>('0' + p.second);
                break;
            case 'z':
            case 'Z':
                *out++ = static_cast<char>('0' + p.millisecond / 100);
                // A run of z of any length gives three digits once. A single 'z' is thus the
                // largest growth, one character to three, which is where the factor 3 in
                // FormatDateTimeCapacity comes from.
                out = PutTwo(out, p.millisecond % 100);
                while (i + 1 < n && (timePattern[i + 1] == 'z' || timePattern[i + 1] == 'Z')) ++i;
                break;
            case ':':
                *out++ = locale.timeSeparator;
                break;
            default:
                *out++ = c;
                break;
        }
    }
    return static_cast<std::size_t>(out - begin);
}

std::string FormatDateTimeText(TScheduleDateTime value, std::string_view timePattern,
                               const TDateLocale& locale) {
    TDateTimeTextBuffer buffer;
    // FormatDateTimeInto cuts patterns longer than kMaxPattern, so those take the allocating path
    // below and come out whole.
    if (timePattern.size() <= TDateTimeTextBuffer::kMaxPattern) {
        FormatDateTimeInto(buffer, value, timePattern, locale);
        return std::string(buffer.view());
    }
    std::string text(FormatDateTimeCapacity(timePattern), '\0');
    // The string starts at full capacity and is then shortened to the length really written.
    text.resize(FormatDateTimeChars(text.data(), value, timePattern, locale));
    return text;
}

void FormatDateTimeInto(TDateTimeTextBuffer& buffer, TScheduleDateTime value, std::string_view timePattern,
                        const TDateLocale& locale) {
    FormatMillisecondsInto(buffer, ToMilliseconds(value), timePattern, locale);
}

void FormatMillisecondsInto(TDateTimeTextBuffer& buffer, std::int64_t milliseconds,
                            std::string_view timePattern, const TDateLocale& locale) {
    // The cut bounds the output: 32 pattern characters give at most 96, which fits the 128-byte
    // buffer together with the date and the blank.
    if (timePattern.size() > TDateTimeTextBuffer::kMaxPattern)
        timePattern = timePattern.substr(0, TDateTimeTextBuffer::kMaxPattern);
    buffer.size = FormatMillisecondsChars(buffer.data, milliseconds, timePattern, locale);
}

std::optional<std::int64_t> ParseCanonicalNextRunText(std::string_view text, const TDateLocale& locale) {
    return ParseCanonical(text, locale);
}

std::optional<std::int64_t> ParseDateTimeMilliseconds(std::string_view text, const TDateLocale& locale) {
    // A text read by the fast path gives the same count as ParseDateFirst, so it only saves work.
    // Trying the time last means that text readable as a date is never taken for a time.
    if (auto ms = ParseCanonical(text, locale)) return ms;
    if (auto ms = ParseDateFirst(text, locale)) return ms;
    return ParseTimeAlone(text, locale);
}

std::optional<TScheduleDateTime> ParseDateTimeText(std::string_view text, const TDateLocale& locale) {
    if (auto ms = ParseDateTimeMilliseconds(text, locale)) return FromMilliseconds(*ms);
    return std::nullopt;
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    // Division truncates towards zero, so an inexact quotient of operands with different signs is
    // one too high: -7 / 2 gives -3 and is corrected to -4. `b` must not be 0.
    if (a % b != 0 && (a < 0) != (b < 0)) --q;
    return q;
}

}  // namespace tarvimo
