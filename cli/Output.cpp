/*
 * Writes records to standard output as tab-separated lines, escaping control characters only when
 * the output is a terminal.
 */
#include "cli/Output.h"

#include <unistd.h>

#include <cstdio>

namespace tarvimo::cli {

std::string TerminalText(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    char code[8];
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte < 0x20 || byte == 0x7F) {
            std::snprintf(code, sizeof code, "\\x%02x", byte);
            out += code;
        } else if (byte == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
            std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned char>(utf8[++i]));
            out += code;
        } else {
            out += utf8[i];
        }
    }
    return out;
}

void PrintFields(std::initializer_list<std::string_view> fields) {
    static const bool terminal = ::isatty(STDOUT_FILENO) == 1;
    bool first = true;
    for (std::string_view field : fields) {
        if (!first) std::fputc('\t', stdout);
        if (terminal) {
            const std::string shown = TerminalText(field);
            std::fwrite(shown.data(), 1, shown.size(), stdout);
        } else {
            std::fwrite(field.data(), 1, field.size(), stdout);
        }
        first = false;
    }
    std::fputc('\n', stdout);
}

}  // namespace tarvimo::cli
