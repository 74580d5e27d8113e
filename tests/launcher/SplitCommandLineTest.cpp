#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/DesktopLauncher.h"

using namespace tarvimo;

namespace {

struct SplitCase {
    const char* name;
    const char* text;
    std::vector<std::string> words;
};

// Names the case in test listings; the text itself holds quotes and backslashes.
void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.name;
}

class SplitCommandLineTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandLineTest, Words) {
    EXPECT_EQ(SplitCommandLine(GetParam().text), GetParam().words) << "text: [" << GetParam().text << "]";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitCommandLineTest,
    testing::Values(SplitCase{"Empty", "", {}}, SplitCase{"BlanksOnly", " \t  ", {}},
                    SplitCase{"PlainWords", "-v --id=7", {"-v", "--id=7"}},
                    SplitCase{"OuterAndInnerBlanks", "  eins \t zwei  ", {"eins", "zwei"}},
                    SplitCase{"QuotesGroup", "\"zwei Worte\" 'ein Wort'", {"zwei Worte", "ein Wort"}},
                    // Quotes group inside a word and the other kind of quote is kept inside a group.
                    SplitCase{"QuotesInsideWords",
                              "--titel=\"Bericht 2004\" 'sagt \"ja\"' \"it's\"",
                              {"--titel=Bericht 2004", "sagt \"ja\"", "it's"}},
                    SplitCase{"QuotesJoinWordParts", "a\"b c\"d", {"ab cd"}},
                    // Empty quotes are an empty word, also in the middle of the text.
                    SplitCase{"EmptyQuotesAlone", "\"\"", {""}},
                    SplitCase{"EmptyQuotesBetween", "a '' b", {"a", "", "b"}},
                    SplitCase{"EmptyQuotesAfterText", "a\"\"", {"a"}},
                    // Backslash: escapes a quote or a backslash, otherwise kept, so Windows paths survive.
                    SplitCase{"WindowsPathsKeepBackslashes",
                              "D:\\Daten\\x C:\\Programme\\",
                              {"D:\\Daten\\x", "C:\\Programme\\"}},
                    SplitCase{"EscapedQuotes", "\\\"wort\\\" \\'", {"\"wort\"", "'"}},
                    SplitCase{"EscapedBackslash", "a\\\\b", {"a\\b"}},
                    SplitCase{"EscapedQuotesInsideGroup", "\"sagt \\\"ja\\\"\"", {"sagt \"ja\""}},
                    SplitCase{"EscapedQuoteInSingleQuotes", "'it\\'s'", {"it's"}},
                    SplitCase{"TrailingBackslash", "ende\\", {"ende\\"}},
                    // A quote left open runs to the end.
                    SplitCase{"OpenQuoteRunsToEnd", "\"offen bis zum Ende  ", {"offen bis zum Ende  "}},
                    // Nothing is expanded.
                    SplitCase{"NoExpansion",
                              "$HOME ~ *.txt `id` $(id) ; | > x",
                              {"$HOME", "~", "*.txt", "`id`", "$(id)", ";", "|", ">", "x"}},
                    // Windows-1252 bytes pass through untouched.
                    SplitCase{"Cp1252BytesPassThrough",
                              "B\xFCro \"f\xFCr M\xFCller\"",
                              {"B\xFCro", "f\xFCr M\xFCller"}}));

}  // namespace

// Words joined into a parameter text split back into the same words, whatever they hold.
TEST(JoinCommandLine, SplitsBackIntoTheSameWords) {
    const std::vector<std::vector<std::string>> cases = {
        {"--new-window"},
        {"-a", "zwei Worte", ""},
        {"sagt \"ja\"", "it's", "C:\\Programme\\", "\\\"", "ende\\"},
        {"", "", "x"},
        {"$HOME", "*.txt", "a\tb", "B\xFCro"},
    };
    for (const auto& words : cases) EXPECT_EQ(SplitCommandLine(JoinCommandLine(words)), words);
    EXPECT_EQ(JoinCommandLine({"-a", "b c"}), "-a \"b c\"");
}
