#pragma once
// A property that failed ends the run with the offending detail, so libFuzzer keeps the
// input as a crash and the corpus replay turns red.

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

#define FUZZ_CHECK(cond, detail)                                    \
    do {                                                            \
        if (!(cond)) ::tarvimo::fuzz::Fail(#cond, (detail));        \
    } while (0)
