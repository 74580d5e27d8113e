/*
 * Checks the text notation of a repeat cycle, such as "2 Stunden Montag", in both directions.
 * Tables of texts go through the reading side, which gives the minutes, the validity, the parts
 * and the allowed weekdays, and through the writing side, which joins a count, a unit and day
 * flags into text again. A round trip then ties both sides together: composing the decomposed
 * parts must keep the days and, for a valid cycle, the minutes. The tests share nothing but the
 * constant day sets, so their order does not matter.
 */
#include <gtest/gtest.h>

#include "core/Clock.h"
#include "core/Cycle.h"

using namespace tarvimo;

namespace {

using Days = std::array<bool, 7>;  // Monday first
// Empty braces set all seven flags to false: a cycle that names no weekday.
constexpr Days kNone{};
constexpr Days kAll{true, true, true, true, true, true, true};
constexpr Days kMonFri{true, false, false, false, true, false, false};
constexpr Days kSatSun{false, false, false, false, false, true, true};
constexpr Days kWorkdays{true, true, true, true, true, false, false};
constexpr Days kMon{true, false, false, false, false, false, false};
constexpr Days kSun{false, false, false, false, false, false, true};

struct CycleCase {
    const char* text;
    // 0 stands for a count that cannot be read as well as for a product beyond 32 bits; a negative
    // count keeps its sign here and is still invalid.
    std::int32_t minutes;
    // The count word as typed, not its value: "+2" and "$A" come back unchanged.
    const char* count;
    // Given in the plural even where the text has the singular: "1 Stunde" yields "Stunden".
    const char* unit;
    Days days;
};

}  // namespace

TEST(Cycle, WorkedExamples) {
    // A month counts as 30 days, 43200 minutes, so 49710 months make 2147472000, which still fits,
    // and 49711 make 2147515200, which does not. The first word is the count and the strongest
    // unit keyword decides: "1 Monat 2 Wochen" is one month. Without a keyword the unit is
    // minutes, as for "5 Std". "Stunde" alone has no count word and is worth 0, yet decomposes
    // with count "1"; in "Stunde Montag" the word itself is taken as the count.
    for (const CycleCase& c : {
             CycleCase{"2 Stunden Montag Dienstag Mittwoch Donnerstag Freitag Samstag Sonntag", 120, "2",
                       "Stunden", kAll},
             {"1 Stunde Montag Freitag", 60, "1", "Stunden", kMonFri},
             {"30 Minuten Samstag Sonntag", 30, "30", "Minuten", kSatSun},
             {"1 Tag Montag Dienstag Mittwoch Donnerstag Freitag", 1440, "1", "Tage", kWorkdays},
             {"3 Wochen Montag", 30240, "3", "Wochen", kMon},
             {"1 Monat Sonntag", 43200, "1", "Monate", kSun},
             {"45 Minuten", 45, "45", "Minuten", kNone},
             {"5 Std Montag", 5, "5", "Minuten", kMon},
             {"1 Monat 2 Wochen Montag", 43200, "1", "Monate", kMon},
             {"Stunde", 0, "1", "Stunden", kNone},
             {"Stunde Montag", 0, "Stunde", "Stunden", kMon},
             {"0 Stunden Montag", 0, "0", "Stunden", kMon},
             {"zwei Stunden Montag", 0, "zwei", "Stunden", kMon},
             // edge cases
             {"  2 Stunden Montag", 120, "2", "Stunden", kMon},
             {"+2 Stunden", 120, "+2", "Stunden", kNone},
             {"-2 Stunden", -120, "-2", "Stunden", kNone},
             {"$A Minuten", 10, "$A", "Minuten", kNone},
             {"3 Minuten Sonntag", 3, "3", "Minuten", kSun},
             {"5 Sekunden", 5, "5", "Minuten", kNone},
             {"2 stunden montag", 2, "2", "Minuten", kNone},           // case-sensitive
             {"2\tStunden Montag", 0, "2\tStunden", "Stunden", kMon},  // only the space separates
             {"4 Tage Woche", 40320, "4", "Wochen", kNone},  // the stronger keyword wins wherever it stands
             {"49710 Monate", 49710 * 43200, "49710", "Monate", kNone},
             {"49711 Monate", 0, "49711", "Monate", kNone},  // beyond 32 bits: invalid
             {"-49711 Monate", 0, "-49711", "Monate", kNone},
             {"2147483647 Minuten", 2147483647, "2147483647", "Minuten", kNone},
             {"2147483648 Minuten", 0, "2147483648", "Minuten", kNone},
             {"49711 Wochen", 49711 * 10080, "49711", "Wochen", kNone},  // large count, valid unit
             {"-$FFFFFFFF Monat", 43200, "-$FFFFFFFF", "Monate", kNone},
             {"", 0, "1", "Minuten", kNone},
         }) {
        EXPECT_EQ(CycleMinutes(c.text), c.minutes) << '"' << c.text << '"';
        EXPECT_EQ(CycleIsValid(c.text), c.minutes > 0) << '"' << c.text << '"';
        const TCycleParts parts = DecomposeCycleText(c.text);
        EXPECT_EQ(parts.countText, c.count) << '"' << c.text << '"';
        EXPECT_EQ(parts.unitText, c.unit) << '"' << c.text << '"';
        // The flags do not depend on the order of the day names in the text, as they are indexed
        // from Monday.
        EXPECT_EQ(parts.days, c.days) << '"' << c.text << '"';
    }
}

TEST(Cycle, CountWordReadAsThePlatformDoes) {
    struct Case {
        const char* word;
        std::optional<std::int32_t> value;
    };
    // Decimal words must fit a signed 32-bit number. Hexadecimal ones, after "$", "x" or "0x", may
    // use all 32 bits and are read as a bit pattern: "$FFFFFFFF" is -1, and a minus in front turns
    // it into 1. Leading zeros do no harm, but "$100000000" needs a 33rd bit. The whole word has
    // to be a number, so "12a" and " 1" give nothing.
    for (const Case& c : {
             Case{"12", 12},
             {"+12", 12},
             {"-12", -12},
             {"007", 7},
             {"$A", 10},
             {"$a", 10},
             {"xff", 255},
             {"Xff", 255},
             {"0x10", 16},
             {"0X10", 16},
             {"-$10", -16},
             {"+0x7FFFFFFF", 2147483647},
             {"$80000000", INT32_MIN},
             {"$FFFFFFFF", -1},
             {"-$FFFFFFFF", 1},
             {"$000000001", 1},
             {"$100000000", std::nullopt},
             {"2147483647", 2147483647},
             {"-2147483648", INT32_MIN},
             {"2147483648", std::nullopt},
             {"-2147483649", std::nullopt},
             {"99999999999999999999", std::nullopt},
             {"", std::nullopt},
             {"+", std::nullopt},
             {"-", std::nullopt},
             {"$", std::nullopt},
             {"0x", std::nullopt},
             {"1.5", std::nullopt},
             {"1,0", std::nullopt},
             {"12a", std::nullopt},
             {"$G", std::nullopt},
             {"++1", std::nullopt},
             {" 1", std::nullopt},
             {"1e3", std::nullopt},
             {"0b1", std::nullopt},
         }) {
        EXPECT_EQ(ParseCountWord(c.word), c.value) << '"' << c.word << '"';
    }
}

TEST(Cycle, AllowsTheWeekdayOfTheClock) {
    const std::string text = "2 Stunden Montag Mittwoch Sonntag";
    const bool expected[8] = {false, true,  true,  false,
                              true,  false, false, false};  // index: 1 Sunday .. 7 Saturday
    for (int weekday = 1; weekday <= 7; ++weekday)
        EXPECT_EQ(CycleAllowsWeekday(text, weekday), expected[weekday]) << weekday;
    // Numbers on either side of 1 to 7 are refused rather than wrapped round to a weekday.
    EXPECT_FALSE(CycleAllowsWeekday(text, 0));
    EXPECT_FALSE(CycleAllowsWeekday(text, 8));

    // The fraction is the time of day, here 21:36. Rounding to the nearest day would already give
    // Tuesday, so this and the next reading show that only the whole day decides.
    TManualClock clock(38334.9);  // Monday 13.12.2004
    EXPECT_TRUE(CycleAllowsToday(text, clock));
    clock.Set(38335.1);  // Tuesday
    EXPECT_FALSE(CycleAllowsToday(text, clock));
    // Naming no weekday means no day is allowed, not every day, even though "45 Minuten" is a
    // valid cycle.
    for (int weekday = 1; weekday <= 7; ++weekday) EXPECT_FALSE(CycleAllowsWeekday("45 Minuten", weekday));
}

TEST(Cycle, ComposeExamples) {
    struct Case {
        const char* count;
        const char* unit;
        Days days;
        const char* text;
    };
    // The singular depends on the trimmed count word being exactly "1", not on its value: "01"
    // keeps "Stunden". An empty unit still leaves the space after the count.
    for (const Case& c : {
             Case{"2", "Stunden", kAll,
                  "2 Stunden Montag Dienstag Mittwoch Donnerstag Freitag Samstag Sonntag"},
             {"1", "Stunden", kMonFri, "1 Stunde Montag Freitag"},
             {"1", "Tage", kSun, "1 Tag Sonntag"},
             {"1", "Monate", kNone, "1 Monat"},
             {"12", "Minuten", kSatSun, "12 Minuten Samstag Sonntag"},
             {"01", "Stunden", kMon, "01 Stunden Montag"},
             {"1", "", kNone, "1 "},
             {" 1 ", "Wochen", kNone,
              " 1  Woche"},  // trimmed "1" takes the singular, the text stays untrimmed
             {"zwei", "Stunden", kMon, "zwei Stunden Montag"},
         }) {
        EXPECT_EQ(ComposeCycleText({c.count, c.unit, c.days}), c.text);
    }
}

TEST(Cycle, DecomposeThenComposeGivesTheComposedForm) {
    struct Case {
        const char* text;
        const char* composed;
    };
    // Composing brings a text into one form: leading spaces go, days are put in week order, and a
    // second unit or an unknown one is dropped, so "5 Std Montag" becomes "5 Minuten Montag".
    for (const Case& c : {
             Case{"2 Stunden Montag Dienstag Mittwoch Donnerstag Freitag Samstag Sonntag",
                  "2 Stunden Montag Dienstag Mittwoch Donnerstag Freitag Samstag Sonntag"},
             {"1 Stunde Montag Freitag", "1 Stunde Montag Freitag"},
             {"1 Tag Sonntag", "1 Tag Sonntag"},
             {"45 Minuten", "45 Minuten"},
             {"  3 Wochen Freitag Montag", "3 Wochen Montag Freitag"},
             {"1 Monat 2 Wochen Montag", "1 Monat Montag"},
             {"5 Std Montag", "5 Minuten Montag"},
             {"Stunde", "1 Stunde"},
         }) {
        const std::string composed = ComposeCycleText(DecomposeCycleText(c.text));
        EXPECT_EQ(composed, c.composed) << '"' << c.text << '"';
        // Invalid texts are left out because composing can make them valid: "Stunde" is worth 0
        // minutes, but its composed form "1 Stunde" is worth 60.
        if (CycleMinutes(c.text) > 0) {
            EXPECT_EQ(CycleMinutes(composed), CycleMinutes(c.text)) << '"' << c.text << '"';
        }
        EXPECT_EQ(DecomposeCycleText(composed).days, DecomposeCycleText(c.text).days);
    }
}

// A typed unit the notation does not know still counts in minutes; only a word that means
// another unit is worth a warning, and a cycle with a keyword or no valid count never is.
TEST(Cycle, UnitNotRecognised) {
    const struct {
        const char* text;
        bool warned;
    } cases[] = {
        {"2 stunden Montag", true},    {"2 Std Montag", true},
        {"5 Sekunden Montag", true},   {"3 tage Montag Freitag", true},
        {"1 h Montag", true},          {"2 hours Montag", true},
        {"2 Stunden Montag", false},   {"5 Minuten Montag", false},
        {"5 minuten Montag", false},   {"5 Montag Sonntag", false},
        {"5 min Montag", false},       {"zwei stunden Montag", false},
        {"0 Std Montag", false},       {"Std", false},
        {"1 Monat std Montag", false}, {"  4   Std.  Montag", true},
    };
    // The warning matters because such a text is still a valid cycle: keywords are case-sensitive,
    // so "2 stunden" repeats every 2 minutes instead of every 2 hours.
    for (const auto& c : cases) EXPECT_EQ(CycleUnitNotRecognised(c.text), c.warned) << c.text;
}
