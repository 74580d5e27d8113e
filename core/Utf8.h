#pragma once
// Which bytes are well-formed UTF-8: the one check that every text bound for a place
// that takes UTF-8 only (the journal, JSON, messages with file names) goes through.
// Overlong forms, surrogates and code points beyond U+10FFFF are not well-formed.

#include <cstddef>
#include <string_view>

namespace tarvimo {

// The length of the well-formed UTF-8 sequence at text[pos] (1 for ASCII), or 0 when the
// bytes there are none; `codePoint`, when given, receives the sequence's code point.
// `pos` must be inside the text.
inline std::size_t Utf8SequenceAt(std::string_view text, std::size_t pos, char32_t* codePoint = nullptr) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = 0;
    char32_t value = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        length = 1, value = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1Fu, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0Fu, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07u, least = 0x10000;
    } else {
        return 0;
    }
    if (length > text.size() - pos) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[pos + k]);
        if ((next & 0xC0) != 0x80) return 0;
        value = (value << 6) | (next & 0x3Fu);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    if (codePoint) *codePoint = value;
    return length;
}

}  // namespace tarvimo
