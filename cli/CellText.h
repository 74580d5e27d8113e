#pragma once
// Texts from the command line into cells: UTF-8 in, Windows-1252 bytes out, or a refusal.

#include <string>
#include <string_view>

namespace tarvimo::cli {

// Throws TUsageError naming `what` when the text has a character without a Windows-1252
// form (never replaced by '?') or one a cell may not hold (core/CellContent.h: a control
// character such as a tab or a line break, which would split the schedule file's line).
std::string CellTextFromUtf8(std::string_view utf8, std::string_view what);

// A control character (below 32, or 127) in words, with its code: "a tab (\x09)",
// "a line break (\x0a)", "a control character (\x01)".
std::string ControlCharacterText(unsigned char c);

}  // namespace tarvimo::cli
