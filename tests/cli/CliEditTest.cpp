// tarvimo-cli add, set, enable, disable, remove and list through the built executable:
// cells found by caption, texts checked before anything is written, saves only over the
// version read.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "cli/CliError.h"
#include "cli/ScheduleEdit.h"
#include "core/ScheduleTable.h"
#include "tests/cli/CliProcess.h"

using namespace tarvimo::test;

namespace {

// Runs the command on small schedule files written byte by byte into a temporary folder, then
// compares exit status, stdout, stderr and the bytes left in the file. Arguments and output are
// UTF-8 while the file is Windows-1252, so one text appears here in two spellings: "neu ä" on the
// command line, "neu \xE4" in the file. Status 0 is success, 1 means check found problems, 2 means
// the command refused, and after a refusal the file must still hold its earlier bytes. The racing
// tests start many processes before waiting for the first; one calls the edit function in this
// process instead, to place a foreign save exactly between read and save.
constexpr const char* kWorkdays = "1 Tag Montag Dienstag Mittwoch Donnerstag Freitag";

// Columns moved in the window: program first, then cycle, next run, parameters, description.
std::string MovedColumnsFile(const std::vector<std::vector<std::string>>& rows) {
    // The leading tab is the empty caption of the marker column, so a row needs six cells in this
    // order, the first being "" or "#". Cells go in as raw bytes and must already be Windows-1252.
    std::string bytes = "\tProgramm\tZyklus\tAusf\xFChrung\tParameter\tBeschreibung\r\n";
    for (const auto& row : rows) {
        // The separator goes before each cell but the first, so a row with an empty marker starts
        // with a tab, as the caption line does.
        for (std::size_t i = 0; i < row.size(); ++i) bytes += (i ? "\t" : "") + row[i];
        bytes += "\r\n";
    }
    return bytes;
}

TEST(CliEdit, EditsFindTheirColumnsByCaptionAndKeepWindows1252) {
    TTempDir dir;
    const std::string file = dir / "Tarvimo.cfg";
    WriteBytes(file, MovedColumnsFile({{"", "/bin/a", kWorkdays, "17.12.2026 08:00", "", "erste"}}));

    // Arguments are named in an order that matches neither this file's columns nor the usual ones,
    // so a cell written by position instead of by caption would land in the wrong place. The euro
    // sign is accepted because Windows-1252 has one.
    TCliResult result =
        RunCli({"add", "--file", file, "--program", "/usr/bin/sicherung", "--description", "Größe €", "--at",
                "18.12.2026 09:30", "--cycle", "2 Stunden Montag Freitag", "--params", "-v 'a b'"});
    ASSERT_EQ(result.status, 0) << result.err;
    // add prints the number of the new row and nothing else. Rows count from 1 and the caption
    // line is not counted, so the second data row is 2.
    EXPECT_EQ(result.out, "2\n");
    EXPECT_EQ(RunCli({"disable", "--file", file, "1"}).status, 0);
    EXPECT_EQ(
        RunCli({"set", "--file", file, "2", "--cycle", "1 Woche Freitag", "--description", "neu ä"}).status,
        0);
    // disable shows as "#" in the marker cell of row 1. In row 2, set replaced the two cells it
    // was given; program, next run and parameters are still those that add wrote.
    EXPECT_EQ(*ReadBytes(file), MovedColumnsFile({{"#", "/bin/a", kWorkdays, "17.12.2026 08:00", "", "erste"},
                                                  {"", "/usr/bin/sicherung", "1 Woche Freitag",
                                                   "18.12.2026 09:30", "-v 'a b'", "neu \xE4"}}));

    result = RunCli({"list", "--file", file});
    // The text list has its own fixed order (row, on or off, description, program, next run,
    // cycle, parameters), whatever order the file's columns have.
    EXPECT_EQ(result.out,
              "1\toff\terste\t/bin/a\t17.12.2026 08:00\t" + std::string(kWorkdays) +
                  "\t\n2\ton\tneu ä\t/usr/bin/sicherung\t18.12.2026 09:30\t1 Woche Freitag\t-v 'a b'\n");
    result = RunCli({"list", "--file", file, "--json"});
    // Only row 2's object is searched for, since row 1 stands before it in the output. The offset
    // +01:00 holds in a time zone one hour ahead of UTC in December, so the test depends on the
    // zone it runs in.
    EXPECT_NE(
        result.out.find("{\"row\":2,\"enabled\":true,\"marker\":\"\",\"description\":\"neu ä\",\"program\":"
                        "\"/usr/bin/sicherung\",\"nextRun\":\"18.12.2026 09:30\",\"nextRunTime\":"
                        "\"2026-12-18T09:30:00+01:00\",\"cycle\":\"1 Woche Freitag\",\"parameters\":"
                        "\"-v 'a b'\",\"runs\":true,\"options\":\"\",\"catchUp\":false,\"catchUpWithinMs\":0,"
                        "\"single\":false,\"timeLimitMs\":0,\"retries\":0,\"retryIntervalMs\":0,"
                        "\"unknownOptions\":[]}"),
        std::string::npos)
        << result.out;

    EXPECT_EQ(RunCli({"enable", "--file", file, "1"}).status, 0);
    EXPECT_EQ(RunCli({"remove", "--file", file, "1"}).status, 0);
    // Row numbers are positions, not lasting names: with row 1 removed, the former row 2 is now
    // row 1, its cells unchanged.
    EXPECT_EQ(*ReadBytes(file), MovedColumnsFile({{"", "/usr/bin/sicherung", "1 Woche Freitag",
                                                   "18.12.2026 09:30", "-v 'a b'", "neu \xE4"}}));
}

TEST(CliEdit, AddToAMissingFileStartsTheScheduleWithItsCaptions) {
    TTempDir dir;
    const std::string file = dir / "neu.cfg";
    const TCliResult result = RunCli({"add", "--file", file, "--program", "/bin/true", "--at",
                                      "17.12.2026 08:00", "--cycle", kWorkdays, "--off"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "1\n");
    // A file started by add gets the standard caption line and column order, not the moved one
    // used above. --off puts "#" in the marker cell from the start.
    EXPECT_EQ(*ReadBytes(file), ScheduleBytes({{"#", "", "/bin/true", "17.12.2026 08:00", kWorkdays, ""}}));
}

// "2 Std" is written as given and runs every 2 minutes, but add and set say so.
TEST(CliEdit, CycleWithAnUnknownUnitWordIsWrittenWithAWarning) {
    TTempDir dir;
    const std::string file = dir / "Tarvimo.cfg";
    TCliResult result = RunCli({"add", "--file", file, "--program", "/bin/true", "--at", "17.12.2026 08:00",
                                "--cycle", "2 Std Montag"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "1\n");
    // The warning goes to stderr, so stdout still holds just the row number for a script to read,
    // and the status stays 0.
    EXPECT_NE(result.err.find("--cycle \"2 Std Montag\": keine Einheit erkannt: in Minuten gez\xC3\xA4hlt"),
              std::string::npos)
        << result.err;
    // With a unit word that is recognised stderr must be quite empty, which shows that the warning
    // depends on the unit and is not given for cycles in general.
    result = RunCli({"set", "--file", file, "1", "--cycle", "2 Stunden Montag"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    result = RunCli({"set", "--file", file, "1", "--cycle", "5 sekunden Montag"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("keine Einheit erkannt"), std::string::npos) << result.err;
    // There is still one row, as both set commands rewrote the cell that add made. The last cycle
    // is stored letter for letter although its unit was not recognised.
    EXPECT_EQ(*ReadBytes(file),
              ScheduleBytes({{"", "", "/bin/true", "17.12.2026 08:00", "5 sekunden Montag", ""}}));
}

struct TRefusal {
    // The command word comes first and must be there: the test inserts --file and the path right
    // behind it.
    std::vector<std::string> args;
    // A part of the message expected on stderr, not the whole of it.
    const char* reason;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TRefusal; without it a failing case would be shown as raw bytes. The quotes make blank arguments
// such as "   " visible.
void PrintTo(const TRefusal& c, std::ostream* os) {
    for (const std::string& arg : c.args) *os << '"' << arg << "\" ";
}

class CliEditRefusal : public testing::TestWithParam<TRefusal> {};

TEST_P(CliEditRefusal, WritesNothingAndSaysWhy) {
    TTempDir dir;
    const std::string file = dir / "Tarvimo.cfg";
    // The cases lean on this one row: it is why "set 2" reports rows 1 to 1, and its Thursday next
    // run is what a new cycle given to set is checked against.
    const std::string original = ScheduleBytes({{"", "a", "/bin/a", "17.12.2026 08:00", kWorkdays, ""}});
    WriteBytes(file, original);
    // GetParam returns a const reference, so the arguments are copied before --file goes in.
    // {"enable"} becomes enable --file <path>, which still lacks its row number.
    std::vector<std::string> args = GetParam().args;
    args.insert(args.begin() + 1, {"--file", file});
    const TCliResult result = RunCli(args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(GetParam().reason), std::string::npos) << result.err;
    // Comparing the bytes also catches a save that would write the same rows in another form.
    EXPECT_EQ(*ReadBytes(file), original);
}

// A complete add command except for --file, which the caller puts in. With the other values good,
// a case can spoil a single one and be sure which check answered.
std::vector<std::string> Add(const std::string& at, const std::string& cycle,
                             const std::string& program = "/bin/b") {
    return {"add", "--program", program, "--at", at, "--cycle", cycle};
}

// A tab or line break inside a text would split its cell or row, hence those refusals; the bytes
// E2 98 83 are one UTF-8 character that Windows-1252 lacks. The cases have no name generator, so
// their test names carry their index, and a case put in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliEditRefusal,
    testing::Values(TRefusal{Add("31.02.2026 08:00", kWorkdays), "is no date and time"},
                    TRefusal{Add("morgen", kWorkdays), "is no date and time"},
                    TRefusal{Add("17.12.2026 08:00", "zwei Stunden Montag"), "is no cycle"},
                    TRefusal{Add("17.12.2026 08:00", "0 Tage Montag"), "is no cycle"},
                    TRefusal{Add("17.12.2026 08:00", "   "), "--cycle is empty"},
                    TRefusal{Add("17.12.2026 08:00", "1 Tag"), "names no weekday"},
                    // 17.12.2026 is a Thursday: a weekly cycle stays on Thursdays.
                    TRefusal{Add("17.12.2026 08:00", "1 Woche Montag"), "never lands on one of its weekdays"},
                    TRefusal{Add("17.12.2026 08:00", kWorkdays, "/bin/\xE2\x98\x83"), "no Windows-1252 form"},
                    TRefusal{Add("17.12.2026 08:00", kWorkdays, "a\tb"), "holds a tab (\\x09)"},
                    TRefusal{Add("17.12.2026 08:00", kWorkdays, " "), "--program is empty"},
                    TRefusal{{"add", "--at", "17.12.2026 08:00", "--cycle", kWorkdays},
                             "add needs --program"},
                    TRefusal{{"set", "2", "--description", "x"}, "no row 2: the schedule has rows 1 to 1"},
                    TRefusal{{"set", "1", "--cycle", "1 Woche Montag"}, "never lands"},
                    TRefusal{{"set", "1", "--description", "Zeile\nzwei"}, "holds a line break (\\x0a)"},
                    TRefusal{{"set", "1", "--options", "a\tb"}, "holds a tab (\\x09)"},
                    TRefusal{{"set", "1", "--options", "Einzeln \xE2\x98\x83"}, "no Windows-1252 form"},
                    TRefusal{{"remove", "0"}, "a row number from 1 on"}, TRefusal{{"enable"}, "which row?"},
                    TRefusal{{"disable", "1", "2"}, "unexpected argument"}));

// Run options through add and set: the column made only for a text that is not blank, the
// text kept as given (an unknown item too, with a warning), list giving what it reads,
// check naming what it cannot read in rows that run.
TEST(CliEdit, RunOptionsAreWrittenListedAndChecked) {
    TTempDir dir;
    const std::string file = dir / "Tarvimo.cfg";
    // Six columns and no Optionen: the starting point for seeing when that column is made.
    const std::string plain = ScheduleBytes({{"", "a", "/bin/true", "17.12.2026 08:00", kWorkdays, ""}});
    WriteBytes(file, plain);
    TCliResult result = RunCli({"set", "--file", file, "1", "--options", " "});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(*ReadBytes(file), plain) << "a blank text makes no column";

    result = RunCli({"add", "--file", file, "--program", "/bin/true", "--at", "17.12.2026 09:00", "--cycle",
                     kWorkdays, "--options", "Einzeln, Höchstens 30 Minuten, Später"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "2\n");
    // The whole of stderr is compared, so the two items that are understood, Einzeln and Höchstens
    // 30 Minuten, must give no warning. The row named is the new one, 2.
    EXPECT_EQ(result.err, "tarvimo-cli: warning: --options: Unbekannte Option »Später« in Zeile 2\n");
    // The new column goes last and the older row gets an empty cell for it, which is why row 1 now
    // ends in two tabs: empty Parameter, empty Optionen. The literal is split after \xF6 because
    // the "c" that follows is a hex digit and would be read as part of the escape.
    EXPECT_EQ(*ReadBytes(file),
              "\tBeschreibung\tProgramm\tAusf\xFChrung\tZyklus\tParameter\tOptionen\r\n"
              "\ta\t/bin/true\t17.12.2026 08:00\t" +
                  std::string(kWorkdays) + "\t\t\r\n\t\t/bin/true\t17.12.2026 09:00\t" + kWorkdays +
                  "\t\tEinzeln, H\xF6"
                  "chstens 30 Minuten, Sp\xE4ter\r\n");

    result = RunCli({"set", "--file", file, "1", "--options",
                     "nachholen innerhalb 2 Tagen, Wiederholen 3 mal alle 5 Minuten"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    result = RunCli({"list", "--file", file, "--json"});
    ASSERT_EQ(result.status, 0) << result.err;
    // Spans are given in milliseconds: 2 days are 2 * 24 * 60 * 60 * 1000 = 172800000, and 5
    // minutes are 300000. Options the text does not name come out as false or 0.
    EXPECT_NE(
        result.out.find("\"options\":\"nachholen innerhalb 2 Tagen, Wiederholen 3 mal alle 5 Minuten\","
                        "\"catchUp\":true,\"catchUpWithinMs\":172800000,\"single\":false,\"timeLimitMs\":0,"
                        "\"retries\":3,\"retryIntervalMs\":300000,\"unknownOptions\":[]}"),
        std::string::npos)
        << result.out;
    // 30 minutes are 1800000 ms. The unknown item stays in the options text and is listed again in
    // unknownOptions, and it does not keep the other two from taking effect.
    EXPECT_NE(result.out.find("\"options\":\"Einzeln, Höchstens 30 Minuten, Später\",\"catchUp\":false,"
                              "\"catchUpWithinMs\":0,\"single\":true,\"timeLimitMs\":1800000,\"retries\":0,"
                              "\"retryIntervalMs\":0,\"unknownOptions\":[\"Später\"]}"),
              std::string::npos)
        << result.out;

    result = RunCli({"check", "--file", file});
    EXPECT_EQ(result.status, 1);
    // What check finds is its result, so it goes to stdout with status 1, unlike the warning of
    // add, which goes to stderr with status 0.
    EXPECT_EQ(result.out, "Unbekannte Option »Später« in Zeile 2\n");
    // A row switched off is no problem of check's, its options neither.
    ASSERT_EQ(RunCli({"disable", "--file", file, "2"}).status, 0);
    result = RunCli({"check", "--file", file});
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(result.out, "");

    // Emptied, the cell goes and the column stays.
    ASSERT_EQ(RunCli({"set", "--file", file, "2", "--options", ""}).status, 0);
    const std::string bytes = *ReadBytes(file);
    EXPECT_NE(bytes.find("\tParameter\tOptionen\r\n"), std::string::npos);
    // The search starts at "09:00", which occurs only in row 2, so that the match belongs to the
    // emptied row. The two tabs before the line end are its empty Parameter and Optionen cells.
    EXPECT_NE(bytes.find(std::string(kWorkdays) + "\t\t\r\n", bytes.find("09:00")), std::string::npos)
        << bytes;
}

// A file of fewer columns than a schedule has no cell for some texts: the command says so
// and fails, where the text would otherwise vanish behind a success.
TEST(CliEdit, FileWithoutTheColumnRefusesTheText) {
    // An empty file is not treated like a missing one: add does not start it with captions but
    // refuses, and it is expected to count as two columns like the "A\tB" files. The command lists
    // need at least two entries, as the failure text below prints the first two.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"", Add("17.12.2026 08:00", kWorkdays)},
        {"A\tB\r\nx\ty\r\n", {"set", "1", "--params", "-v"}},
        {"A\tB\r\nx\ty\r\n", {"set", "1", "--at", "17.12.2026 08:00"}},
    };
    // A fresh folder for each case, so that no file or side file of one case can affect the next.
    for (const auto& [bytes, command] : cases) {
        TTempDir dir;
        const std::string file = dir / "Tarvimo.cfg";
        WriteBytes(file, bytes);
        std::vector<std::string> args = command;
        args.insert(args.begin() + 1, {"--file", file});
        const TCliResult result = RunCli(args);
        EXPECT_EQ(result.status, 2) << command[0] << " " << command[1];
        EXPECT_NE(result.err.find("the schedule file has 2 columns, none for"), std::string::npos)
            << result.err;
        EXPECT_EQ(*ReadBytes(file), bytes);
    }
}

// Many commands saving one file at once: each either saves over what it read or is told the
// file changed; no row a command reported as added is lost.
TEST(CliEdit, EditsRacingOtherSavesLoseNothing) {
    TTempDir dir;
    const std::string file = dir / "Tarvimo.cfg";
    // The file exists beforehand, so this race is about saving over a version already read; the
    // race to create the file has its own test below.
    WriteBytes(file, ScheduleBytes({{"", "start", "/bin/a", "17.12.2026 08:00", kWorkdays, ""}}));
    constexpr int kWriters = 12;
    std::vector<std::unique_ptr<TCliProcess>> writers;
    for (int i = 0; i < kWriters; ++i) {
        std::vector<std::string> args = Add("17.12.2026 08:00", kWorkdays);
        args.insert(args.end(), {"--file", file, "--description", "w" + std::to_string(i)});
        // All processes are started before the first is waited for. Waiting inside this loop would
        // run them one after another and there would be no race.
        writers.push_back(std::make_unique<TCliProcess>(args));
    }
    std::set<std::string> added;
    int refused = 0;
    for (int i = 0; i < kWriters; ++i) {
        // Waiting in order of starting is enough, as the order in which they ended does not matter
        // to the checks.
        const auto result = writers[i]->Finish();
        ASSERT_TRUE(result);
        if (result->status == 0) {
            added.insert("w" + std::to_string(i));
        } else {
            EXPECT_EQ(result->status, 2);
            // How many are refused depends on timing, so no number is expected; a refused command
            // must only say that it wrote nothing.
            EXPECT_NE(result->err.find("nothing written"), std::string::npos) << result->err;
            ++refused;
        }
    }
    const std::string bytes = *ReadBytes(file);
    std::set<std::string> inFile;
    for (int i = 0; i < kWriters; ++i) {
        // The tabs on both sides keep "w1" from being found inside "w10" or "w11".
        if (bytes.find("\tw" + std::to_string(i) + "\t") != std::string::npos)
            inFile.insert("w" + std::to_string(i));
    }
    // Equality works both ways: a description missing from the file is a lost row, and one too
    // many is a row written by a command that reported a refusal.
    EXPECT_EQ(inFile, added) << refused << " refused";
    EXPECT_NE(bytes.find("\tstart\t"), std::string::npos);
    // Were all commands refused, the two sets would be equal and empty, and the comparison above
    // would prove nothing.
    EXPECT_FALSE(added.empty());
}

// Adds started at once on a schedule that does not exist yet: one of those that found it
// missing creates it, the others that found it missing write nothing and say so; those
// that came later add to it. Every row number reported is that row in the file, and the
// file has exactly the rows reported.
TEST(CliEdit, AddsRacingToCreateTheFileReportOnlyRowsTheyWrote) {
    constexpr int kWriters = 20;
    // Which command finds the file missing is a matter of timing, so the race is run five times,
    // each round in a new folder.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TTempDir dir;
        const std::string file = dir / "Tarvimo.cfg";
        std::vector<std::unique_ptr<TCliProcess>> writers;
        for (int i = 0; i < kWriters; ++i) {
            std::vector<std::string> args = Add("17.12.2026 08:00", kWorkdays);
            args.insert(args.end(), {"--file", file, "--description", "w" + std::to_string(i)});
            writers.push_back(std::make_unique<TCliProcess>(args));
        }
        std::map<int, std::string> reported;  // row number -> description
        for (int i = 0; i < kWriters; ++i) {
            const auto result = writers[i]->Finish();
            ASSERT_TRUE(result);
            if (result->status == 0) {
                // stoi stops at the newline, so "3\n" gives 3.
                const int row = std::stoi(result->out);
                // emplace leaves the map alone and returns false when the number is already there,
                // that is, when two commands claim the same row.
                EXPECT_TRUE(reported.emplace(row, "w" + std::to_string(i)).second)
                    << "row " << row << " twice";
            } else {
                EXPECT_EQ(result->status, 2);
                EXPECT_NE(result->err.find("nothing written, try again"), std::string::npos) << result->err;
                EXPECT_EQ(result->out, "");
            }
        }
        std::vector<std::string> lines;
        const std::string bytes = *ReadBytes(file);
        // Splits at CRLF, so lines[0] is the captions and lines[n] is row n. Bytes after the last
        // CRLF would not be counted as a line.
        for (std::size_t at = 0, end; (end = bytes.find("\r\n", at)) != std::string::npos; at = end + 2)
            lines.push_back(bytes.substr(at, end - at));
        // Guards the subtraction below: size() is unsigned, and 0 - 1 would wrap to a huge number.
        ASSERT_FALSE(lines.empty());
        // Together with the check of each reported row, this shows that the file has no row that
        // nobody reported. Three successful adds, for example, leave four lines.
        EXPECT_EQ(lines.size() - 1, reported.size()) << bytes;
        for (const auto& [row, description] : reported) {
            // An assertion rather than an expectation, because the next line indexes with this
            // number.
            ASSERT_LT(static_cast<std::size_t>(row), lines.size()) << bytes;
            // The marker is empty and the description comes second, so the line starts with tab,
            // description, tab: for "w1" that is 2 + 2 = 4 characters. The closing tab tells "w1"
            // from "w10".
            EXPECT_EQ(lines[row].substr(0, description.size() + 2), "\t" + description + "\t") << bytes;
        }
    }
}

// A scheduler (the window, run) saving its next runs between an edit's read and its save:
// the edit is made again on that version and both survive. Any other change in between
// refuses the edit, and the other version stays as it was.
TEST(CliEdit, EditsRacingASchedulersSaveLoseNothing) {
    TTempDir dir;
    const std::string file = dir / "Tarvimo.cfg";
    const auto schedule = [](const char* description, const char* nextRun) {
        return ScheduleBytes({{"", description, "/bin/a", nextRun, kWorkdays, ""}});
    };
    // Makes one edit while another program saves the given bytes, and returns how often the edit
    // was applied: 2 means it was made again on the newer version. A refusal leaves it as an
    // exception.
    const auto editRacing = [&](const std::string& saved) {
        int calls = 0;
        tarvimo::cli::EditScheduleFile(file, false, [&](tarvimo::TScheduleTable& table) {
            // Only the first call is disturbed, so that a second attempt finds the file at rest.
            if (++calls == 1) WriteBytes(file, saved);  // lands after the edit's read
            table.SetCell(tarvimo::scParameters, 1, "neu");
            return true;
        });
        return calls;
    };

    WriteBytes(file, schedule("start", "17.12.2026 08:00"));
    // The two versions differ in nothing but the next run, the one change that is merged instead
    // of refused.
    EXPECT_EQ(editRacing(schedule("start", "18.12.2026 08:00")), 2);
    const std::string bytes = *ReadBytes(file);
    EXPECT_NE(bytes.find("\t18.12.2026 08:00\t"), std::string::npos) << "the scheduler's move is kept";
    // Parameter is the last column, so "neu" stands right before the line end. Found together with
    // the moved date, it shows that the second attempt worked on the newer version.
    EXPECT_NE(bytes.find("\tneu\r\n"), std::string::npos) << "the edit is made";

    // Starts again from known bytes, as the first half left its edit in the file.
    WriteBytes(file, schedule("start", "17.12.2026 08:00"));
    // Here the next run is the same and the description differs, which is not a change a scheduler
    // makes to its next runs.
    const std::string theirs = schedule("anders", "17.12.2026 08:00");
    try {
        editRacing(theirs);
        // Reached only if nothing was thrown. ADD_FAILURE records the failure without throwing, so
        // the handler below does not take it for the expected refusal.
        ADD_FAILURE() << "an edit over another change was saved";
    } catch (const tarvimo::cli::TCommandError& error) {
        EXPECT_NE(std::string(error.what()).find("nothing written"), std::string::npos) << error.what();
    }
    EXPECT_EQ(*ReadBytes(file), theirs);
}

TEST(CliJson, NextAndCheckAreOneDocumentWithIsoTimes) {
    TTempDir dir;
    const std::string file = dir / "Tarvimo.cfg";
    // The quotes in row 1 test the JSON escaping. Row 2 has a next run that is no date: next must
    // pass over it, and check must report it.
    WriteBytes(file, ScheduleBytes({{"", "Sicherung \"A\"", "/bin/true", "17.12.2026 08:00", kWorkdays, ""},
                                    {"", "", "/bin/true", "kaputt", kWorkdays, ""}}));
    TCliResult result =
        RunCli({"next", "--file", file, "--from", "16.12.2026 12:00", "--count", "2", "--json"});
    EXPECT_EQ(result.status, 0);
    // From Wednesday noon the first two workday runs are Thursday the 17th and Friday the 18th,
    // both of row 1. The whole output is compared, so nothing may stand before or after the one
    // document.
    EXPECT_EQ(result.out,
              "{\"runs\":[{\"time\":\"2026-12-17T08:00:00+01:00\",\"row\":1,\"description\":\"Sicherung "
              "\\\"A\\\"\","
              "\"program\":\"/bin/true\"},{\"time\":\"2026-12-18T08:00:00+01:00\",\"row\":1,\"description\":"
              "\"Sicherung \\\"A\\\"\",\"program\":\"/bin/true\"}]}\n");
    result = RunCli({"check", "--file", file, "--json"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "{\"problems\":[{\"row\":2,\"message\":\"kaputtUngültiges Datum in Zeile 2\"}]}\n");
}

TEST(CliJson, LogGivesTheJournalsFieldsWithNullWhereAnEventHasNone) {
    TTempDir dir;
    const std::string file = dir / "Tarvimo.cfg";
    // Description and program differ from those in the journal below, so the output shows that log
    // takes them from the journal and not from the schedule's row 1.
    WriteBytes(file, ScheduleBytes({{"", "a", "/bin/true", "17.12.2026 08:00", kWorkdays, ""}}));
    // The journal lies beside the schedule, its name with ".journal" added. It is UTF-8, one event
    // to a line, 15 fields parted by tabs, so an empty field must keep its tab. The doubled
    // backslashes put a literal \n and \xff into the file: escapes that log has to undo.
    WriteBytes(
        dir / "Tarvimo.cfg.journal",
        "fail\t2026-12-16 08:00:00.123\t2026-12-16 08:00:00.000\t2026-12-16 "
        "08:00:00.100\ttick\tprogram\t1\t\t"
        "Datei nicht gefunden\t\tB\xC3\xBCro\t/bin/x\t-v\t\t\n"
        "end\t2026-12-16 08:00:01.500\t\t2026-12-16 08:00:00.100\tbutton\tprogram\t1\t4242\texit 3\t1400\t"
        "\t/bin/x\t\tzwei\\nZeilen \\xff\tfehler\n");
    const TCliResult result = RunCli({"log", "--file", file, "--json"});
    EXPECT_EQ(result.status, 0) << result.err;
    // Empty times and numbers (due, pid, durationMs) become null, empty texts stay "". A fraction
    // of .000 is dropped from the time while .123 is kept. In stdout the journal's \n becomes a
    // real line break and then JSON's own escape; the byte FF is not valid UTF-8 and comes out as
    // the replacement character, EF BF BD.
    EXPECT_EQ(
        result.out,
        "{\"events\":[{\"event\":\"fail\",\"time\":\"2026-12-16T08:00:00.123+01:00\",\"due\":"
        "\"2026-12-16T08:00:00+01:00\",\"started\":\"2026-12-16T08:00:00.100+01:00\",\"trigger\":\"tick\","
        "\"via\":\"program\",\"row\":1,\"pid\":null,\"outcome\":\"Datei nicht gefunden\",\"durationMs\":null,"
        "\"description\":\"B\xC3\xBCro\",\"program\":\"/bin/"
        "x\",\"parameters\":\"-v\",\"stdout\":\"\",\"stderr\":"
        "\"\"},{\"event\":\"end\",\"time\":\"2026-12-16T08:00:01.500+01:00\",\"due\":null,\"started\":"
        "\"2026-12-16T08:00:00.100+01:00\",\"trigger\":\"button\",\"via\":\"program\",\"row\":1,\"pid\":4242,"
        "\"outcome\":\"exit "
        "3\",\"durationMs\":1400,\"description\":\"\",\"program\":\"/bin/x\",\"parameters\":"
        "\"\",\"stdout\":\"zwei\\nZeilen \xEF\xBF\xBD\",\"stderr\":\"fehler\"}]}\n");
}

}  // namespace
