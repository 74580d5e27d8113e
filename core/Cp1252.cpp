/*
 * Converts text between Windows-1252 bytes and UTF-8. One 32-entry table serves both directions: a
 * byte indexes it directly, while a code point is looked for entry by entry. Outside 0x80..0x9F a
 * byte and its code point are the same number, so no table is needed there. On the way back, input
 * without a byte is replaced instead of ending the conversion.
 */
#include "core/Cp1252.h"

#include <array>

#include "core/Utf8.h"

namespace tarvimo {

namespace {
// 0x80..0x9F; the rest of the bytes are their own code points (Latin-1).
// Unassigned bytes (0x81, 0x8D, 0x8F, 0x90, 0x9D) keep their C1 code point.
constexpr std::array<char32_t, 32> kHighControlRange = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The lead byte carries the length mark and the top bits, each later byte six more bits. U+20AC
// takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}
}  // namespace

char32_t Cp1252ToCodePoint(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0x9F) return kHighControlRange[byte - 0x80];
    return byte;
}

int CodePointToCp1252(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
    // U+0081 is found at index 1 and gives 0x81, but U+0080 is not in the table and gives -1,
    // since byte 0x80 means U+20AC.
    for (std::size_t i = 0; i < kHighControlRange.size(); ++i)
        if (kHighControlRange[i] == cp) return static_cast<int>(0x80 + i);
    return -1;
}

std::string Cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    AppendCp1252AsUtf8(out, bytes);
    return out;
}

// `bytes` must not view `out` itself, because growing `out` can move its storage.
void AppendCp1252AsUtf8(std::string& out, std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        // ASCII, most of any cell, is the same in both and copied a run at a time.
        std::size_t ascii = i;
        while (ascii < bytes.size() && static_cast<unsigned char>(bytes[ascii]) < 0x80) ++ascii;
        out.append(bytes, i, ascii - i);
        if (ascii == bytes.size()) break;
        AppendUtf8(out, Cp1252ToCodePoint(static_cast<unsigned char>(bytes[ascii])));
        i = ascii + 1;
    }
}

std::string Utf8ToCp1252(std::string_view utf8, bool* lossless) {
    std::string out;
    // Each step below uses at least one input byte and writes exactly one, so this is enough room.
    out.reserve(utf8.size());
    bool exact = true;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t cp = 0;
        const std::size_t length = Utf8SequenceAt(utf8, pos, &cp);
        // A byte that starts no well-formed sequence becomes one '?'.
        pos += length == 0 ? 1 : length;
        const int byte = length == 0 ? -1 : CodePointToCp1252(cp);
        if (byte < 0) {
            exact = false;
            out.push_back('?');
        } else {
            out.push_back(static_cast<char>(byte));
        }
    }
    if (lossless) *lossless = exact;
    return out;
}

}  // namespace tarvimo
