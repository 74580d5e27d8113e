/*
 * Turns raw path bytes and errno values into UTF-8 message text: FileErrorText fills a pattern
 * with the path and the system's description, both passed through ValidUtf8 first.
 */
#include "storage/FileText.h"

#include <cstring>

#include "core/Utf8.h"

namespace tarvimo {

std::string ValidUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        if (const std::size_t length = Utf8SequenceAt(bytes, i)) {
            out.append(bytes.substr(i, length));
            i += length;
        } else {
            // Only one byte is skipped, so a valid sequence right after a bad byte is still found.
            out += "\xEF\xBF\xBD";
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
        // Inserted values are not scanned again, so a path that holds "%s" stays as it is.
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
