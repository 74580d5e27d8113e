// What a cell may hold: every byte but the control characters.

#include <gtest/gtest.h>

#include <string>

#include "core/CellContent.h"

using namespace tarvimo;

// The fault, offset and byte reported belong to the first bad byte, so "\x1f\t" gives Control at 0
// although a tab follows. The zero-byte case needs its explicit length: a string made from the
// bare literal would end at the zero.
TEST(CellContent, ControlCharactersAreNoCellText) {
    struct TCase {
        std::string bytes;
        TCellFault fault;
        std::size_t offset;
        std::string fitted;
    };
    const TCase cases[] = {
        {"", TCellFault::None, 0, ""},
        {"/usr/bin/b\xE4r -x \"a b\" ~ \x80\xFF", TCellFault::None, 0,
         "/usr/bin/b\xE4r -x \"a b\" ~ \x80\xFF"},
        {"a\tb", TCellFault::Separator, 1, "a b"},
        {"ab\r\n", TCellFault::Separator, 2, "ab  "},
        {"\n", TCellFault::Separator, 0, " "},
        {std::string("a\0b", 3), TCellFault::Control, 1, "a b"},
        {"x\x1b[31m", TCellFault::Control, 1, "x [31m"},
        {"\x7f", TCellFault::Control, 0, " "},
        {"\x1f\t", TCellFault::Control, 0, "  "},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.bytes);
        const TCellVerdict verdict = CheckCellContent(c.bytes);
        EXPECT_EQ(verdict.fault, c.fault);
        EXPECT_EQ(verdict.Fits(), c.fault == TCellFault::None);
        // For bytes that fit, the offset in the table is only a filler and is not compared.
        if (!verdict.Fits()) {
            EXPECT_EQ(verdict.offset, c.offset);
            EXPECT_EQ(verdict.byte, static_cast<unsigned char>(c.bytes[c.offset]));
        }
        // Every bad byte turns into one space, so the length stays: "ab\r\n" keeps four
        // characters.
        EXPECT_EQ(FittedCellContent(c.bytes), c.fitted);
        EXPECT_TRUE(CheckCellContent(FittedCellContent(c.bytes)).Fits());
    }
}
