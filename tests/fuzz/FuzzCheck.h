#pragma once
// A property that failed ends the run with the offending detail, so libFuzzer keeps the
// input as a crash and the corpus replay turns red.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace tarvimo::fuzz {

// The bytes printable on a terminal: control and high bytes as \xNN.
inline std::string Escaped(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out;
}

[[noreturn]] inline void Fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "property failed: %s\n  %s\n", what, detail.c_str());
    std::abort();
}

}  // namespace tarvimo::fuzz

#ifdef TARVIMO_FUZZ_DATE_TEXT
#include <optional>

#include "core/DateTime.h"

namespace tarvimo::fuzz {

// Whether `text` is what FormatDateTimeText(v, "hh:mm") gives for some value v: the
// minute it parses to formats as the text, or, at midnight of a value with seconds
// ("00:00:30"), the date followed by " 00:00".
inline bool IsNextRunText(std::string_view text, std::optional<double>& parsed) {
    parsed = ParseDateTimeText(text);
    if (!parsed) return false;
    const std::string again = FormatDateTimeText(*parsed, "hh:mm");
    if (again == text) return true;
    const TDateTimeParts parts = DecodeDateTime(*parsed);
    return parts.hour == 0 && parts.minute == 0 && parts.second == 0 && parts.millisecond == 0 &&
           again + " 00:00" == text;
}

}  // namespace tarvimo::fuzz
#endif

#define FUZZ_CHECK(cond, detail)                             \
    do {                                                     \
        if (!(cond)) ::tarvimo::fuzz::Fail(#cond, (detail)); \
    } while (0)
