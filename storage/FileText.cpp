/*
 * Builds display text for file errors, passing the path and the system's description through
 * ValidUtf8 before they enter the message.
 */
#include "storage/FileText.h"

#include <cstring>

namespace tarvimo {

std::string ValidUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        std::size_t length = 0;
        unsigned min = 0;
        if (lead < 0x80) {
            out += bytes[i++];
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, min = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, min = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, min = 0x10000;
        }
        bool valid = length > 0 && i + length <= bytes.size();
        // The mask keeps the lead byte's payload bits: E2 82 AC starts with 2, then becomes 0x82
        // and 0x20AC.
        unsigned code = valid ? lead & (0x7Fu >> length) : 0;
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        // min rejects overlong forms, such as E0 80 80 for 0; surrogates and values above U+10FFFF
        // fail too.
        valid = valid && code >= min && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
        if (valid) {
            out.append(bytes.substr(i, length));
            i += length;
        } else {
            out += "\xEF\xBF\xBD";
            // Skips one byte only, so what follows is still read: E2 41 gives U+FFFD and "A".
            ++i;
        }
    }
    return out;
}

std::string SystemErrorText(int error) {
    char buffer[256];
    // The GNU strerror_r, which may return a static text instead of filling the buffer.
    return ValidUtf8(::strerror_r(error, buffer, sizeof buffer));
}

std::string FileErrorText(std::string_view pattern, const std::string& path, int error) {
    std::string text;
    const std::string values[] = {ValidUtf8(path), SystemErrorText(error)};
    std::size_t next = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // Inserted values are not scanned again, so a "%s" within a path stays as it is.
        if (next < 2 && pattern.substr(i, 2) == "%s") {
            text += values[next++];
            ++i;
        } else {
            text += pattern[i];
        }
    }
    return text;
}

}  // namespace tarvimo
