/*
 * Works out the order in which a column's cell texts sort, after finding one reading that fits the
 * whole column. SortedOrder tries the texts as numbers, then as dates with times, then as times of
 * day, and falls back to text when each reading fails on some cell. The first three readings turn
 * each cell into a double, so one key sort serves them all, while text is compared byte by byte.
 * The result lists input indices in display order and leaves the texts unmoved. Equal cells keep
 * their input order in both directions.
 */
#include "ui/GridSort.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <string>
#include <utility>

namespace {

bool IsBlank(char c) {
    return c == ' ';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Strips spaces only, so a tab stays and makes the number and time readings fail. The result is a
// view into the caller's bytes and lives no longer than they do.
std::string_view StripBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Folds ASCII letters only; other bytes, including those of UTF-8 umlauts, compare by value.
// Folding upwards puts "_" (95) after "Z" (90).
unsigned char FoldCase(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
}

// A text that is a prefix of the other comes first, so "ab" precedes "ABC". "abc" and "ABC" count
// as equal, which leaves their order to the stable sort.
bool TextLess(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = FoldCase(static_cast<unsigned char>(a[i]));
        const unsigned char y = FoldCase(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

std::vector<int> StableTextOrder(const std::vector<std::string_view>& texts, bool descending) {
    std::vector<int> order(texts.size());
    std::iota(order.begin(), order.end(), 0);
    // Descending swaps the operands instead of reversing the result, since a reversal would also
    // turn equal texts round.
    if (descending)
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return TextLess(texts[b], texts[a]); });
    else
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return TextLess(texts[a], texts[b]); });
    return order;
}

// Each key sits beside its row's index, so the sort reads neighbouring memory instead of
// jumping through an index into the keys; equal keys keep their index order, which makes
// the plain sort stable in both directions.
std::vector<int> StableKeyOrder(const std::vector<double>& keys, bool descending) {
    std::vector<std::pair<double, int>> keyed(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) keyed[i] = {keys[i], static_cast<int>(i)};
    // The index tie-break ascends in both directions: keys {2, 1, 2} descending give the order {0,
    // 2, 1}. The keys must not be NaN, which would break the ordering std::sort relies on.
    if (descending)
        std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
            return b.first < a.first || (a.first == b.first && a.second < b.second);
        });
    else
        std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
            return a.first < b.first || (a.first == b.first && a.second < b.second);
        });
    std::vector<int> order(keys.size());
    for (std::size_t i = 0; i < keyed.size(); ++i) order[i] = keyed[i].second;
    return order;
}

}  // namespace

std::optional<double> ParseLocaleNumber(std::string_view text, char decimalSeparator) {
    text = StripBlanks(text);
    std::string plain;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) plain.push_back(text[i++]);
    bool digits = false;
    while (i < text.size() && IsDigit(text[i])) plain.push_back(text[i++]), digits = true;
    if (i < text.size() && text[i] == decimalSeparator) {
        plain.push_back('.');
        ++i;
        while (i < text.size() && IsDigit(text[i])) plain.push_back(text[i++]), digits = true;
    }
    // Turns away a blank cell, a lone sign and a lone separator, so one blank cell is enough to
    // stop a column from being numeric.
    if (!digits) return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        plain.push_back('e');
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) plain.push_back(text[i++]);
        if (i >= text.size() || !IsDigit(text[i])) return std::nullopt;
        while (i < text.size() && IsDigit(text[i])) plain.push_back(text[i++]);
    }
    // The whole text must be used up: "12 kg" fails, and so does "1.234" when the decimal
    // separator is a comma, as grouping is not accepted.
    if (i != text.size()) return std::nullopt;
    const double value = std::strtod(plain.c_str(), nullptr);
    // An exponent too large for a double, as in "1e999", comes back from strtod as infinity and is
    // refused.
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

// Gives the time as a fraction of a day, with missing seconds taken as 0: "7:30" is 27000 / 86400
// = 0.3125.
std::optional<double> ParseTimeOfDay(std::string_view text, char timeSeparator) {
    text = StripBlanks(text);
    int fields[3] = {0, 0, 0};
    int count = 0;
    std::size_t i = 0;
    while (count < 3) {
        int digits = 0, value = 0;
        // Stops after two digits, so in "123:00" the 3 stands where the separator is due and the
        // text is refused.
        while (i < text.size() && IsDigit(text[i]) && digits < 2)
            value = value * 10 + (text[i++] - '0'), ++digits;
        if (digits == 0) return std::nullopt;
        fields[count++] = value;
        if (i == text.size()) break;
        if (text[i] != timeSeparator) return std::nullopt;
        ++i;
    }
    if (i != text.size() || count < 2) return std::nullopt;
    // "24:00" is refused too, which keeps the result at or above 0 and below 1.
    if (fields[0] > 23 || fields[1] > 59 || fields[2] > 59) return std::nullopt;
    return (fields[0] * 3600.0 + fields[1] * 60.0 + fields[2]) / 86400.0;
}

// An empty list passes the first test and is reported as skNumber, as it is in SortedOrder.
TSortKind DetectSortKind(const std::vector<std::string_view>& texts, char decimalSeparator,
                         const tarvimo::TDateLocale& locale) {
    auto all = [&](auto convert) {
        return std::all_of(texts.begin(), texts.end(),
                           [&](std::string_view t) { return convert(t).has_value(); });
    };
    if (all([&](std::string_view t) { return ParseLocaleNumber(t, decimalSeparator); }))
        return TSortKind::skNumber;
    if (all([&](std::string_view t) { return tarvimo::ParseDateTimeText(t, locale); }))
        return TSortKind::skDateTime;
    if (all([&](std::string_view t) { return ParseTimeOfDay(t, locale.timeSeparator); }))
        return TSortKind::skTime;
    return TSortKind::skText;
}

std::vector<int> SortedOrder(const std::vector<std::string_view>& texts, bool descending,
                             char decimalSeparator, const tarvimo::TDateLocale& locale, TSortKind* kindOut) {
    // The keys are collected while the kind is decided, so each text is converted at most
    // once per kind, and a kind is given up at its first failure.
    std::vector<double> keys;
    keys.reserve(texts.size());
    auto collect = [&](auto convert) {
        // A reading that failed midway leaves the keys of the cells before the failure; they must
        // go before the next reading adds its own.
        keys.clear();
        for (std::string_view t : texts) {
            const std::optional<double> key = convert(t);
            if (!key) return false;
            keys.push_back(*key);
        }
        return true;
    };
    TSortKind kind = TSortKind::skText;
    if (collect([&](std::string_view t) { return ParseLocaleNumber(t, decimalSeparator); }))
        kind = TSortKind::skNumber;
    else if (collect([&](std::string_view t) -> std::optional<double> {
                 const auto milliseconds = tarvimo::ParseDateTimeMilliseconds(t, locale);
                 if (!milliseconds) return std::nullopt;
                 return static_cast<double>(*milliseconds);
             }))
        kind = TSortKind::skDateTime;
    else if (collect([&](std::string_view t) { return ParseTimeOfDay(t, locale.timeSeparator); }))
        kind = TSortKind::skTime;
    if (kindOut) *kindOut = kind;
    // The keys are not usable here, as the last failed reading may have left only some of them.
    if (kind == TSortKind::skText) return StableTextOrder(texts, descending);
    return StableKeyOrder(keys, descending);
}
