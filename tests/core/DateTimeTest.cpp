/*
 * Exercises the conversions between a date-time value (days from 30.12.1899 as a double), whole
 * milliseconds on the same scale, calendar fields and text, and then the system clock that
 * delivers such values. Expected values are built in integer milliseconds and turned into doubles
 * by FromMilliseconds, so the comparisons can be exact instead of within a tolerance. Tables of
 * examples fix the format and parse rules, and random sweeps over the years 1 to 9999 check that
 * formatter and parsers agree. The clock tests read the process-wide TZ setting, and one of them
 * changes it and puts it back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <utility>

#include "core/Clock.h"
#include "core/DateTime.h"

using namespace tarvimo;

namespace {

// Scales the day number to milliseconds and adds the time of day in integers, so no rounding
// enters the expected values. EncodeDate's result is dereferenced unchecked: the date must exist.
// The time parts are not range-checked. Ms(2004, 12, 14, 12) is 38335 days plus 43,200,000 ms.
std::int64_t Ms(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0) {
    const std::int64_t days = static_cast<std::int64_t>(*EncodeDate(year, month, day));
    return days * kMillisecondsPerDay + ((hour * 60 + minute) * 60 + second) * std::int64_t{1000} + ms;
}

}  // namespace

TEST(DateTime, MillisecondsRoundTripAndCanonicalValue) {
    std::mt19937_64 rng(20041214);
    // The range runs past both ends of the years 1 to 9999, since the conversion itself is plain
    // arithmetic and has no calendar limits.
    std::uniform_int_distribution<std::int64_t> any(-700'000 * kMillisecondsPerDay,
                                                    3'000'000 * kMillisecondsPerDay);
    for (int i = 0; i < 200'000; ++i) {
        const std::int64_t n = any(rng);
        // Near 3,000,000 days neighbouring doubles lie about 0.00004 ms apart in thousandths of a
        // second, so rounding to the nearest millisecond recovers n; cutting off the fraction
        // could land one lower.
        ASSERT_EQ(ToMilliseconds(FromMilliseconds(n)), n) << n;
    }
    EXPECT_EQ(FromMilliseconds(38335LL * kMillisecondsPerDay + 43'200'000), 38335.5);
    // 64,800,000 ms are 18 hours, so this is 06:00 on 29.12.1899.
    EXPECT_EQ(FromMilliseconds(-64'800'000), -0.75) << "before day 0 the scale runs on linearly";
    // 0.4 ms past noon rounds back to noon.
    EXPECT_EQ(ToMilliseconds(38335.5 + 0.4 / kMillisecondsPerDay),
              38335LL * kMillisecondsPerDay + 43'200'000);
    // NaN has no integer counterpart, and converting it directly would be undefined behaviour; 0
    // is the agreed result.
    EXPECT_EQ(ToMilliseconds(std::nan("")), 0);
}

TEST(DateTime, DecodeAndWeekday) {
    const TDateTimeParts p = DecodeDateTime(FromMilliseconds(Ms(2004, 12, 14, 13, 5, 9, 450)));
    EXPECT_EQ(p.year, 2004);
    EXPECT_EQ(p.month, 12);
    EXPECT_EQ(p.day, 14);
    EXPECT_EQ(p.hour, 13);
    EXPECT_EQ(p.minute, 5);
    EXPECT_EQ(p.second, 9);
    EXPECT_EQ(p.millisecond, 450);
    EXPECT_EQ(p.weekday, 3) << "14.12.2004 was a Tuesday";
    // Weekdays count from 1 for Sunday to 7 for Saturday, so day 0 gives 7 and day 1 wraps to 1.
    EXPECT_EQ(DecodeDateTime(0).weekday, 7) << "30.12.1899 was a Saturday";
    EXPECT_EQ(DecodeDateTime(1).weekday, 1);
    // The day is the floor of the value, not its truncation: -0.75 belongs to day -1, which is
    // 29.12.1899, and the remaining 0.25 day is 06:00.
    EXPECT_EQ(DecodeDateTime(-0.75).day, 29);
    EXPECT_EQ(DecodeDateTime(-0.75).hour, 6);
    EXPECT_EQ(*EncodeDate(2004, 12, 15), 38336.0);
    // 2000 is a leap year because 400 divides it; 1900 is divisible by 100 but not by 400.
    EXPECT_TRUE(EncodeDate(2000, 2, 29));
    EXPECT_FALSE(EncodeDate(1900, 2, 29));
    EXPECT_FALSE(EncodeDate(2005, 2, 29));
    EXPECT_FALSE(EncodeDate(2005, 13, 1));
    EXPECT_FALSE(EncodeDate(2005, 4, 31));
}

// The pattern shapes the time part only; text is the whole output with the date in front.
struct FormatCase {
    double value;
    const char* pattern;
    const char* text;
};

TEST(DateTime, FormatExamples) {
    const double t130509 = FromMilliseconds(Ms(2004, 12, 14, 13, 5, 9));
    // The first element names FormatCase because the element type of the braced list has to be
    // deduced from it; the bare braces after it then convert. The rows show that the time is left
    // out only at exact midnight after rounding to milliseconds, that unshown seconds are cut
    // rather than rounded, and that a single h, n or s drops the leading zero.
    for (const FormatCase& c : {
             FormatCase{38335.5, "hh:mm", "14.12.2004 12:00"},
             {38336.0, "hh:mm", "15.12.2004"},
             {0.5, "hh:mm", "30.12.1899 12:00"},
             {38335.999999999, "hh:mm", "15.12.2004"},       // 0.09 ms before midnight rounds up
             {38335.99999999, "hh:mm", "14.12.2004 23:59"},  // 0.9 ms before: 23:59:59.999
             {t130509, "hh:mm", "14.12.2004 13:05"},
             {t130509, "hh.mm.ss", "14.12.2004 13.05.09"},
             {38336.0, "hh.mm.ss", "15.12.2004"},
             {FromMilliseconds(Ms(2004, 12, 14, 0, 0, 30)), "hh:mm",
              "14.12.2004 00:00"},  // seconds keep the time
             {FromMilliseconds(Ms(2004, 1, 2, 3, 4, 5, 6)), "h:n:s.zzz", "02.01.2004 3:4:5.006"},
         }) {
        EXPECT_EQ(FormatDateTimeText(c.value, c.pattern), c.text) << c.value << " " << c.pattern;
    }
}

// Lies far outside the years 1 to 9999, so it cannot collide with an expected time.
constexpr std::int64_t kFails = INT64_MIN;

struct ParseCase {
    const char* text;
    std::int64_t ms;  // kFails: no value
};

TEST(DateTime, ParseExamples) {
    // A time without a date falls on day 0: 13:05 is 785 minutes, or 47,100,000 ms.
    const std::int64_t day0 = 0;
    for (const ParseCase& c : {
             ParseCase{"15.12.2004", Ms(2004, 12, 15)},
             {"14.12.2004 13:05", Ms(2004, 12, 14, 13, 5)},
             {"13:05", day0 + (13 * 60 + 5) * 60'000},
             {"  14.12.2004 13:05  ", Ms(2004, 12, 14, 13, 5)},
             {"1.2.2005 9:00:30", Ms(2005, 2, 1, 9, 0, 30)},
             {"01.02.2005 09:00:30.25", Ms(2005, 2, 1, 9, 0, 30, 250)},
             {"01.02.2005 09:00:30,125", Ms(2005, 2, 1, 9, 0, 30, 125)},
             {"14.12.2004 13", Ms(2004, 12, 14, 13)},
             {"14 . 12 .2004   13 : 05", Ms(2004, 12, 14, 13, 5)},
             {"\t14.12.2004\r", Ms(2004, 12, 14)},
             {"29.02.2004 23:59:59", Ms(2004, 2, 29, 23, 59, 59)},
             {"30.12.1899", 0},
             {"01.01.0001", Ms(1, 1, 1)},
             {"31.12.9999 23:59", Ms(9999, 12, 31, 23, 59)},
             {" 0:00 ", 0},
             {"23:59:59.999", kMillisecondsPerDay - 1},
             // failures
             {"31.02.2005 10:00", kFails},
             {"29.02.2005", kFails},
             {"29.02.1900", kFails},
             {"14.00.2004", kFails},
             {"14.13.2004", kFails},
             {"00.12.2004", kFails},
             {"14.12.2004 24:00", kFails},
             {"14.12.2004 13:60", kFails},
             {"14.12.2004 13:05:60", kFails},
             {"", kFails},
             {"   ", kFails},
             {"32.01.2005 10:00", kFails},
             {"14.12.04", kFails},
             {"14.12.", kFails},
             {"14.12.2004 13:05 Uhr", kFails},
             {"14.12.200413:05", kFails},
             {"14.12.2004 13:05:00:00", kFails},
             {"14.12.2004 1:05 PM", kFails},
             {"13:05:00.1234", kFails},
             {"-1:00", kFails},
             {"0.12.2004", kFails},
             {"14.12.00000", kFails},
         }) {
        // Blanks around the parts are accepted, days and months may have one digit, and fraction
        // digits count from the left, so .25 is 250 ms while a fourth digit fails. Leftover text
        // makes the whole input fail.
        const auto parsed = ParseDateTimeText(c.text);
        if (c.ms == kFails) {
            EXPECT_FALSE(parsed) << '"' << c.text << "\" gives " << (parsed ? *parsed : 0.0);
        } else {
            ASSERT_TRUE(parsed) << '"' << c.text << '"';
            // Compares doubles exactly: adding a date and a day fraction separately could differ
            // in the last bit from what FromMilliseconds gives.
            EXPECT_EQ(*parsed, FromMilliseconds(c.ms)) << '"' << c.text << "\" gives the canonical value";
        }
    }
}

TEST(DateTime, EveryFormattedNextRunParsesBackToWhatItShows) {
    std::mt19937_64 rng(7);
    std::uniform_int_distribution<std::int64_t> any(Ms(1, 1, 1), Ms(9999, 12, 31, 23, 59, 59, 999));
    for (int i = 0; i < 100'000; ++i) {
        const std::int64_t ms = any(rng);
        const std::string text = FormatDateTimeText(FromMilliseconds(ms), "hh:mm");
        const auto parsed = ParseDateTimeText(text);
        ASSERT_TRUE(parsed) << text;
        // The remainder is taken twice because ms is negative before 30.12.1899 and % keeps the
        // sign. For ms = -1 it yields 59,999, so the minute starts at -60,000, not at 0.
        const std::int64_t shownMinute =  // seconds are not written
            ms - ((ms % kMillisecondsPerMinute) + kMillisecondsPerMinute) % kMillisecondsPerMinute;
        ASSERT_EQ(*parsed, FromMilliseconds(shownMinute)) << text;
        // Only a time that shows as 00:00 (seconds dropped) becomes the date alone.
        if (text.size() != 16 || text.substr(11) != "00:00") {
            // A date with a time has 10 + 1 + 5 = 16 characters. The length is tested first
            // because substr(11) would throw on a date alone, which has 10.
            ASSERT_EQ(FormatDateTimeText(*parsed, "hh:mm"), text);
        }
    }
}

TEST(DateTime, CanonicalNextRunTextsAreExactlyTheFormattedOnes) {
    std::mt19937_64 rng(11);
    std::uniform_int_distribution<std::int64_t> any(Ms(1, 1, 1), Ms(9999, 12, 31, 23, 59, 59, 999));
    for (int i = 0; i < 100'000; ++i) {
        std::int64_t ms = any(rng);
        // A random millisecond hits a whole minute once in 60,000 draws, so half the values are
        // cut to one on purpose.
        if (i % 2 == 0)
            ms -= ((ms % kMillisecondsPerMinute) + kMillisecondsPerMinute) % kMillisecondsPerMinute;
        const std::string text = FormatDateTimeText(FromMilliseconds(ms), "hh:mm");
        const auto canonical = ParseCanonicalNextRunText(text);
        if (!canonical) {
            // On a date alone substr(10) is empty, so refusing such a text fails here too.
            ASSERT_EQ(text.substr(10), " 00:00") << "only a midnight with seconds is written off-canonical";
            continue;
        }
        ASSERT_EQ(FormatDateTimeText(FromMilliseconds(*canonical), "hh:mm"), text);
        // Both parsers must agree wherever the strict one accepts.
        ASSERT_EQ(*canonical, ToMilliseconds(*ParseDateTimeText(text)));
    }
    // Either no such date or time exists, or the formatter would write it differently: 1.2.2005
    // lacks its zeros, and 00:00 would be left out.
    for (const char* text :
         {"1.2.2005 09:00", "14.12.2004 00:00", "14.12.2004  9:00", "14.12.2004 9:00 ", "31.02.2005 10:00",
          "14.12.2004 24:00", "14-12-2004 10:00", "14.12.2004 10.00", "00.12.2004", "14.12.0000"}) {
        EXPECT_FALSE(ParseCanonicalNextRunText(text)) << text;
    }
}

TEST(DateTime, OtherLocaleOrdersAndSeparators) {
    const TDateLocale us{TDateLocale::Order::MonthDayYear, '/', ':'};
    const TDateLocale iso{TDateLocale::Order::YearMonthDay, '-', '.'};
    const double value = FromMilliseconds(Ms(2004, 12, 14, 13, 5));
    EXPECT_EQ(FormatDateTimeText(value, "hh:mm", us), "12/14/2004 13:05");
    // The colon in the pattern stands for the locale's time separator, here a dot.
    EXPECT_EQ(FormatDateTimeText(value, "hh:mm", iso), "2004-12-14 13.05");
    EXPECT_EQ(ParseDateTimeText("12/14/2004 13:05", us), value);
    EXPECT_EQ(ParseDateTimeText("2004-12-14 13.05", iso), value);
    EXPECT_FALSE(ParseDateTimeText("14.12.2004 13:05", us));
}

TEST(DateTime, FormatIntoBufferMatchesString) {
    TDateTimeTextBuffer buffer;
    FormatDateTimeInto(buffer, 38335.5, "hh:mm");
    EXPECT_EQ(buffer.view(), "14.12.2004 12:00");
    const std::string longPattern(200, 'h');
    // The date and the space after it make 11 characters.
    EXPECT_EQ(FormatDateTimeText(38335.5, longPattern).size(), 11u + 200u)
        << "long patterns are not cut in text form";
}

TEST(SystemClock, AgreesWithTheLocalTimeOfTheSystem) {
    TSystemClock clock;
    // Must be read before the clock, or the lower bound below could fail.
    const std::time_t before = std::time(nullptr);
    const std::int64_t ms = clock.CurrentMilliseconds();
    const double value = clock.CurrentDateTime();
    const int weekday = clock.CurrentWeekday();
    std::tm local{};
    localtime_r(&before, &local);
    const std::int64_t expected =
        Ms(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    EXPECT_GE(ms, expected);
    // Up to one second is lost because time() has whole seconds; the other is left for the calls
    // to run.
    EXPECT_LT(ms, expected + 2000);
    EXPECT_GE(ToMilliseconds(value), ms);
    EXPECT_LT(ToMilliseconds(value), ms + 2000);
    EXPECT_EQ(value, FromMilliseconds(ToMilliseconds(value))) << "whole milliseconds";
    // The weekday can only differ when midnight passed between the reads.
    if (local.tm_hour != 23 || local.tm_min != 59) {
        // tm_wday counts from 0 for Sunday, the clock from 1.
        EXPECT_EQ(weekday, local.tm_wday + 1);
    }
}

// The offset comes with the reading, so a zone change is seen by the reading itself.
TEST(SystemClock, ReadsInTheZoneOfTzWithItsOffset) {
    const char* old = std::getenv("TZ");
    // Copied before setenv, which may invalidate the pointer from getenv.
    const std::string saved = old ? old : "";
    auto readIn = [](const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
        const std::time_t before = std::time(nullptr);
        const TClockReading reading = TSystemClock().CurrentReading();
        return std::pair{reading, before};
    };
    const auto [utc, utcBefore] = readIn("UTC");
    const auto [india, indiaBefore] = readIn("Asia/Kolkata");  // +05:30 all year
    // An unset TZ is not the same as an empty one, so it is removed again instead of being set to
    // "".
    if (old) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
    EXPECT_EQ(utc.utcOffsetSeconds, 0);
    EXPECT_EQ(india.utcOffsetSeconds, 5 * 3600 + 30 * 60);
    const std::int64_t epoch = 25569 * kMillisecondsPerDay;
    for (auto [reading, before] : {std::pair{utc, utcBefore}, std::pair{india, indiaBefore}}) {
        // Takes offset and epoch off the local reading to get Unix milliseconds, which must match
        // time() in either zone. An offset that did not belong to the reading would be out by 5.5
        // hours for India.
        const std::int64_t utcMs =
            reading.localMilliseconds - std::int64_t{reading.utcOffsetSeconds} * 1000 - epoch;
        EXPECT_GE(utcMs, std::int64_t{before} * 1000);
        EXPECT_LT(utcMs, std::int64_t{before} * 1000 + 2000);
    }
}
