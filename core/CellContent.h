#pragma once
// What a cell may hold: every byte but the control characters (0..31 and 127). A tab, CR
// or LF would split the schedule file's line (the file's cell and row separators), a NUL
// ends the read of the file, and the others show as nothing in the grid while they act on
// a terminal that prints them (an escape starts a control sequence). Bytes 128..255 are
// Windows-1252 text (core/Cp1252.h says which character each is).
//
// Every writer of cells asks this rule. What the user types or pastes into the window is
// made to fit (each such character a blank, as it is typed); what a command is given is
// refused with the byte named, as a command never writes other than what it was told. A
// file read keeps the bytes it holds: the rule is about what the program writes into a cell.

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

// One character, as a byte or as a code point (the window's text before it is bytes).
inline bool IsCellControl(char32_t c) {
    return c < 32 || c == 127;
}

TCellVerdict CheckCellContent(std::string_view bytes);
// The text with each control character turned into a blank: what typing makes of it.
std::string FittedCellContent(std::string_view bytes);

}  // namespace tarvimo
