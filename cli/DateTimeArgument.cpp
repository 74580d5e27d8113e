/*
 * Reads a date with an optional time of day from left to right, with one position that ReadNumber
 * and Expect move forward. Each part may only follow a complete one before it, and text left over
 * at the end refuses the whole argument. Ranges are checked last, before date and time are joined
 * in milliseconds.
 */
#include "cli/DateTimeArgument.h"

#include <cctype>
#include <cstdint>

namespace tarvimo::cli {

namespace {

// Reads minDigits..maxDigits decimal digits at pos.
bool ReadNumber(const std::string& text, std::size_t& pos, int minDigits, int maxDigits, int& value) {
    // Stops at maxDigits even if more digits follow; the caller's next test then fails on them, as
    // in "123.01.2024", where '.' is expected but 3 is found.
    int digits = 0;
    value = 0;
    while (pos < text.size() && digits < maxDigits && std::isdigit(static_cast<unsigned char>(text[pos]))) {
        value = value * 10 + (text[pos] - '0');
        ++pos;
        ++digits;
    }
    return digits >= minDigits;
}

bool Expect(const std::string& text, std::size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

}  // namespace

// Stricter than the cell parser on purpose: an argument is typed by someone who wants one
// exact instant, so nothing is guessed (no time-only form, no two-digit years).
std::optional<TScheduleDateTime> ParseDateTimeArgument(const std::string& text) {
    std::size_t pos = 0;
    int day, month, year;
    if (!ReadNumber(text, pos, 1, 2, day) || !Expect(text, pos, '.') || !ReadNumber(text, pos, 1, 2, month) ||
        !Expect(text, pos, '.') || !ReadNumber(text, pos, 4, 4, year)) {
        return std::nullopt;
    }
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    if (pos < text.size()) {
        if (!Expect(text, pos, ' ')) return std::nullopt;
        while (pos < text.size() && text[pos] == ' ') ++pos;
        if (!ReadNumber(text, pos, 1, 2, hour) || !Expect(text, pos, ':') ||
            !ReadNumber(text, pos, 2, 2, minute)) {
            return std::nullopt;
        }
        if (pos < text.size()) {
            if (!Expect(text, pos, ':') || !ReadNumber(text, pos, 2, 2, second)) return std::nullopt;
            if (pos < text.size()) {
                const std::size_t start = pos + 1;
                if (!Expect(text, pos, '.') || !ReadNumber(text, pos, 1, 3, millisecond)) return std::nullopt;
                // Fills up to three digits, as these are a fraction: ".5" is 500 ms, ".05" is 50
                // ms.
                for (std::size_t digits = pos - start; digits < 3; ++digits) millisecond *= 10;
            }
        }
        if (pos != text.size()) return std::nullopt;
    }
    // ReadNumber takes no sign, so only the upper ends need a test; 24:00 is refused.
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    const auto date = EncodeDate(year, month, day);
    if (!date) return std::nullopt;
    // Milliseconds since midnight: 08:30 gives 30600000.
    const std::int64_t time = ((hour * 60LL + minute) * 60 + second) * 1000 + millisecond;
    return FromMilliseconds(ToMilliseconds(*date) + time);
}

}  // namespace tarvimo::cli
