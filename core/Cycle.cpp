/*
 * Reads a cycle text into minutes and weekdays, and takes it apart and puts it together again.
 * Unit and weekdays are looked for as substrings anywhere in the text, while the count must be the
 * first word and be followed by a blank. CycleMinutes joins count and unit, and the validity and
 * unit checks build on it, with 0 standing for text that cannot be read. DecomposeCycleText and
 * ComposeCycleText do not check the count; they carry it as text.
 */
#include "core/Cycle.h"

#include "core/Clock.h"
#include "core/ScheduleTable.h"

namespace tarvimo {

const std::array<std::string_view, 7> kDayNamesMondayFirst = {"Montag",  "Dienstag", "Mittwoch", "Donnerstag",
                                                              "Freitag", "Samstag",  "Sonntag"};

namespace {

struct TUnitKeyword {
    std::string_view keyword;
    std::int32_t minutes;
    std::string_view unitText;
};
// In order of strength: a stronger keyword found anywhere overrides a weaker one.
constexpr std::array<TUnitKeyword, 5> kUnits = {{
    {"Minute", 1, "Minuten"},
    {"Stunde", 60, "Stunden"},
    {"Tag", 1440, "Tage"},
    {"Woche", 10080, "Wochen"},
    {"Monat", 43200, "Monate"},
}};

bool Contains(std::string_view text, std::string_view word) {
    return text.find(word) != std::string_view::npos;
}

// The index into kUnits of the strongest keyword the text contains, or -1. Searched
// strongest first, so the search stops at the first hit.
int StrongestUnit(std::string_view text) {
    // Case keeps weekdays out of this: "Montag" holds "tag" but not "Tag", so a day name alone
    // sets no unit.
    for (int unit = static_cast<int>(kUnits.size()) - 1; unit >= 0; --unit)
        if (Contains(text, kUnits[static_cast<std::size_t>(unit)].keyword)) return unit;
    return -1;
}

// The characters of the trimmed text before its first blank; none when it has no blank.
std::optional<std::string_view> CountWord(std::string_view cycleText) {
    const std::string_view trimmed = TrimText(cycleText);
    const std::size_t blank = trimmed.find(' ');
    // A lone "5" therefore has no count, and CycleMinutes gives 0 for it.
    if (blank == std::string_view::npos) return std::nullopt;
    return trimmed.substr(0, blank);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A word meaning a unit other than minutes, as people type it: stems in lower case
// ("stunden", "Std", "Sekunden", "tage", "weeks"), or a bare unit letter.
bool LooksLikeOtherUnit(std::string_view word) {
    std::string lower;
    for (char c : word) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    while (!lower.empty() && (lower.back() == '.' || lower.back() == ',')) lower.pop_back();
    static constexpr std::array<std::string_view, 16> kStems = {
        "stund", "std",  "sekund", "sek", "sec",  "tag",   "woch", "monat",
        "jahr",  "hour", "hrs",    "day", "week", "month", "year", "second"};
    for (std::string_view stem : kStems)
        if (lower.starts_with(stem)) return true;
    // Single letters must be the whole word; as stems, "d" and "s" would also match "dienstag" and
    // "samstag".
    return lower == "h" || lower == "s" || lower == "d" || lower == "w";
}

// Weekday 1 Sunday .. 7 Saturday to the index Monday first.
int MondayFirstIndex(int weekday) {
    // Sunday 1 gives 6 % 7 = 6, Monday 2 gives 7 % 7 = 0 and Saturday 7 gives 12 % 7 = 5.
    return (weekday + 5) % 7;
}

}  // namespace

std::optional<std::int32_t> ParseCountWord(std::string_view word) {
    std::size_t i = 0;
    bool negative = false;
    if (i < word.size() && (word[i] == '+' || word[i] == '-')) negative = word[i++] == '-';
    bool hex = false;
    if (i < word.size() && (word[i] == '$' || word[i] == 'x' || word[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < word.size() && word[i] == '0' && (word[i + 1] == 'x' || word[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    // A sign or prefix with nothing after it, such as "-" or "$", ends here, as does an empty
    // word.
    if (i >= word.size()) return std::nullopt;
    std::uint64_t value = 0;
    for (; i < word.size(); ++i) {
        if (hex) {
            const int digit = HexDigit(word[i]);
            if (digit < 0) return std::nullopt;
            value = value * 16 + static_cast<std::uint64_t>(digit);
            if (value > 0xFFFFFFFFu) return std::nullopt;
        } else {
            if (word[i] < '0' || word[i] > '9') return std::nullopt;
            value = value * 10 + static_cast<std::uint64_t>(word[i] - '0');
            // Testing after each digit keeps the 64-bit value from overflowing however long the
            // word is. 2147483648 still passes, because with a minus sign it is the lowest 32-bit
            // value; without one it is refused below.
            if (value > 2147483648u) return std::nullopt;
        }
    }
    if (hex) {
        // Hexadecimal fills all 32 bits and wraps: $FFFFFFFF is -1, $80000000 the lowest
        // value; a minus sign then negates the wrapped value (-$FFFFFFFF is 1).
        const auto bits = static_cast<std::uint32_t>(value);
        // Unsigned subtraction wraps by definition, where negating the lowest signed value would
        // overflow.
        const std::uint32_t result = negative ? 0u - bits : bits;
        return static_cast<std::int32_t>(result);
    }
    if (negative) return static_cast<std::int32_t>(-static_cast<std::int64_t>(value));
    if (value > 2147483647u) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::int32_t CycleMinutes(std::string_view cycleText) {
    const int unit = StrongestUnit(cycleText);
    const std::int64_t factor = unit < 0 ? 1 : kUnits[static_cast<std::size_t>(unit)].minutes;
    const auto word = CountWord(cycleText);
    if (!word) return 0;
    const auto count = ParseCountWord(*word);
    if (!count) return 0;
    // The product is formed in 64 bits, so the range test sees the true value: "50000 Monate" is
    // 2160000000, beyond 32 bits, and gives 0, while "2 Stunden" gives 120.
    const std::int64_t minutes = *count * factor;
    if (minutes < INT32_MIN || minutes > INT32_MAX) return 0;
    return static_cast<std::int32_t>(minutes);
}

bool CycleIsValid(std::string_view cycleText) {
    const auto word = CountWord(cycleText);
    if (!word) return false;
    const auto count = ParseCountWord(*word);
    if (!count || *count <= 0) return false;
    if (*count <= INT32_MAX / kUnits.back().minutes) return true;  // fits even in months
    return CycleMinutes(cycleText) > 0;
}

bool CycleAllowsWeekday(std::string_view cycleText, int weekday) {
    if (weekday < 1 || weekday > 7) return false;
    // The full day name has to appear; "Mo" allows no day.
    return Contains(cycleText, kDayNamesMondayFirst[static_cast<std::size_t>(MondayFirstIndex(weekday))]);
}

bool CycleAllowsToday(std::string_view cycleText, const TClock& clock) {
    return CycleAllowsWeekday(cycleText, clock.CurrentWeekday());
}

bool CycleUnitNotRecognised(std::string_view cycleText) {
    // A valid result here means a count word exists, so the search for the first blank below
    // succeeds.
    if (StrongestUnit(cycleText) >= 0 || CycleMinutes(cycleText) <= 0) return false;
    const std::string_view trimmed = TrimText(cycleText);
    std::size_t start = trimmed.find(' ');  // past the count word
    while (start != std::string_view::npos && start < trimmed.size()) {
        const std::size_t end = trimmed.find(' ', start + 1);
        // Two blanks in a row give an empty word, which is skipped. After the last word `end` is
        // npos, which ends the loop.
        const std::string_view word =
            trimmed.substr(start + 1, (end == std::string_view::npos ? trimmed.size() : end) - start - 1);
        if (!word.empty() && LooksLikeOtherUnit(word)) return true;
        start = end;
    }
    return false;
}

TCycleParts DecomposeCycleText(std::string_view cycleText) {
    TCycleParts parts;
    for (std::size_t d = 0; d < kDayNamesMondayFirst.size(); ++d)
        parts.days[d] = Contains(cycleText, kDayNamesMondayFirst[d]);
    const int unit = StrongestUnit(cycleText);
    parts.unitText = unit < 0 ? "Minuten" : kUnits[static_cast<std::size_t>(unit)].unitText;
    const auto word = CountWord(cycleText);
    // A text without a count word, such as "Montag", is shown as count "1" although CycleMinutes
    // gives 0 for it.
    parts.countText = word ? std::string(*word) : std::string("1");
    return parts;
}

std::string ComposeCycleText(const TCycleParts& parts) {
    std::string_view unit = parts.unitText;
    // Dropping the last letter makes each of the five unit texts singular: "Stunden" becomes
    // "Stunde", "Tage" becomes "Tag". The result still holds its keyword, so it reads back as the
    // same unit. The test for empty is needed because nothing can be removed from an empty view.
    if (TrimText(parts.countText) == "1" && !unit.empty()) unit.remove_suffix(1);
    std::string text = parts.countText;
    text += ' ';
    text += unit;
    for (std::size_t d = 0; d < kDayNamesMondayFirst.size(); ++d) {
        if (!parts.days[d]) continue;
        text += ' ';
        text += kDayNamesMondayFirst[d];
    }
    return text;
}

}  // namespace tarvimo
