#include <gtest/gtest.h>

#include <string>

#include "core/Utf8.h"

using namespace tarvimo;

// The edges of well-formed UTF-8: the last overlong and the first shortest form of each
// length, the surrogates, the end of Unicode, and sequences cut short or broken.
TEST(Utf8, SequenceAtTellsWellFormedFromBroken) {
    struct Case {
        std::string bytes;
        std::size_t length;
        char32_t codePoint;
    };
    const Case cases[] = {
        {"A", 1, 0x41},
        {std::string(1, '\0'), 1, 0},
        {"\x7F", 1, 0x7F},
        {"\xC1\xBF", 0, 0},  // overlong U+007F
        {"\xC2\x80", 2, 0x80},
        {"\xC3\xBC", 2, 0xFC},
        {"\xE0\x9F\xBF", 0, 0},  // overlong U+07FF
        {"\xE0\xA0\x80", 3, 0x800},
        {"\xE2\x82\xAC", 3, 0x20AC},
        {"\xED\x9F\xBF", 3, 0xD7FF},
        {"\xED\xA0\x80", 0, 0},  // a surrogate
        {"\xED\xBF\xBF", 0, 0},
        {"\xEE\x80\x80", 3, 0xE000},
        {"\xF0\x8F\xBF\xBF", 0, 0},  // overlong U+FFFF
        {"\xF0\x90\x80\x80", 4, 0x10000},
        {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
        {"\xF4\x90\x80\x80", 0, 0},  // beyond U+10FFFF
        {"\xF5\x80\x80\x80", 0, 0},
        {"\xFF", 0, 0},
        {"\x80", 0, 0},             // a continuation byte alone
        {"\xE2\x82", 0, 0},         // cut short at the end
        {"\xE2\x41\xAC", 0, 0},     // broken by ASCII
        {"\xC3\xBC\xBC", 2, 0xFC},  // the next byte is not its business
    };
    for (const Case& c : cases) {
        char32_t codePoint = 0xFFFFFFFF;
        EXPECT_EQ(Utf8SequenceAt(c.bytes, 0, &codePoint), c.length) << testing::PrintToString(c.bytes);
        if (c.length > 0) {
            EXPECT_EQ(codePoint, c.codePoint) << testing::PrintToString(c.bytes);
        }
    }
}

TEST(Utf8, SequenceAtLooksOnlyFromItsPosition) {
    const std::string text = "a\xC3\xBC\xE2\x82";
    EXPECT_EQ(Utf8SequenceAt(text, 0), 1u);
    EXPECT_EQ(Utf8SequenceAt(text, 1), 2u);
    EXPECT_EQ(Utf8SequenceAt(text, 2), 0u);
    EXPECT_EQ(Utf8SequenceAt(text, 3), 0u);  // the last sequence runs past the end
}
