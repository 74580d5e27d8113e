#pragma once
// What a cell may hold: every byte but the control characters (0..31 and 127). A tab, CR
// or LF would split the schedule file's line (the file's cell and row separators), a NUL
// ends the read of the file, and the others show as nothing in the grid while they act on
// a terminal that prints them (an escape starts a control sequence). Bytes 128..255 are
// Windows-1252 text (core/Cp1252.h says which character each is).
//
// Every writer of cells asks this rule. What a command is given, a dropped file and a
// chosen program are refused with the byte named, as a command never writes other than
// what it was told. A file read keeps the bytes it holds, and so does an edit of such a
// cell in the window: its editor cannot tell the characters typed from those the cell
// held, so it blanks only the separators (WithoutCellSeparators), which would break the
// file's lines, and every other byte the cell held survives the edit.

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvimo {

enum class TCellFault {
    None,
    Separator,  // a tab, CR or LF: it would split the file's line
    Control,    // any other control character
};

// The first byte a cell may not hold, and why; fault None when the text may be a cell.
struct TCellVerdict {
    TCellFault fault = TCellFault::None;
    std::size_t offset = 0;
    unsigned char byte = 0;

    bool Fits() const { return fault == TCellFault::None; }
};

// A tab, CR or LF: the schedule file's cell and row separators.
inline bool IsCellSeparator(char32_t c) {
    return c == '\t' || c == '\r' || c == '\n';
}

// One character, as a byte or as a code point (the window's text before it is bytes).
inline bool IsCellControl(char32_t c) {
    return c < 32 || c == 127;
}

TCellVerdict CheckCellContent(std::string_view bytes);
// The text with each separator turned into a blank: what the window's editor makes of it.
std::string WithoutCellSeparators(std::string_view bytes);

}  // namespace tarvimo
