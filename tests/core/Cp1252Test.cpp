/*
 * Checks the conversion between Windows-1252 bytes and UTF-8 in both directions, including how
 * text that does not fit is replaced and reported through the lossless flag.
 */
#include <gtest/gtest.h>

#include "core/Cp1252.h"

using namespace tarvimo;

TEST(Cp1252, AllBytesRoundTrip) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    // Starts as the opposite of the expected result, so the call has to set it.
    bool lossless = false;
    EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all), &lossless), all);
    EXPECT_TRUE(lossless);
}

TEST(Cp1252, KnownCodePoints) {
    struct Case {
        unsigned char byte;
        char32_t cp;
    };
    for (Case c : {Case{0xFC, 0xFC},
                   {0x80, 0x20AC},
                   {0x9F, 0x178},
                   {0x81, 0x81},
                   {0x8D, 0x8D},
                   {0x8F, 0x8F},
                   {0x90, 0x90},
                   {0x9D, 0x9D},
                   {0x96, 0x2013},
                   {0x41, 0x41}}) {
        EXPECT_EQ(Cp1252ToCodePoint(c.byte), c.cp) << int(c.byte);
        EXPECT_EQ(CodePointToCp1252(c.cp), c.byte) << int(c.byte);
    }
    EXPECT_EQ(Cp1252ToUtf8("Ausf\xFChrung"), "Ausf\xC3\xBChrung");
    EXPECT_EQ(Cp1252ToUtf8("\x80"), "\xE2\x82\xAC");
}

TEST(Cp1252, UnmappableAndInvalidUtf8BecomeQuestionMarks) {
    bool lossless = true;
    // The literal is split because a hex escape takes in every hex digit that follows: "\x92b"
    // would be read as one character.
    EXPECT_EQ(Utf8ToCp1252("a\xE2\x86\x92"
                           "b",
                           &lossless),
              "a?b");  // U+2192 arrow
    EXPECT_FALSE(lossless);
    EXPECT_EQ(Utf8ToCp1252("\xC3", &lossless), "?");
    // Each of the two rejected bytes gets its own question mark.
    EXPECT_EQ(Utf8ToCp1252("\xC0\x80"), "??") << "overlong encodings are rejected";
}
