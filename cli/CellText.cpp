/*
 * Turns typed UTF-8 into the bytes a schedule cell stores, and words the refusal when that cannot
 * be done. Conversion comes first because the cell check works on the converted bytes; the byte it
 * objects to goes to ControlCharacterText for the message.
 */
#include "cli/CellText.h"

#include <cstdio>

#include "cli/CliError.h"
#include "core/CellContent.h"
#include "core/Cp1252.h"

namespace tarvimo::cli {

std::string ControlCharacterText(unsigned char c) {
    char code[8];
    std::snprintf(code, sizeof code, "\\x%02x", c);
    const char* kind = c == '\t' ? "a tab" : c == '\n' || c == '\r' ? "a line break" : "a control character";
    return std::string(kind) + " (" + code + ")";
}

std::string CellTextFromUtf8(std::string_view utf8, std::string_view what) {
    bool lossless = true;
    std::string bytes = Utf8ToCp1252(utf8, &lossless);
    // Tested before the cell check, so text with lost characters is refused whatever else it
    // holds.
    if (!lossless) {
        throw TUsageError(std::string(what) + " \"" + std::string(utf8) +
                          "\" has characters that a schedule cannot hold (no Windows-1252 form)");
    }
    if (const TCellVerdict verdict = CheckCellContent(bytes); !verdict.Fits())
        throw TUsageError(std::string(what) + " holds " + ControlCharacterText(verdict.byte) +
                          ": a cell cannot hold it");
    return bytes;
}

}  // namespace tarvimo::cli
