/*
 * Checks the notation of a row's run options from both sides: text parsed into a TRunOptions, and
 * a TRunOptions composed back into text. One list of cells with their expected values feeds both
 * the parse test and the round-trip test, so a cell added there is checked in both directions.
 * Random and extreme cells then show that no input throws or changes its meaning on the way
 * through. The later tests take the options from a table, where the column is found by its
 * caption, and check how that column is kept, taken over or appended without touching other cells.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/RunOptions.h"
#include "core/ScheduleTable.h"

using namespace tarvimo;

namespace {

// Milliseconds, the unit of the time fields in TRunOptions. A day here is a plain 24 hours,
// 86,400,000 ms.
constexpr std::int64_t kS = 1000;
constexpr std::int64_t kMin = 60 * kS;
constexpr std::int64_t kH = 60 * kMin;
constexpr std::int64_t kDay = 24 * kH;

// Takes the values by position, in the order catch-up, its deadline, single, time limit, retries,
// interval. The numbers convert into each other silently, so a swapped pair still compiles and
// shows up only as a failed comparison. A 0 stands for a part the cell does not give: plain
// "Nachholen" is catchUp with a deadline of 0.
TRunOptions Options(bool catchUp, std::int64_t within, bool single, std::int64_t limit, int retries,
                    std::int64_t interval, std::vector<std::string> unknown = {}) {
    TRunOptions o;
    o.catchUp = catchUp;
    o.catchUpWithinMs = within;
    o.single = single;
    o.timeLimitMs = limit;
    o.retries = retries;
    o.retryIntervalMs = interval;
    o.unknown = std::move(unknown);
    return o;
}

// Text for failure messages. Each unknown item gets its own angle brackets, so blanks at its ends
// and a wrong split between two items can be seen.
std::string Describe(const TRunOptions& o) {
    std::string text = "catchUp=" + std::to_string(o.catchUp) +
                       " within=" + std::to_string(o.catchUpWithinMs) +
                       " single=" + std::to_string(o.single) + " limit=" + std::to_string(o.timeLimitMs) +
                       " retries=" + std::to_string(o.retries) +
                       " interval=" + std::to_string(o.retryIntervalMs) + " unknown=[";
    for (const std::string& item : o.unknown) text += "<" + item + ">";
    return text + "]";
}

// The cell is a C string and so ends at its first NUL; a cell with a NUL inside has to be a
// std::string, as in the garbage test.
struct ParseCase {
    const char* cell;
    TRunOptions parsed;
};

// The default value doubles as the expectation for cells that say nothing, and the parse test ties
// Empty() to being equal to it.
const TRunOptions kNone{};
const TRunOptions kSingle = Options(false, 0, true, 0, 0, 0);
const TRunOptions kCatchUp = Options(true, 0, false, 0, 0, 0);

// Umlauts are single bytes here, \xF6 for the small o umlaut and \xD6 for the capital one; the
// same word with the UTF-8 pair \xC3\xB6 is expected as unknown. The literals are split after the
// escape because a hex escape takes in every hex digit that follows, and the "c" of "chstens" is
// one. "Sp\xE4ter" needs no split, since "t" is no hex digit.
std::vector<ParseCase> ParseCases() {
    // Repeated kinds are compared by value, not by wording: 60 Minuten and 1 Stunde are both
    // 3,600,000 ms, so the second vanishes, while 30 Minuten followed by 1 Stunde keeps the second
    // as unknown. The limit of 99999999999 Minuten would be about 6 * 10^15 ms and still fit into
    // 64 bits, so its refusal pins a bound tighter than that type's.
    return {
        {"", kNone},
        {"   ", kNone},
        {" , ,", kNone},
        {"Einzeln", kSingle},
        {"einzeln", kSingle},
        {"EINZELN", kSingle},
        {"Nachholen", kCatchUp},
        {"Nachholen innerhalb 2 Tagen", Options(true, 2 * kDay, false, 0, 0, 0)},
        {"nachholen INNERHALB 1 tag", Options(true, kDay, false, 0, 0, 0)},
        {"Nachholen innerhalb 3 Tage", Options(true, 3 * kDay, false, 0, 0, 0)},
        {"Nachholen innerhalb 12 Stunden", Options(true, 12 * kH, false, 0, 0, 0)},
        {"H\xF6"
         "chstens 30 Minuten",
         Options(false, 0, false, 30 * kMin, 0, 0)},
        {"H\xD6"
         "CHSTENS 1 MINUTE",
         Options(false, 0, false, kMin, 0, 0)},
        {"h\xF6"
         "chstens 1 Minuten",
         Options(false, 0, false, kMin, 0, 0)},
        {"H\xF6"
         "chstens 2 Stunde",
         Options(false, 0, false, 2 * kH, 0, 0)},
        {"H\xF6"
         "chstens 1 Stunde",
         Options(false, 0, false, kH, 0, 0)},
        {"H\xF6"
         "chstens 90 Sekunden",
         Options(false, 0, false, 90 * kS, 0, 0)},
        {"H\xF6"
         "chstens 1 Sekunde",
         Options(false, 0, false, kS, 0, 0)},
        {"Hoechstens 5 Sekunden", Options(false, 0, false, 5 * kS, 0, 0)},
        {"Wiederholen 3 mal alle 5 Minuten", Options(false, 0, false, 0, 3, 5 * kMin)},
        {"wiederholen 1 MAL Alle 1 sekunde", Options(false, 0, false, 0, 1, kS)},
        {"Nachholen, Einzeln, H\xF6"
         "chstens 30 Minuten, Wiederholen 3 mal alle 5 Minuten",
         Options(true, 0, true, 30 * kMin, 3, 5 * kMin)},
        // odd separators and blanks
        {"Einzeln,Nachholen", Options(true, 0, true, 0, 0, 0)},
        {"  Einzeln ,   Nachholen  ", Options(true, 0, true, 0, 0, 0)},
        {",,Einzeln,, ,Nachholen,", Options(true, 0, true, 0, 0, 0)},
        {"H\xF6"
         "chstens   30    Minuten",
         Options(false, 0, false, 30 * kMin, 0, 0)},
        {"Einzeln; Nachholen", Options(false, 0, false, 0, 0, 0, {"Einzeln; Nachholen"})},
        // not understood: kept as written, trimmed
        {"Einzeln, Jeden Tag ,Sp\xE4ter", Options(false, 0, true, 0, 0, 0, {"Jeden Tag", "Sp\xE4ter"})},
        {"H\xF6"
         "chstens 2 Tage",
         Options(false, 0, false, 0, 0, 0,
                 {"H\xF6"
                  "chstens 2 Tage"})},
        {"H\xF6"
         "chstens 0 Minuten",
         Options(false, 0, false, 0, 0, 0,
                 {"H\xF6"
                  "chstens 0 Minuten"})},
        {"H\xF6"
         "chstens -5 Minuten",
         Options(false, 0, false, 0, 0, 0,
                 {"H\xF6"
                  "chstens -5 Minuten"})},
        {"H\xF6"
         "chstens 30",
         Options(false, 0, false, 0, 0, 0,
                 {"H\xF6"
                  "chstens 30"})},
        {"H\xF6"
         "chstens 30 Minuten lang",
         Options(false, 0, false, 0, 0, 0,
                 {"H\xF6"
                  "chstens 30 Minuten lang"})},
        {"H\xF6"
         "chstens 99999999999 Minuten",
         Options(false, 0, false, 0, 0, 0,
                 {"H\xF6"
                  "chstens 99999999999 Minuten"})},
        {"H\xF6"
         "chstens 30 Min",
         Options(false, 0, false, 0, 0, 0,
                 {"H\xF6"
                  "chstens 30 Min"})},
        {"H\xC3\xB6"
         "chstens 30 Minuten",
         Options(false, 0, false, 0, 0, 0,
                 {"H\xC3\xB6"
                  "chstens 30 Minuten"})},
        {"Nachholen innerhalb", Options(false, 0, false, 0, 0, 0, {"Nachholen innerhalb"})},
        {"Nachholen bald", Options(false, 0, false, 0, 0, 0, {"Nachholen bald"})},
        {"Einzeln bitte", Options(false, 0, false, 0, 0, 0, {"Einzeln bitte"})},
        {"Wiederholen 3 mal", Options(false, 0, false, 0, 0, 0, {"Wiederholen 3 mal"})},
        {"Wiederholen drei mal alle 5 Minuten",
         Options(false, 0, false, 0, 0, 0, {"Wiederholen drei mal alle 5 Minuten"})},
        {"Wiederholen 0 mal alle 5 Minuten",
         Options(false, 0, false, 0, 0, 0, {"Wiederholen 0 mal alle 5 Minuten"})},
        {"Wiederholen 3 mal alle 2 Tage",
         Options(false, 0, false, 0, 0, 0, {"Wiederholen 3 mal alle 2 Tage"})},
        // a kind given twice: the first counts, a second that says something else is kept
        {"Einzeln, einzeln", kSingle},
        {"H\xF6"
         "chstens 60 Minuten, H\xF6"
         "chstens 1 Stunde",
         Options(false, 0, false, kH, 0, 0)},
        {"H\xF6"
         "chstens 30 Minuten, H\xF6"
         "chstens 1 Stunde",
         Options(false, 0, false, 30 * kMin, 0, 0,
                 {"H\xF6"
                  "chstens 1 Stunde"})},
        {"Nachholen, Nachholen innerhalb 2 Tagen",
         Options(true, 0, false, 0, 0, 0, {"Nachholen innerhalb 2 Tagen"})},
        {"Wiederholen 3 mal alle 5 Minuten, Wiederholen 2 mal alle 5 Minuten",
         Options(false, 0, false, 0, 3, 5 * kMin, {"Wiederholen 2 mal alle 5 Minuten"})},
    };
}

}  // namespace

TEST(RunOptions, ParsesTheNotation) {
    for (const ParseCase& c : ParseCases()) {
        const TRunOptions parsed = ParseRunOptions(c.cell);
        EXPECT_EQ(parsed, c.parsed) << "\"" << c.cell << "\" gave " << Describe(parsed);
        // An item that was not understood still counts as content: "Nachholen bald" sets no
        // option, yet Empty() must be false.
        EXPECT_EQ(parsed.Empty(), c.parsed == kNone) << c.cell;
    }
}

// The known items have to come before the unknown ones, or reading the text back could change its
// meaning. With a limit of 30 minutes and "1 Stunde" kept as an unknown second limit, writing the
// unknown one first would make one hour the limit, because the first of a kind counts.
TEST(RunOptions, ComposesKnownItemsInOrderThenTheUnknownOnes) {
    struct Case {
        TRunOptions options;
        const char* text;
    };
    // Only the first element names Case: the list's element type is deduced from it, and the bare
    // braces after it convert to that type. 36 hours stay hours because they are no whole number
    // of days.
    for (const Case& c : {
             Case{kNone, ""},
             {kSingle, "Einzeln"},
             {Options(true, 2 * kDay, true, 30 * kMin, 3, 5 * kMin),
              "Nachholen innerhalb 2 Tagen, Einzeln, H\xF6"
              "chstens 30 Minuten, Wiederholen 3 mal alle 5 Minuten"},
             {Options(true, kDay, false, 0, 0, 0), "Nachholen innerhalb 1 Tag"},
             {Options(true, 36 * kH, false, 0, 0, 0), "Nachholen innerhalb 36 Stunden"},
             {Options(false, 0, false, 2 * kH, 1, kMin),
              "H\xF6"
              "chstens 2 Stunden, Wiederholen 1 mal alle 1 Minute"},
             {Options(false, 0, true, 90 * kS, 0, 0, {"Jeden Tag", "Sp\xE4ter"}),
              "Einzeln, H\xF6"
              "chstens 90 Sekunden, Jeden Tag, Sp\xE4ter"},
             // a retry interval made by hand below a second is written as one
             {Options(false, 0, false, 0, 2, 0), "Wiederholen 2 mal alle 1 Sekunde"},
         }) {
        EXPECT_EQ(ComposeRunOptions(c.options), c.text) << Describe(c.options);
    }
}

// The text is compared only after one pass, since the cell itself may be spelled differently:
// "Hoechstens 5 Sekunden" is written back with the umlaut. From then on, parsing and composing
// again must give the same text.
TEST(RunOptions, EveryParseSurvivesComposeAndTheWrittenFormStaysAsItIs) {
    for (const ParseCase& c : ParseCases()) {
        const std::string text = ComposeRunOptions(c.parsed);
        EXPECT_EQ(ParseRunOptions(text), c.parsed) << c.cell << " -> " << text;
        EXPECT_EQ(ComposeRunOptions(ParseRunOptions(text)), text) << c.cell;
    }
}

TEST(RunOptions, GarbageNeverThrowsAndStillRoundTrips) {
    // The fixed seed and the plain remainders, in place of a library distribution, give the same
    // cells on every run, so a failure can be repeated.
    std::mt19937 random(20270103);
    // Characters are drawn singly from the letters of the notation, digits, signs and some bytes
    // outside printable ASCII. Blanks and commas occur several times, which makes splits and empty
    // items more frequent.
    const std::string alphabet = std::string(
                                     "Einzeln Nachholen innerhalb H\xF6"
                                     "chstens Wiederholen mal alle ") +
                                 "Sekunden Minute Stunden Tagen 0123456789 ,,,  -+\xE4\xFF\x01\x7F";
    std::vector<std::string> cells;
    for (int i = 0; i < 2000; ++i) {
        std::string cell;
        const int length = static_cast<int>(random() % 60);
        for (int k = 0; k < length; ++k) cell += alphabet[random() % alphabet.size()];
        cells.push_back(cell);
    }
    // Holds each byte value once, NUL included. Its one comma also cuts the cell into two items.
    std::string every(256, '\0');
    for (int b = 0; b < 256; ++b) every[static_cast<std::size_t>(b)] = static_cast<char>(b);
    cells.push_back(every);
    cells.push_back(std::string(100000, ','));
    cells.push_back("Einzeln" + std::string(100000, ' '));
    for (const std::string& cell : cells) {
        TRunOptions parsed;
        ASSERT_NO_THROW(parsed = ParseRunOptions(cell));
        // Values are compared, not texts, because composing drops surplus blanks and commas: the
        // cell of 100,000 commas has no items and comes back as an empty text.
        EXPECT_EQ(ParseRunOptions(ComposeRunOptions(parsed)), parsed) << cell;
    }
}

// The flag decides whether days may be used: 24 hours read "24 Stunden" without it and "1 Tag"
// with it. That matches the parser, which takes days for "Nachholen innerhalb" but not for
// "Höchstens". 90 minutes are no multiple of an hour and stay minutes. Zero is divisible by every
// unit, yet is expected in seconds.
TEST(RunOptions, DurationTextTakesTheLargestUnitThatDividesIt) {
    struct Case {
        std::int64_t ms;
        bool days;
        const char* text;
    };
    for (const Case& c : {
             Case{30 * kMin, false, "30 Minuten"},
             {kMin, false, "1 Minute"},
             {kH, false, "1 Stunde"},
             {90 * kMin, false, "90 Minuten"},
             {90 * kS, false, "90 Sekunden"},
             {kS, false, "1 Sekunde"},
             {kDay, false, "24 Stunden"},
             {kDay, true, "1 Tag"},
             {2 * kDay, true, "2 Tagen"},
             {1500, false, "2 Sekunden"},  // never shorter than meant
             {0, false, "0 Sekunden"},
         }) {
        EXPECT_EQ(RunOptionDurationText(c.ms, c.days), c.text) << c.ms;
    }
}

// The option goes in with the cell's single-byte umlaut and must come out converted; the row
// number is printed as given.
TEST(RunOptions, UnknownMessageIsUtf8) {
    EXPECT_EQ(UnknownRunOptionMessage("Sp\xE4ter", 3),
              "Unbekannte Option \u00BBSp\u00E4ter\u00AB in Zeile 3");
}

namespace {

// Row 0 the captions (column 0 blank, then the five, then `extra`), then the rows given.
TScheduleTable Table(const std::vector<std::string>& extraCaptions,
                     const std::vector<std::vector<std::string>>& rows) {
    TScheduleTable table(kScheduleColumnCount + static_cast<int>(extraCaptions.size()),
                         1 + static_cast<int>(rows.size()));
    table.WriteCaptions();
    for (std::size_t i = 0; i < extraCaptions.size(); ++i)
        table.SetCell(kScheduleColumnCount + static_cast<int>(i), 0, extraCaptions[i]);
    // List row r goes to table row r + 1, below the captions. A list row may be shorter than the
    // table; its remaining cells are then left as the table was created.
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            table.SetCell(static_cast<int>(c), static_cast<int>(r) + 1, rows[r][c]);
    return table;
}

}  // namespace

// Both tables hold "Einzeln" in column 7 and differ only in the caption above it, so the caption
// alone makes it an option. Row 99 lies beyond the table and reads as no options.
TEST(RunOptions, RowsAreReadThroughTheCaptionedColumnOnly) {
    const std::vector<std::vector<std::string>> rows = {{"", "a", "/bin/true", "", "", "", "", "Einzeln"},
                                                        {"", "b", "/bin/true", "", "", "", "", ""}};
    const TScheduleTable without = Table({"", ""}, rows);
    const TScheduleTable with = Table({"", "Optionen"}, rows);
    const TScheduleTable::TCellReader withoutCells = without.ReadCells();
    const TScheduleTable::TCellReader withCells = with.ReadCells();
    EXPECT_TRUE(ReadRowRunOptions(withoutCells, ResolveColumns(without), 1).Empty());
    EXPECT_EQ(ReadRowRunOptions(withCells, ResolveColumns(with), 1), kSingle);
    EXPECT_TRUE(ReadRowRunOptions(withCells, ResolveColumns(with), 2).Empty());
    EXPECT_TRUE(ReadRowRunOptions(withCells, ResolveColumns(with), 99).Empty());
}

TEST(RunOptions, EnsureOptionsColumnKeepsFindsOrAppends) {
    struct Case {
        const char* what;
        TScheduleTable table;
        int column;
        int colCount;
    };
    std::vector<Case> cases;
    cases.push_back({"an existing column is kept",
                     Table({"Notiz", "Optionen"}, {{"", "a", "", "", "", "", "x", ""}}), 7, 8});
    // Column 6 has no caption but an "x" in its row, so the search must go on to column 7.
    cases.push_back({"the first column empty all through after Parameter",
                     Table({"", "", ""}, {{"", "a", "", "", "", "", "x", "", ""}}), 7, 9});
    cases.push_back({"a blank cell is no empty column", Table({""}, {{"", "a", "", "", "", "", " "}}), 7, 8});
    cases.push_back({"a caption is no empty column", Table({"Notiz"}, {{"", "a"}}), 7, 8});
    cases.push_back({"appended to the five", Table({}, {{"", "a", "/bin/true"}}), 6, 7});
    // columns moved by the user: found after "Parameter" wherever it stands
    TScheduleTable moved = Table({""}, {{"", "a", "/bin/true", "", "", "", ""}});
    // Parameter goes to position 2, then the empty column from the end to position 3, directly
    // behind it. The column is taken where it stands and the table keeps its 7 columns.
    moved.MoveColumn(scParameters, 2);
    moved.MoveColumn(kScheduleColumnCount, 3);
    cases.push_back({"after a moved Parameter column", std::move(moved), 3, 7});
    TScheduleTable before = Table({""}, {{"", "a", "/bin/true", "", "", "", ""}});
    // The empty column now stands at 1 and pushes Parameter to 6, the last position, so a new
    // column has to be appended at 7.
    before.MoveColumn(kScheduleColumnCount, 1);
    cases.push_back({"an empty column before Parameter is not taken", std::move(before), 7, 8});
    // a table narrower than the fixed positions: never inside them
    cases.push_back({"narrow table", TScheduleTable(3, 2), 6, 7});
    for (Case& c : cases) {
        // The copy must be made before the call, which changes the table in place.
        const TScheduleTable before = c.table;
        EXPECT_EQ(EnsureOptionsColumn(c.table), c.column) << c.what;
        EXPECT_EQ(c.table.ColCount(), c.colCount) << c.what;
        EXPECT_EQ(c.table.GetCell(c.column, 0), kCaptionOptions) << c.what;
        EXPECT_EQ(ResolveColumns(c.table).options, c.column) << c.what;
        for (int row = 0; row < before.RowCount(); ++row) {
            for (int col = 0; col < before.ColCount(); ++col) {
                // The caption cell of the options column is the one cell allowed to change. An
                // appended column lies outside the old width, so nothing is skipped for it.
                if (row == 0 && col == c.column) continue;
                EXPECT_EQ(c.table.GetCell(col, row), before.GetCell(col, row))
                    << c.what << " " << col << "," << row;
            }
        }
        // The second call must find the caption the first one wrote; otherwise each call could add
        // another column.
        EXPECT_EQ(EnsureOptionsColumn(c.table), c.column) << c.what << ": a second call changes nothing";
        EXPECT_EQ(c.table.ColCount(), c.colCount) << c.what;
    }
}
