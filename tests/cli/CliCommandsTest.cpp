// tarvimo-cli next, check, usage errors and files that cannot be read, through the built
// executable. 13.12.2004 was a Monday.

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/CliProcess.h"

using namespace tarvimo::test;
namespace fs = std::filesystem;

namespace {

// Runs the built program on small schedule files in temporary directories and checks exit status,
// both output streams and often the file afterwards. Most tests take the same path: ScheduleBytes
// turns rows into file contents, WriteBytes stores them, RunCli runs one command on them. A row is
// the switched-off mark "#" or nothing, then description, program, time, cycle and parameters;
// AllDays completes a cycle such as "1 Tag" with kAllDays, because a cycle without a weekday never
// launches. In the tests status 0 is success, 1 means rows or lines were reported, and 2 that the
// command was refused or failed. Umlauts are single bytes in the file and UTF-8 in the output.
std::string AllDays(const char* head) {
    return std::string(head) + kAllDays;
}

TEST(CliHelp, PrintsUsageAndSucceeds) {
    // Help that was asked for goes to standard output with status 0, whereas the refused lines of
    // CliUsage write to standard error only and end with 2.
    for (const char* flag : {"--help", "-h", "help"}) {
        const TCliResult result = RunCli({flag});
        EXPECT_EQ(result.status, 0) << flag;
        EXPECT_NE(result.out.find("Usage: tarvimo-cli"), std::string::npos) << flag;
        EXPECT_EQ(result.err, "") << flag;
    }
}

// The cases are built when the suite is registered, before a temporary directory exists. The
// argument FILE therefore stands for the schedule file's path, and the test puts the real one in.
struct UsageCase {
    std::vector<std::string> args;
    // A piece of the message that has to appear somewhere in standard error, not the whole text.
    const char* reason;
};

// gtest finds this through the argument's namespace and names a failing case with it. Without it
// the report would show the raw bytes of the struct.
void PrintTo(const UsageCase& c, std::ostream* os) {
    for (const std::string& arg : c.args) *os << '"' << arg << "\" ";
}

class CliUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(CliUsage, FailsWithStatus2AndLeavesTheFileAlone) {
    TTempDir dir;
    const std::string file = dir / "Tarvimo.cfg";
    const std::string original =
        ScheduleBytes({{"", "a", "/bin/prog", "13.12.2004 08:00", AllDays("1 Tag"), ""}});
    WriteBytes(file, original);
    std::vector<std::string> args = GetParam().args;
    // Only an argument that is exactly FILE is replaced. A case written as "--file=FILE" would
    // reach the program unchanged.
    for (std::string& arg : args) {
        if (arg == "FILE") arg = file;
    }
    const TCliResult result = RunCli(args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(GetParam().reason), std::string::npos) << result.err;
    // Whatever the reason, the message also points to the help.
    EXPECT_NE(result.err.find("--help"), std::string::npos) << result.err;
    EXPECT_EQ(ReadBytes(file), original);
    // The companion lock file stays behind once it is made, so its absence shows that the line was
    // refused before a lock was taken, for run as well.
    EXPECT_FALSE(fs::exists(file + ".lock"));
}

// The --at cases fail on a day that does not exist (31.02.2005), a year of two digits (13.12.04)
// and an hour past 23 (25:00), all with the same reason, and both spellings "--at X" and "--at=X"
// are covered. For --count, 0 is too small and "3x" has something after the number.
INSTANTIATE_TEST_SUITE_P(
    Cli, CliUsage,
    ::testing::Values(
        UsageCase{{}, "no command"}, UsageCase{{"schedule"}, "unknown command"},
        UsageCase{{"tick", "next"}, "unexpected argument"},
        UsageCase{{"check", "--verbose", "--file", "FILE"}, "unknown option"},
        UsageCase{{"tick", "--file", "FILE"}, "tick needs --at"},
        UsageCase{{"tick", "--file", "FILE", "--at", "31.02.2005 10:00:00", "--write"}, "--at wants"},
        UsageCase{{"tick", "--file", "FILE", "--at", "13.12.04 10:00"}, "--at wants"},
        UsageCase{{"tick", "--file", "FILE", "--at=13.12.2004 25:00", "--write"}, "--at wants"},
        UsageCase{
            {"tick", "--file", "FILE", "--at", "13.12.2004 10:00", "--launch-result", "maybe", "--write"},
            "--launch-result"},
        UsageCase{{"tick", "--file", "FILE", "--at", "13.12.2004 10:00", "--write=yes"}, "no value"},
        UsageCase{{"next", "--file", "FILE", "--count", "0"}, "--count wants"},
        UsageCase{{"next", "--file", "FILE", "--count", "3x"}, "--count wants"},
        UsageCase{{"next", "--file", "FILE", "--from", "tomorrow"}, "--from wants"},
        UsageCase{{"next", "--file", "FILE", "--count", "2", "--count", "3"}, "given twice"},
        UsageCase{{"check", "--file", "FILE", "--at", "13.12.2004 10:00"}, "does not go"},
        UsageCase{{"run", "--file", "FILE", "--write"}, "does not go"},
        UsageCase{{"run", "--file"}, "needs a value"},
        // Each command takes its own options, and says which one it refuses.
        UsageCase{{"list", "--file", "FILE", "--at", "13.12.2004 10:00"}, "--at does not go with list"},
        UsageCase{{"--write", "--file", "FILE", "log"}, "--write does not go with log"},
        UsageCase{{"autostart", "status", "--file", "FILE"}, "--file does not go with autostart"},
        UsageCase{{"help", "--json"}, "--json does not go with help"},
        UsageCase{{"help", "schedule"}, "unknown command \"schedule\""},
        UsageCase{{"help", "list", "next"}, "unexpected argument \"next\""},
        // After "--" every word is an operand, however it starts.
        UsageCase{{"list", "--file", "FILE", "--", "--json"}, "unexpected argument \"--json\""},
        UsageCase{{"disable", "--file", "FILE", "--", "--help"},
                  "row number from 1 on is wanted, not \"--help\""},
        UsageCase{{"check", "--file", "FILE", "--", "--"}, "unexpected argument \"--\""},
        UsageCase{{"--"}, "no command given"},
        UsageCase{{"--", "--version"}, "unknown command \"--version\""}));

// `help COMMAND` and `COMMAND --help` print the command's own usage line and help, whatever
// else the line holds before the --help.
struct HelpCase {
    std::string command;
    std::vector<std::string> asked;  // the command line that asks with --help
    const char* usage;               // the first line
    const char* help;                // a piece of the help below it
};

// The command word is enough to tell the cases apart, since no two of them share one.
void PrintTo(const HelpCase& c, std::ostream* os) {
    *os << c.command;
}

class CliCommandHelp : public ::testing::TestWithParam<HelpCase> {};

TEST_P(CliCommandHelp, HelpCommandAndHelpOptionPrintTheCommandsUsage) {
    const TCliResult viaHelp = RunCli({"help", GetParam().command});
    EXPECT_EQ(viaHelp.status, 0) << viaHelp.err;
    EXPECT_EQ(viaHelp.err, "");
    // Cuts out the first line with its newline. Without any newline find gives npos, npos + 1
    // wraps to 0, and the empty piece fails the comparison.
    EXPECT_EQ(viaHelp.out.substr(0, viaHelp.out.find('\n') + 1), std::string(GetParam().usage) + "\n");
    EXPECT_NE(viaHelp.out.find(GetParam().help), std::string::npos) << viaHelp.out;
    EXPECT_EQ(viaHelp.out.find("Commands:"), std::string::npos) << "the summary, not the command's help";

    // The text was checked piece by piece above, so here it is enough that both ways of asking
    // print the same bytes.
    const TCliResult viaOption = RunCli(GetParam().asked);
    EXPECT_EQ(viaOption.status, 0) << viaOption.err;
    EXPECT_EQ(viaOption.err, "");
    EXPECT_EQ(viaOption.out, viaHelp.out);
}

INSTANTIATE_TEST_SUITE_P(
    Cli, CliCommandHelp,
    ::testing::Values(
        // --at is required, and not given: the help comes first.
        HelpCase{"tick",
                 {"tick", "--help"},
                 "Usage: tarvimo-cli tick [--file PATH] --at \"DD.MM.YYYY hh:mm[:ss[.zzz]]\" "
                 "[--launch-result ok|fail] [--write]",
                 "--write saves the table the tick left."},
        HelpCase{"set",
                 {"set", "3", "--program", "/bin/true", "-h"},
                 "Usage: tarvimo-cli set ROW [--file PATH] [--program P] [--description D] "
                 "[--at \"DD.MM.YYYY hh:mm[:ss]\"] [--cycle \"2 Stunden Montag Freitag\"] [--params TEXT] "
                 "[--options TEXT]",
                 "Changes the given cells of a row"},
        // A wrong value is read only after the whole line.
        HelpCase{"export",
                 {"export", "--format", "cpio", "--help"},
                 "Usage: tarvimo-cli export [--file PATH] --format crontab|systemd|kubernetes [--row N] "
                 "[--output DIR] [--image IMAGE]",
                 "firing at exactly the times next lists"},
        HelpCase{"autostart",
                 {"autostart", "--help"},
                 "Usage: tarvimo-cli autostart on|off|status [--force]",
                 "unless --force is given."},
        HelpCase{"help", {"help", "--help"}, "Usage: tarvimo-cli help [COMMAND]", "(or COMMAND --help)"}));

// The newline and two blanks in front tie each piece to the start of a summary line, so a command
// merely mentioned in a sentence does not count. A newline at the end, as in "\n  run\n", says
// that nothing follows the command there. The last piece spans a line break, so wrapping that
// sentence differently fails the test.
TEST(CliHelp, SummaryNamesEveryCommandAndHowToAskForOne) {
    const TCliResult result = RunCli({"help"});
    EXPECT_EQ(result.status, 0);
    for (const char* line :
         {"\n  tick --at", "\n  next [--from", "\n  check [--json]", "\n  run\n", "\n  log [--count N]",
          "\n  list [--json]", "\n  add --program P", "\n  set ROW", "\n  enable ROW\n", "\n  disable ROW\n",
          "\n  remove ROW\n", "\n  import --crontab", "\n  export --format", "\n  autostart on|off|status",
          "\n  --version\n", "\n  help [COMMAND], --help, -h\n", "The word -- ends the\noptions"}) {
        EXPECT_NE(result.out.find(line), std::string::npos) << line;
    }
}

// What follows "--" is taken as it stands: a command named after options, an operand.
TEST(CliUsageEdge, OperandsAfterTheEndOfTheOptions) {
    TTempDir dir;
    const std::string file = dir / "Tarvimo.cfg";
    WriteBytes(file, ScheduleBytes({{"", "a", "/bin/prog", "13.12.2004 08:00", AllDays("1 Tag"), ""}}));
    // Rows are numbered from 1. This changes the file, and the list below shows it as "off".
    const TCliResult disabled = RunCli({"disable", "--file", file, "--", "1"});
    EXPECT_EQ(disabled.status, 0) << disabled.err;
    // Here the options come first, and the command word itself stands behind the "--".
    const TCliResult listed = RunCli({"--file", file, "--", "list"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    // The fields are row number, state, description, program, time, cycle and parameters. Empty
    // parameters still get their tab, so each line has the same number of fields.
    EXPECT_EQ(listed.out, "1\toff\ta\t/bin/prog\t13.12.2004 08:00\t" + AllDays("1 Tag") + "\t\n");
}

// Not an error: a date alone is midnight.
TEST(CliUsageEdge, DateAloneIsMidnight) {
    TTempDir dir;
    const std::string file = dir / "Tarvimo.cfg";
    // A schedule without rows: the tick has nothing to launch, and only the two panel lines remain
    // to be printed.
    WriteBytes(file, ScheduleBytes({}));
    const TCliResult result = RunCli({"tick", "--file", file, "--at", "13.12.2004"});
    EXPECT_EQ(result.status, 0) << result.err;
    // Midnight is printed as the date alone, just as it was given. The empty panel1 keeps its line
    // and its tab.
    EXPECT_EQ(result.out, "panel0\t13.12.2004\npanel1\t\n");
}

// Each command with its least arguments, for the file tests.
std::vector<std::vector<std::string>> EveryCommand(const std::string& file) {
    // tick gets --write so that the path that saves is tried on unusable files too. The command
    // word stands first in each line because the callers use args[0] to label a failure.
    return {{"tick", "--at", "13.12.2004 10:00:00", "--write", "--file", file},
            {"next", "--file", file},
            {"check", "--file", file},
            {"run", "--file", file}};
}

TEST(CliFiles, MissingFileFailsWithStatus2AndCreatesNothing) {
    TTempDir dir;
    const std::string file = dir / "missing.cfg";
    for (const auto& args : EveryCommand(file)) {
        const TCliResult result = RunCli(args);
        EXPECT_EQ(result.status, 2) << args[0];
        EXPECT_EQ(result.out, "") << args[0];
        EXPECT_NE(result.err.find("\"" + file + "\": No such file or directory"), std::string::npos)
            << result.err;
    }
    // Looks for any leftover, not only the schedule file: the companion lock file can be made
    // before the schedule exists, so a run that locked first would leave one here.
    EXPECT_TRUE(fs::is_empty(dir.Path()));
}

TEST(CliFiles, DirectoryIsNoScheduleFile) {
    TTempDir dir;
    // The temporary directory itself is passed as the schedule file. Linux lets a directory be
    // opened for reading, so the message has to name the kind of file and not just a failed open.
    for (const auto& args : EveryCommand(dir.Path())) {
        const TCliResult result = RunCli(args);
        EXPECT_EQ(result.status, 2) << args[0];
        EXPECT_NE(result.err.find("not a regular file"), std::string::npos) << result.err;
    }
}

TEST(CliFiles, UnreadableFileFailsWithStatus2AndStaysUnchanged) {
    TTempDir dir;
    const fs::path file = dir / "Tarvimo.cfg";
    const std::string original =
        ScheduleBytes({{"", "a", "/bin/prog", "13.12.2004 10:00", AllDays("1 Tag"), ""}});
    WriteBytes(file, original);
    // Mode 0 shuts out the owner as well, so an ordinary user running the tests needs no second
    // account.
    ASSERT_EQ(chmod(file.c_str(), 0), 0);

    // Root reads any file, so the program runs as an unprivileged user then, in a directory
    // that user may enter.
    std::optional<TRunAs> runAs;
    // Permission checks go by the effective user, hence geteuid and not getuid.
    if (geteuid() == 0) {
        const passwd* nobody = getpwnam("nobody");
        if (!nobody) GTEST_SKIP() << "no user \"nobody\" to drop root privileges to";
        runAs = TRunAs{nobody->pw_uid, nobody->pw_gid};
        ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    }
    for (const auto& args : EveryCommand(file)) {
        const TCliResult result = RunCli(args, runAs);
        EXPECT_EQ(result.status, 2) << args[0] << ": " << result.err;
        EXPECT_EQ(result.out, "") << args[0];
        EXPECT_NE(result.err.find("Permission denied"), std::string::npos) << result.err;
    }
    // The mode has to come back first: without root the test could not read its own file for the
    // comparison.
    ASSERT_EQ(chmod(file.c_str(), 0644), 0);
    EXPECT_EQ(ReadBytes(file), original);
    EXPECT_FALSE(fs::exists(file.string() + ".lock"));
}

// A crontab that never ends (or is no crontab at all) is refused before memory runs out.
TEST(CliImport, EndlessOrHugeCrontabIsRefusedAndTheFileStays) {
    TTempDir dir;
    const fs::path file = dir / "Tarvimo.cfg";
    const std::string original =
        ScheduleBytes({{"", "a", "/bin/prog", "13.12.2004 10:00", AllDays("1 Tag"), ""}});
    WriteBytes(file, original);
    const fs::path huge = dir / "huge";
    WriteBytes(huge, "* * * * * true\n");
    // 64 << 20 is 67,108,864 bytes, or 64 MiB. The file grows by zero bytes behind one valid
    // crontab line, so it starts like a real crontab and is refused for its size.
    fs::resize_file(huge, 64 << 20);
    // A device reports no useful size beforehand, so for /dev/zero the limit has to hold while
    // reading. The regular file has a size that could be asked for.
    for (const std::string& source : {std::string("/dev/zero"), huge.string()}) {
        const TCliResult result = RunCli({"import", "--file", file, "--crontab", source});
        EXPECT_EQ(result.status, 2) << source << ": " << result.err;
        EXPECT_NE(result.err.find("larger than"), std::string::npos) << result.err;
        EXPECT_EQ(ReadBytes(file), original);
    }
}

// Standard streams the caller closed are no files the command may use: output fails and
// input cannot be read, each with status 2.
TEST(CliOutput, ClosedStandardStreamsFailTheCommand) {
    TTempDir dir;
    const std::string file = dir / "Tarvimo.cfg";
    WriteBytes(file, ScheduleBytes({{"", "gut", "/bin/true", "13.12.2004 10:00", AllDays("1 Tag"), ""}}));
    // With sh -c the words after the command string become $0 and $1: the program and the schedule
    // file, which need no quoting of their own that way. exec puts the program in the shell's
    // place, so the status is the program's. The third argument of RunCli names the program to run
    // instead of tarvimo-cli.
    const auto shell = [&](const std::string& line) {
        return RunCli({"-c", "exec \"$0\" " + line, TARVIMO_CLI, file}, std::nullopt, "/bin/sh");
    };
    // ">&-" closes descriptor 1. The system gives the lowest free number to the next file opened,
    // so without care the rows could be written into some file of the command's own.
    const TCliResult list = shell("list --file \"$1\" >&-");
    EXPECT_EQ(list.status, 2) << list.err;
    EXPECT_NE(list.err.find("cannot write standard output: Bad file descriptor"), std::string::npos)
        << list.err;
    // disable prints nothing when it succeeds, so a closed standard output costs nothing and the
    // status stays 0.
    const TCliResult quiet = shell("disable 1 --file \"$1\" >&-");
    EXPECT_EQ(quiet.status, 0) << quiet.err;
    // "--crontab -" reads standard input, which "<&-" has closed. It must fail and not pass for an
    // empty crontab.
    const TCliResult import = shell("import --crontab - --file \"$1\" <&-");
    EXPECT_EQ(import.status, 2) << import.err;
    EXPECT_NE(import.err.find("cannot read crontab \"-\""), std::string::npos) << import.err;
}

// Fields separated by tabs, as cron reads them; cells get no tab, and a refused line names
// the character that keeps it out.
TEST(CliImport, TabSeparatedLinesAreImportedAndControlCharactersNamed) {
    TTempDir dir;
    const fs::path file = dir / "Tarvimo.cfg";
    const fs::path crontab = dir / "crontab";
    // The literal is split after \x01 because a hex escape takes all hex digits that follow:
    // "\x01b" would be the single character 0x1b. The first line is good, the second has a tab
    // inside quotes, the third a control character.
    WriteBytes(crontab,
               "0\t8,12\t*\t*\t1-5\techo\thi\n0 * * * * printf 'a\tb'\n0 * * * * a\x01"
               "b\n");
    const TCliResult result = RunCli({"import", "--file", file, "--crontab", crontab});
    // Status 1, not 2: two lines were left out, but the good one was imported.
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(
        result.err,
        "tarvimo-cli: line 2 left out: a tab (\\x09) inside a quoted or escaped word of the command, which "
        "a cell cannot hold\n"
        "tarvimo-cli: line 3 left out: a control character (\\x01) in the command, which a cell cannot "
        "hold\n");
    const TCliResult listed = RunCli({"list", "--file", file});
    EXPECT_EQ(listed.status, 0) << listed.err;
    std::istringstream lines(listed.out);
    // The hours "8,12" become one row for 8 and one for 12, so a single crontab line gives two
    // rows.
    int rows = 0;
    for (std::string line; std::getline(lines, line); ++rows) {
        // "\t/bin/sh\t" is 9 characters long, so nextRun is where the time cell begins. The
        // crontab names no date, so that cell is left out and only the text on either side of it
        // is compared.
        const std::size_t nextRun = line.find("\t/bin/sh\t") + 9;
        const std::size_t cycle = line.find('\t', nextRun);
        // The description is the crontab's time fields, with the tabs between them turned into
        // single blanks.
        EXPECT_EQ(line.substr(0, nextRun), std::to_string(rows + 1) + "\ton\t0 8,12 * * 1-5\t/bin/sh\t");
        // The weekdays 1-5 are written out as Montag to Freitag. The command goes to /bin/sh as
        // one quoted word after -c, its unquoted tab now a blank.
        EXPECT_EQ(line.substr(cycle), "\t1 Tag Montag Dienstag Mittwoch Donnerstag Freitag\t-c 'echo hi'");
    }
    EXPECT_EQ(rows, 2) << listed.out;
}

// A cell cannot send a terminal commands: on a terminal its control characters show as
// escapes; a pipe gets the cell's bytes as they are.
TEST(CliTerminal, ControlCharactersOfCellsShowAsEscapesOnATerminal) {
    if (!fs::exists("/usr/bin/script")) GTEST_SKIP() << "no script(1) to give the program a terminal";
    TTempDir dir;
    const fs::path file = dir / "Tarvimo.cfg";
    // ESC ] 0 ; text BEL sets the window title on many terminals. The parameter \x9d is the
    // one-byte form of ESC ], so filtering ESC alone would not be enough.
    WriteBytes(file, ScheduleBytes({{"", "\x1b]0;Titel\x07rot", "/bin/true", "13.12.2004 10:00",
                                     AllDays("1 Tag"), "\x9d"}}));
    const TCliResult piped = RunCli({"list", "--file", file});
    EXPECT_NE(piped.out.find("\x1b]0;Titel\x07rot"), std::string::npos) << piped.out;
    // script runs the command on a pseudo-terminal. -e hands back the command's own status, which
    // the check below needs, and /dev/null takes the recording.
    const TCliResult shown =
        RunCli({"-qec", std::string(TARVIMO_CLI) + " list --file " + file.string(), "/dev/null"},
               std::nullopt, "/usr/bin/script");
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(shown.out.find("\\x1b]0;Titel\\x07rot\t/bin/true"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("\\u009d"), std::string::npos) << shown.out;
    // Holds for the whole output, not only for the cell: list may not send any escape sequence of
    // its own either.
    EXPECT_EQ(shown.out.find('\x1b'), std::string::npos) << shown.out;
}

TEST(CliNext, ListsLaunchesOfAllRowsInTimeOrder) {
    TTempDir dir;
    const std::string file = dir / "Tarvimo.cfg";
    // Only rows 1 and 2 can launch. Row 3 is switched off, row 4 has no weekday, row 5 has a day
    // 32, and row 6 starts on a Tuesday, from where weekly steps never reach Monday. The four
    // still count in the numbering.
    WriteBytes(file,
               ScheduleBytes({
                   {"", "Sicherung", "/bin/backup", "13.12.2004 10:00", "2 Stunden Montag Dienstag", ""},
                   {"", "B\xFCro", "/opt/b\xFCro", "13.12.2004 11:30", AllDays("1 Tag"), ""},
                   {"#", "aus", "/bin/off", "13.12.2004 10:30", AllDays("1 Minute"), ""},
                   {"", "nie", "/bin/never", "13.12.2004 10:30", "45 Minuten", ""},
                   {"", "kaputt", "/bin/broken", "32.12.2004 10:30", AllDays("1 Tag"), ""},
                   {"", "woche", "/bin/weekly", "14.12.2004 10:30", "1 Woche Montag", ""},
               }));
    const TCliResult result =
        RunCli({"next", "--file", file, "--from", "13.12.2004 10:00:30", "--count", "6"});
    EXPECT_EQ(result.status, 0) << result.err;
    // Row 1 is listed with its own time, 10:00, though --from is 30 seconds later, and then goes
    // on in steps of two hours. Row 2 comes once, since its next day lies beyond the six lines
    // asked for.
    EXPECT_EQ(result.out,
              "13.12.2004 10:00\t1\tSicherung\t/bin/backup\n"  // due at --from itself
              "13.12.2004 11:30\t2\tB\xC3\xBCro\t/opt/b\xC3\xBCro\n"
              "13.12.2004 12:00\t1\tSicherung\t/bin/backup\n"
              "13.12.2004 14:00\t1\tSicherung\t/bin/backup\n"
              "13.12.2004 16:00\t1\tSicherung\t/bin/backup\n"
              "13.12.2004 18:00\t1\tSicherung\t/bin/backup\n");
}

// Europe/Berlin (TZ of every test) skips 02:00 to 03:00 on 29.03.2026 and shows 02:00 to
// 03:00 twice on 25.10.2026.
TEST(CliNext, SkippedRunsAtTheMomentTheTickMakesThemAndAutumnRunsOnce) {
    TTempDir dir;
    const std::string file = dir / "Tarvimo.cfg";
    // Both times, 02:15 and 02:30, fall into the hour that does not exist on this day.
    WriteBytes(file, ScheduleBytes({{"", "viertel", "/bin/q", "29.03.2026 02:15", AllDays("15 Minuten"), ""},
                                    {"", "t\xE4glich", "/bin/d", "29.03.2026 02:30", AllDays("1 Tag"), ""}}));
    TCliResult result = RunCli({"next", "--file", file, "--from", "29.03.2026 01:00", "--count", "4"});
    EXPECT_EQ(result.status, 0) << result.err;
    // Both rows move to 03:00, the first moment after the gap, and equal times are listed by row
    // number. The quarter-hour row then counts on from 03:00, without making up for the quarters
    // it missed.
    EXPECT_EQ(result.out,
              "29.03.2026 03:00\t1\tviertel\t/bin/q\n"
              "29.03.2026 03:00\t2\tt\xC3\xA4glich\t/bin/d\n"
              "29.03.2026 03:15\t1\tviertel\t/bin/q\n"
              "29.03.2026 03:30\t1\tviertel\t/bin/q\n");

    WriteBytes(file,
               ScheduleBytes({{"", "viertel", "/bin/q", "25.10.2026 02:15", AllDays("15 Minuten"), ""}}));
    result = RunCli({"next", "--file", file, "--from", "25.10.2026 02:00", "--count", "5"});
    EXPECT_EQ(result.status, 0) << result.err;
    // 02:15, 02:30 and 02:45 stand here once although the clock shows them twice. After 02:45
    // comes 03:00, with no second pass through the hour.
    EXPECT_EQ(result.out,
              "25.10.2026 02:15\t1\tviertel\t/bin/q\n"
              "25.10.2026 02:30\t1\tviertel\t/bin/q\n"
              "25.10.2026 02:45\t1\tviertel\t/bin/q\n"
              "25.10.2026 03:00\t1\tviertel\t/bin/q\n"
              "25.10.2026 03:15\t1\tviertel\t/bin/q\n");
}

TEST(CliNext, DefaultsToTenFromNow) {
    TTempDir dir;
    const std::string file = dir / "Tarvimo.cfg";
    // The row's time lies years back. Listing starts from now, so the missed minutes since 2001 do
    // not fill the ten lines.
    WriteBytes(
        file, ScheduleBytes({{"", "jede Minute", "/bin/prog", "01.01.2001 00:00", AllDays("1 Minute"), ""}}));
    const TCliResult result = RunCli({"next", "--file", file});
    EXPECT_EQ(result.status, 0) << result.err;
    std::size_t lines = 0;
    for (char c : result.out) lines += c == '\n';
    EXPECT_EQ(lines, 10u);
    // The times depend on when the test runs, so only the cells behind them are compared.
    EXPECT_NE(result.out.find("\t1\tjede Minute\t/bin/prog\n"), std::string::npos);
}

TEST(CliNext, RowsThatNeverLaunchEndTheSearchAtOnce) {
    TTempDir dir;
    const std::string file = dir / "Tarvimo.cfg";
    // 13.12.2004 is a Monday: a weekly cycle from there never meets Tuesday.
    std::vector<std::vector<std::string>> rows(
        100'000, {"", "w", "/bin/prog", "13.12.2004 10:00", "1 Woche Dienstag", ""});
    // The one row that launches stands behind 100,000 that never do. A search that followed each
    // of those far into the future before giving up would make this test take very long.
    rows.push_back({"", "einmal", "/bin/once", "13.12.2004 10:00", "1 Woche Montag", ""});
    WriteBytes(file, ScheduleBytes(rows));
    const TCliResult result = RunCli({"next", "--file", file, "--from", "13.12.2004 09:00", "--count", "2"});
    EXPECT_EQ(result.status, 0) << result.err;
    // The row starts on a Monday and allows Mondays, so weekly steps hit each time: 13.12.2004,
    // then 20.12.2004, both with row number 100001.
    EXPECT_EQ(result.out,
              "13.12.2004 10:00\t100001\teinmal\t/bin/once\n20.12.2004 10:00\t100001\teinmal\t/bin/once\n");
}

TEST(CliCheck, ListsEveryRowThatWillNotRun) {
    TTempDir dir;
    const std::string file = dir / "Tarvimo.cfg";
    // One kind of trouble per row, so that each message can be told by its row number. A cycle of
    // a single blank, row 3, counts as no cycle. Row 6 is valid in itself but steps from Monday to
    // Monday and never meets its Tuesday.
    WriteBytes(file,
               ScheduleBytes({
                   {"", "gut", "/bin/true", "13.12.2004 10:00", AllDays("1 Tag"), ""},
                   {"", "datum", "/bin/true", "32.01.2005 10:00", AllDays("1 Tag"), ""},
                   {"", "leer", "/bin/true", "13.12.2004 10:00", " ", ""},
                   {"", "zwei", "/bin/true", "13.12.2004 10:00", "zwei Stunden Montag", ""},
                   {"", "ohne Tag", "/bin/true", "13.12.2004 10:00", "45 Minuten", ""},
                   {"", "woche", "/bin/true", "13.12.2004 10:00", "1 Woche Dienstag", ""},
                   {"", "kein Programm", "", "13.12.2004 10:00", AllDays("1 Tag"), ""},
                   {"", "keine Zeit", "/bin/true", "", AllDays("1 Tag"), ""},
                   {"", "std", "/bin/true", "13.12.2004 10:00", "2 Std Montag", ""},  // runs, in minutes
                   {"", "", "", "", "", ""},                     // an unused line is fine
                   {"#", "aus", "/bin/prog", "kaputt", "", ""},  // switched off: not looked at
               }));
    const TCliResult result = RunCli({"check", "--file", file});
    EXPECT_EQ(result.status, 1) << result.err;
    // The date message has the cell's text directly in front, without a blank between them. Row 9
    // is reported although it runs, because its unit "Std" is not recognised and the 2 is counted
    // as minutes.
    EXPECT_EQ(result.out,
              "32.01.2005 10:00Ung\xC3\xBCltiges Datum in Zeile 2\n"
              "Keine Zykluseingabe in Zeile 3\n"
              "Ung\xC3\xBCltige Zykluseingabe in Zeile 4\n"
              "Kein Wochentag im Zyklus in Zeile 5: l\xC3\xA4uft nie\n"
              "Zyklus trifft keinen erlaubten Wochentag in Zeile 6: l\xC3\xA4uft nie\n"
              "Kein Programm in Zeile 7\n"
              "Keine Ausf\xC3\xBChrungszeit in Zeile 8\n"
              "Zyklus in Zeile 9: keine Einheit erkannt: in Minuten gez\xC3\xA4hlt\n");
}

// What the window asks about when the cell is left, check lists with the launcher's reason.
TEST(CliCheck, ListsProgramsThatCannotStartWithTheLaunchersReason) {
    TTempDir dir;
    const std::string file = dir / "Tarvimo.cfg";
    WriteBytes(dir / "daten.dat", "echo hallo\n");
    // For such a script the system reports "no such file" although the script is there; it is the
    // interpreter in the first line that is missing. The check has to tell this from row 1, where
    // the program itself is missing.
    WriteBytes(dir / "falscher-interpreter", "#!/nicht/da/sh\necho hallo\n");
    // Both files need the execute bit, or they would be refused for their permissions before
    // format or interpreter matter.
    for (const char* name : {"daten.dat", "falscher-interpreter"}) chmod((dir / name).c_str(), 0755);
    fs::create_directories(dir / "ordner");
    const std::string at = "13.12.2004 10:00", daily = AllDays("1 Tag");
    // Rows 5 and 6 give a program without a path, so it is looked up by name: "true" is found, the
    // other is not. Row 7 has two faults at once, and row 8 is switched off.
    WriteBytes(file, ScheduleBytes({
                         {"", "fehlt", (dir / "fehlt").string(), at, daily, ""},
                         {"", "ordner", (dir / "ordner").string(), at, daily, ""},
                         {"", "daten", (dir / "daten.dat").string(), at, daily, ""},
                         {"", "interpreter", (dir / "falscher-interpreter").string(), at, daily, ""},
                         {"", "ohne Pfad", "tarvimo-gibt-es-nicht", at, daily, ""},
                         {"", "gut", "true", at, daily, ""},
                         {"", "datum und Programm", (dir / "fehlt").string(), "kaputt", daily, ""},
                         {"#", "aus", (dir / "fehlt").string(), at, daily, ""},
                     }));
    const TCliResult result = RunCli({"check", "--file", file});
    EXPECT_EQ(result.status, 1) << result.err;
    // Row 7 gets two lines, the date first and then the program: one fault does not hide the
    // other. Rows 6 and 8 get none.
    EXPECT_EQ(result.out,
              "Konnte Programm in Zeile 1 nicht starten: Datei nicht gefunden\n"
              "Konnte Programm in Zeile 2 nicht starten: Ist ein Ordner\n"
              "Konnte Programm in Zeile 3 nicht starten: Kein ausf\xC3\xBChrbares Format\n"
              "Konnte Programm in Zeile 4 nicht starten: Interpreter nicht gefunden\n"
              "Konnte Programm in Zeile 5 nicht starten: Datei nicht gefunden\n"
              "kaputtUng\xC3\xBCltiges Datum in Zeile 7\n"
              "Konnte Programm in Zeile 7 nicht starten: Datei nicht gefunden\n");
}

TEST(CliCheck, CleanScheduleSucceedsSilently) {
    TTempDir dir;
    const std::string file = dir / "Tarvimo.cfg";
    // A good row and an unused line: neither is worth a message, so the status is 0 and nothing is
    // printed.
    const std::string original = ScheduleBytes(
        {{"", "gut", "/bin/true", "13.12.2004 10:00", AllDays("1 Tag"), ""}, {"", "", "", "", "", ""}});
    WriteBytes(file, original);
    const TCliResult result = RunCli({"check", "--file", file});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    // check only reads: the bytes have to be the same even when there is nothing to complain
    // about.
    EXPECT_EQ(ReadBytes(file), original);
}

// Output that does not arrive is a failure of every command: a script must not take lines
// lost on a full disk for written ones. Commands that have nothing to say still succeed.
TEST(CliOutput, LostStandardOutputFailsWithTheReason) {
    TTempDir dir;
    const std::string file = dir / "Tarvimo.cfg";
    WriteBytes(file, ScheduleBytes({{"", "gut", "/bin/true", "13.12.2004 10:00", AllDays("1 Tag"), ""}}));
    // add stands last because it is the one command here that changes the schedule; tick has no
    // --write. check appears with --json, which prints something even for a good schedule, while
    // plain check is silent and belongs to the loop below.
    const std::vector<std::vector<std::string>> printing = {
        {"--help"},
        {"--version"},
        {"list", "--file", file},
        {"list", "--json", "--file", file},
        {"next", "--from", "13.12.2004 09:00", "--count", "3", "--file", file},
        {"next", "--json", "--from", "13.12.2004 09:00", "--file", file},
        {"check", "--json", "--file", file},
        {"tick", "--at", "13.12.2004 10:00:00", "--file", file},
        {"export", "--format", "crontab", "--file", file},
        {"export", "--format", "kubernetes", "--image", "busybox", "--file", file},
        {"add", "--program", "/bin/true", "--at", "13.12.2004 11:00", "--cycle", "1 Tag Montag", "--file",
         file},
    };
    for (const auto& args : printing) {
        // /dev/full can be opened like a file, but each write to it fails with "No space left on
        // device", so no disk has to be filled.
        const TCliResult result = RunCliWritingTo("/dev/full", args);
        EXPECT_EQ(result.status, 2) << args[0] << ": " << result.err;
        // The reason is named where the lost bytes were still buffered at the end.
        EXPECT_NE(result.err.find("tarvimo-cli: cannot write standard output"), std::string::npos)
            << args[0] << ": " << result.err;
        if (args[0] == "list") {
            EXPECT_NE(result.err.find("output: No space left on device"), std::string::npos) << result.err;
        }
    }
    // check stays silent whether or not add stored its row before its output was lost: that row is
    // good as well, with /bin/true, and 13.12.2004 is the Monday its cycle allows.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"check", "--file", file}, {"disable", "1", "--file", file}}) {
        const TCliResult result = RunCliWritingTo("/dev/full", args);
        EXPECT_EQ(result.status, 0) << args[0] << ": " << result.err;
        EXPECT_EQ(result.err, "") << args[0];
    }
}

}  // namespace
