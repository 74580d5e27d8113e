// tarvimo-cli tick: the real tick at a fixed instant, on the tick's own scenarios.
// 13.12.2004 was a Monday.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/cli/CliProcess.h"

using namespace tarvimo::test;

namespace {

// One scenario for tick: a schedule table, the instant the tick believes it is, and what must come
// out. The rows go through ScheduleBytes into a temporary file, the test below runs tick on it
// with and without --write, and both runs must print expectedOut.
struct TickCase {
    const char* name;
    // Cells in file order: marker, description, program, next run, cycle, parameters. The first
    // entry is row 1 in messages, since the header line stands above it in the file.
    std::vector<std::vector<std::string>> rows;
    // Handed to --at as it stands. A fraction such as ".500" is accepted but does not show in
    // panel0.
    std::string at;
    std::string launchResult;  // empty: the default
    // The whole of stdout in UTF-8, compared byte for byte, whereas the cells in rows are
    // Windows-1252: an \xFC in the table is printed as \xC3\xBC.
    std::string expectedOut;
    int checkedRow;              // the row whose cells --write must leave as below (0: none)
    std::string expectedMarker;  // Windows-1252
    std::string expectedNextRun;
};

// Cells are passed on raw, blanks included, because several cases are about what gets trimmed and
// what does not. The description is the same for every row, so the test can check that --write
// left it alone.
std::vector<std::string> Row(std::string marker, std::string program, std::string nextRun, std::string cycle,
                             std::string parameters = "") {
    return {marker, "Aufgabe", program, nextRun, cycle, parameters};
}

// For rows whose weekday should play no part in the outcome. The cases about the weekday rule
// spell their day out instead, or leave it off.
std::string Cycle(const char* head) {
    return std::string(head) + kAllDays;
}

// A run is due from its next-run time until one minute later: 08:00 launches at 08:00:00, but at
// 08:01:00 it is a miss. Either way the next run moves by whole cycles until it lies in the
// future. A daily 11.12. 08:30 seen on 13.12. at 09:00 passes three runs (11., 12., 13.) and lands
// on 14.12. A time alone counts from 30.12.1899, so 13:05 passes 38334 daily runs up to
// 12.12.2004. The weekday tested is the clock's: 23:59:30 on Monday, reached at 00:00:10, launches
// only if Tuesday is named.
const TickCase kCases[] = {
    {"DueOnAllowedDay",
     {Row("", "/bin/prog", "13.12.2004 08:00", "2 Stunden Montag", "  -v  --x ")},
     "13.12.2004 08:00:00.500",
     "",
     "panel0\t13.12.2004 08.00.00\npanel1\t\nlaunch\t1\t/bin/prog\t-v  --x\n",
     1,
     "",
     "13.12.2004 10:00"},
    {"DueOnDayNotNamed",
     {Row("", "/bin/prog", "14.12.2004 08:00", "2 Stunden Montag")},
     "14.12.2004 08:00:00.500",
     "",
     "panel0\t14.12.2004 08.00.00\npanel1\t\n",
     1,
     "",
     "14.12.2004 10:00"},
    {"EqualToNowIsDue",
     {Row("", "/bin/prog", "13.12.2004 08:00", "2 Stunden Montag")},
     "13.12.2004 08:00:00",
     "",
     "panel0\t13.12.2004 08.00.00\npanel1\t\nlaunch\t1\t/bin/prog\t\n",
     1,
     "",
     "13.12.2004 10:00"},
    {"OneMinuteOldIsStale",
     {Row("", "/bin/prog", "13.12.2004 08:00", "2 Stunden Montag")},
     "13.12.2004 08:01:00",
     "",
     "panel0\t13.12.2004 08.01.00\npanel1\t\n"
     "miss\t1\t/bin/prog\t1 Lauf verpasst, 13.12.2004 08:00:00: Tarvimo lief nicht\n",
     1,
     "",
     "13.12.2004 10:00"},
    {"MidnightClockShowsDateAlone",
     {},
     "15.12.2004 00:00:00",
     "",
     "panel0\t15.12.2004\npanel1\t\n",
     0,
     "",
     ""},
    {"LastMessageWins",
     {Row("", "/bin/a", "20.12.2004 08:00", Cycle("1 Tag").c_str()),
      Row("", "/bin/b", "32.01.2005 10:00", Cycle("1 Tag").c_str()),
      Row("", "/bin/c", "20.12.2004 08:00", Cycle("1 Tag").c_str()),
      Row("", "/bin/d", "20.12.2004 08:00", "zwei Stunden Montag"),
      Row("", "/bin/e", "20.12.2004 08:00", "   ")},
     "13.12.2004 09:00:00",
     "",
     "panel0\t13.12.2004 09.00.00\npanel1\tKeine Zykluseingabe in Zeile 5\n",
     2,
     "",
     "32.01.2005 10:00"},
    {"InvalidDateIsReportedUntrimmed",
     {Row("", "/bin/a", " 31.02.2005 10:00", Cycle("1 Tag").c_str())},
     "13.12.2004 09:00:00",
     "",
     "panel0\t13.12.2004 09.00.00\npanel1\t 31.02.2005 10:00Ung\xC3\xBCltiges Datum in Zeile 1\n",
     1,
     "",
     " 31.02.2005 10:00"},
    {"StaleRunsAreNotMadeUp",
     {Row("", "/bin/prog", "11.12.2004 08:30", Cycle("1 Tag").c_str())},
     "13.12.2004 09:00:00",
     "",
     "panel0\t13.12.2004 09.00.00\npanel1\t\n"
     "miss\t1\t/bin/prog\t3 L\xC3\xA4ufe verpasst, 11.12.2004 08:30:00 bis 13.12.2004 08:30:00: Tarvimo lief "
     "nicht\n",
     1,
     "",
     "14.12.2004 08:30"},
    {"NoWeekdayNeverLaunches",
     {Row("", "/bin/prog", "13.12.2004 09:00", "45 Minuten")},
     "13.12.2004 09:00:00.100",
     "",
     "panel0\t13.12.2004 09.00.00\npanel1\t\n",
     1,
     "",
     "13.12.2004 09:45"},
    {"FailedLaunchStillMovesOn",
     {Row("", "/bin/prog", "13.12.2004 09:00", Cycle("1 Stunde").c_str())},
     "13.12.2004 09:00:30",
     "fail",
     "panel0\t13.12.2004 09.00.30\npanel1\tKonnte Programm in Zeile 1 nicht "
     "starten\nlaunch\t1\t/bin/prog\t\n",
     1,
     "",
     "13.12.2004 10:00"},
    {"OtherMarkerIsActive",
     {Row(" #", "/bin/prog", "13.12.2004 09:00", Cycle("1 Stunde").c_str())},
     "13.12.2004 09:00:01",
     "ok",
     "panel0\t13.12.2004 09.00.01\npanel1\t\nlaunch\t1\t/bin/prog\t\n",
     1,
     "",
     "13.12.2004 10:00"},
    {"SwitchedOffRowIsUntouched",
     {Row("#", "/bin/prog", "13.12.2004 09:00", Cycle("1 Stunde").c_str())},
     "13.12.2004 09:00:01",
     "",
     "panel0\t13.12.2004 09.00.01\npanel1\t\n",
     1,
     "#",
     "13.12.2004 09:00"},
    {"AfterMidnightTheClocksWeekdayCounts",
     {Row("", "/bin/prog", "13.12.2004 23:59:30", "1 Tag Montag")},
     "14.12.2004 00:00:10",
     "",
     "panel0\t14.12.2004 00.00.10\npanel1\t\n"
     "miss\t1\t/bin/prog\t1 Lauf verpasst, 13.12.2004 23:59:30: Tarvimo lief nicht\n",
     1,
     "",
     "14.12.2004 23:59"},
    {"AfterMidnightTheDayNamedLaunches",
     {Row("", "/bin/prog", "13.12.2004 23:59:30", "1 Tag Dienstag")},
     "14.12.2004 00:00:10",
     "",
     "panel0\t14.12.2004 00.00.10\npanel1\t\nlaunch\t1\t/bin/prog\t\n",
     1,
     "",
     "14.12.2004 23:59"},
    {"ProgramUntrimmedAndConverted",
     {Row("", " /opt/B\xFCro/\x80uro ", "13.12.2004 09:00", Cycle("1 Tag").c_str(), " \xE4 b ")},
     "13.12.2004 09:00:00",
     "",
     "panel0\t13.12.2004 09.00.00\npanel1\t\nlaunch\t1\t /opt/B\xC3\xBCro/\xE2\x82\xACuro \t\xC3\xA4 b\n",
     1,
     "",
     "14.12.2004 09:00"},
    {"TimeAloneRollsForwardFrom1899",
     {Row("", "/bin/prog", "13:05", Cycle("1 Tag").c_str())},
     "13.12.2004 12:00:00",
     "",
     "panel0\t13.12.2004 12.00.00\npanel1\t\n"
     "miss\t1\t/bin/prog\t38334 L\xC3\xA4ufe verpasst, 30.12.1899 13:05:00 bis 12.12.2004 13:05:00: Tarvimo "
     "lief nicht\n",
     1,
     "",
     "13.12.2004 13:05"},
    {"SecondsAreDropped",
     {Row("", "/bin/prog", "01.02.2005 09:00:30", Cycle("1 Tag").c_str())},
     "13.12.2004 12:00:00",
     "",
     "panel0\t13.12.2004 12.00.00\npanel1\t\n",
     1,
     "",
     "01.02.2005 09:00"},
};

std::vector<std::string> Cells(const std::string& bytes, int row) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", start);
        lines.push_back(bytes.substr(start, end - start));
        // Steps over the two bytes of the CRLF.
        start = end + 2;
    }
    std::vector<std::string> cells;
    // A row the file does not have gives no cells, which the caller's size check turns into a test
    // failure.
    if (row >= static_cast<int>(lines.size())) return cells;
    std::size_t from = 0;
    const std::string& line = lines[row];
    for (std::size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1) {
        cells.push_back(line.substr(from, tab - from));
    }
    // What follows the last tab is a cell too, even when empty: five tabs make six cells, so a row
    // without parameters still counts six.
    cells.push_back(line.substr(from));
    return cells;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TickCase. A failure then shows the case's name instead of a dump of the struct's bytes.
void PrintTo(const TickCase& c, std::ostream* os) {
    *os << c.name;
}

class TickScenario : public ::testing::TestWithParam<TickCase> {};

// The dry run comes first because both runs must start from the same table. Once --write has moved
// the next run, another tick at the same instant would print something else.
TEST_P(TickScenario, PrintsPanelsAndLaunchesAndWritesTheTable) {
    const TickCase& c = GetParam();
    TTempDir dir;
    const std::string file = dir / "Tarvimo.cfg";
    const std::string original = ScheduleBytes(c.rows);
    WriteBytes(file, original);

    std::vector<std::string> args{"tick", "--file", file, "--at", c.at};
    // Passed only when the case asks for it. With "fail", the launch line is still printed and the
    // next run still moves on; only panel1 gains a message.
    if (!c.launchResult.empty()) args.insert(args.end(), {"--launch-result", c.launchResult});
    const TCliResult dry = RunCli(args);
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(dry.out, c.expectedOut);
    EXPECT_EQ(dry.err, "");
    EXPECT_EQ(ReadBytes(file), original) << "without --write the file stays as it was";

    args.push_back("--write");
    const TCliResult written = RunCli(args);
    EXPECT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(written.out, c.expectedOut);
    // Row 0 would be the header, so 0 can stand for "nothing to check", as in the case with an
    // empty table.
    if (c.checkedRow > 0) {
        const auto cells = Cells(*ReadBytes(file), c.checkedRow);
        // Has to be an ASSERT: the lines below index the cells and must not run on a shorter list.
        ASSERT_EQ(cells.size(), 6u);
        EXPECT_EQ(cells[0], c.expectedMarker);
        EXPECT_EQ(cells[3], c.expectedNextRun);
        EXPECT_EQ(cells[1], "Aufgabe");
    }
}

// The case name becomes part of the test name, so it has to be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Cli, TickScenario, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// At this instant no row is due: the first lies a week ahead, the second is empty and the third is
// switched off. Any difference in the file would therefore come from the save itself.
TEST(CliTick, WriteKeepsTheFilesOtherBytes) {
    TTempDir dir;
    const std::string file = dir / "Tarvimo.cfg";
    // Seven fields on one line, an umlaut description, an empty line: all kept by the save.
    const std::string original =
        ScheduleBytes({{"", "B\xFCro", "/bin/prog", "20.12.2004 08:00", "1 Tag Montag", "", "x"},
                       {},
                       {"#", "aus", "/bin/prog", "1.2.2005", "1 Tag Montag"}});
    WriteBytes(file, original);
    const TCliResult result = RunCli({"tick", "--at", "13.12.2004 09:00:00", "--write", "--file", file});
    ASSERT_EQ(result.status, 0) << result.err;
    // Spelled out in full to pin the layout: the seventh field gives every line six tabs, the
    // header and the empty row included, and "1.2.2005" stays as it was typed.
    const std::string expected =
        "\tBeschreibung\tProgramm\tAusf\xFChrung\tZyklus\tParameter\t\r\n"
        "\tB\xFCro\t/bin/prog\t20.12.2004 08:00\t1 Tag Montag\t\tx\r\n"
        "\t\t\t\t\t\t\r\n"
        "#\taus\t/bin/prog\t1.2.2005\t1 Tag Montag\t\t\r\n";
    EXPECT_EQ(ReadBytes(file), expected);
}

// The window wrote the journal's newest lines: the runs a first tick of the command line
// passes over are its to tell, and the miss says the tick took over from it, and when the
// window was last heard of; nothing is written to the journal.
TEST(CliTick, AMissAfterTheWindowSaysItTookOverFromIt) {
    TTempDir dir;
    const std::string file = dir / "Tarvimo.cfg";
    // Hourly from 08:00 and seen at 10:30, so the runs at 08:00, 09:00 and 10:00 are the three
    // passed over.
    WriteBytes(file, ScheduleBytes({Row("", "/bin/prog", "13.12.2004 08:00", Cycle("1 Stunde").c_str())}));
    // One line from an hour before the first missed run. Its 07:00:00 is the time the miss must
    // quote.
    const std::string journal =
        "start\t2004-12-13 07:00:00.100\t2004-12-13 07:00:00.000\t2004-12-13 07:00:00.100\ttick\tprogram\t1\t"
        "4242\t\t\tAufgabe\t/bin/prog\t\t\t\n";
    // The journal lies beside the schedule under the same name plus ".journal", and must be there
    // before the tick runs.
    WriteBytes(file + ".journal", journal);
    const TCliResult result = RunCli({"tick", "--at", "13.12.2004 10:30:00", "--file", file});
    ASSERT_EQ(result.status, 0) << result.err;
    // The literal is split after \xBC because a hex escape takes in every hex digit that follows,
    // and the "be" of the next letters would count as such.
    EXPECT_EQ(result.out,
              "panel0\t13.12.2004 10.30.00\npanel1\t\n"
              "miss\t1\t/bin/prog\t3 L\xC3\xA4ufe verpasst, 13.12.2004 08:00:00 bis 13.12.2004 10:00:00: "
              "\xC3\xBC"
              "bernommen vom Fenster (zuletzt 13.12.2004 07:00:00)\n");
    EXPECT_EQ(ReadBytes(file + ".journal"), journal);
}

// 25.10.2026 in Europe/Berlin (TZ of every test): 02:00 to 03:00 is shown twice. A tick at
// 02:30 launches and moves the next run a whole cycle on; a tick when 02:30 shows again
// finds it in the future, for every cycle unit, and launches nothing.
TEST(CliTick, TheRepeatedAutumnHourLaunchesNothingTwice) {
    // Sunday is named each time because 25.10.2026 is one; otherwise the weekday alone could keep
    // the second tick from launching.
    for (const char* cycle :
         {"15 Minuten Sonntag", "1 Stunde Sonntag", "1 Tag Sonntag", "1 Woche Sonntag", "1 Monat Sonntag"}) {
        // A new file for each cycle, so that each starts again from 02:30.
        TTempDir dir;
        const std::string file = dir / "Tarvimo.cfg";
        WriteBytes(file, ScheduleBytes({Row("", "/bin/prog", "25.10.2026 02:30", cycle)}));
        // --write matters here: the moved next run reaches the second tick only through the file.
        // For 15 minutes that is 02:45, the nearest of the five.
        const TCliResult first = RunCli({"tick", "--at", "25.10.2026 02:30:00", "--write", "--file", file});
        ASSERT_EQ(first.status, 0) << first.err;
        // Without this launch, the check for no second one would prove nothing.
        EXPECT_NE(first.out.find("launch\t1\t/bin/prog"), std::string::npos) << cycle << ": " << first.out;
        // The first and last second of the minute in which a next run still standing at 02:30
        // would launch again.
        for (const char* again : {"25.10.2026 02:30:00", "25.10.2026 02:30:59"}) {
            const TCliResult second = RunCli({"tick", "--at", again, "--write", "--file", file});
            ASSERT_EQ(second.status, 0) << second.err;
            EXPECT_EQ(second.out.find("launch"), std::string::npos)
                << cycle << " at " << again << ": " << second.out;
        }
    }
}

}  // namespace
