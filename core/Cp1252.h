#pragma once
// The one exact Windows-1252 <-> UTF-8 table. Cells are Windows-1252 bytes; every
// place where a cell's text leaves the program converts through here.
// All 256 bytes round-trip: the five bytes Windows-1252 leaves unassigned
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 code points of the same value.

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvimo {

// The Unicode code point of one Windows-1252 byte.
char32_t Cp1252ToCodePoint(unsigned char byte);
// The Windows-1252 byte of a code point, or -1 when it has none.
int CodePointToCp1252(char32_t codePoint);

std::string Cp1252ToUtf8(std::string_view bytes);
// The same appended to `out`, for loops that reuse one buffer.
void AppendCp1252AsUtf8(std::string& out, std::string_view bytes);
// Characters without a Windows-1252 byte (and invalid UTF-8) become '?'; `lossless`
// (when given) tells whether that happened.
std::string Utf8ToCp1252(std::string_view utf8, bool* lossless = nullptr);

}  // namespace tarvimo
