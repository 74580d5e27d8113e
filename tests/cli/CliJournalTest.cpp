// tarvimo-cli run writes the launch journal and logs each program's end; tarvimo-cli log
// reads the journal back.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/CliProcess.h"

using namespace tarvimo::test;
namespace fs = std::filesystem;

namespace {

// Splits command output into lines and each line at its tabs. Empty fields are kept, so a line has
// one field more than it has tabs: "a\t\tb" gives "a", "" and "b". The column checks in the tests
// rely on this. A newline at the end of the output adds no empty line, and empty output gives no
// lines at all.
std::vector<std::vector<std::string>> Lines(const std::string& out) {
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::size_t from = 0;
        for (std::size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
            fields.push_back(line.substr(from, tab - from));
        // The rest after the last tab is added even when empty, so a line that ends in a tab still
        // has its last column.
        fields.push_back(line.substr(from));
        lines.push_back(fields);
    }
    return lines;
}

// Gives each test a fresh folder with three due rows, which the tests know by number: row 1 writes
// to both streams and exits 3, row 2 names a program that does not exist, row 3 succeeds. One run
// therefore journals two starts, one failed start and two ends.
class CliJournal : public testing::Test {
protected:
    void SetUp() override {
        file_ = dir_ / "Tarvimo.cfg";
        script_ = dir_ / "sicherung.sh";
        WriteBytes(script_, "#!/bin/sh\necho \"stdout $1\"\necho 'stderr hier' >&2\nexit 3\n");
        chmod(script_.c_str(), 0755);
        const std::string due = DueNowText();
        // With a cycle of a day, no row comes due a second time during a test, so the exact line
        // counts hold.
        const std::string cycle = std::string("1 Tag") + kAllDays;
        // The description is written with the single byte E4 for the umlaut, while log is expected
        // to print it as UTF-8 (C3 A4). The hex escape ends at the "g" because that is no hex
        // digit; a letter from a to f there would be taken into the escape.
        WriteBytes(file_, ScheduleBytes({{"", "T\xE4gliche Sicherung", script_, due, cycle, "eins"},
                                         {"", "Fehlt", (dir_ / "fehlt").string(), due, cycle, ""},
                                         {"", "Gut", "/bin/echo", due, cycle, "alles gut"}}));
    }

    // Runs the scheduler until it logged the ends of both started programs.
    std::string RunUntilEnds() {
        TCliProcess scheduler({"run", "--file", file_});
        EXPECT_TRUE(scheduler.WaitForOutput("\tend\t1\t")) << scheduler.Out() << scheduler.Err();
        EXPECT_TRUE(scheduler.WaitForOutput("\tend\t3\t")) << scheduler.Out() << scheduler.Err();
        scheduler.Signal(SIGTERM);
        const auto result = scheduler.Finish();
        EXPECT_TRUE(result);
        return result ? result->out : std::string();
    }

    TTempDir dir_;
    std::string file_;
    std::string script_;
};

TEST_F(CliJournal, RunLogsEachProgramsEndAndKeepsItsOutputOutOfItsOwn) {
    const std::string out = RunUntilEnds();
    bool sawEnd = false;
    for (const auto& fields : Lines(out)) {
        // Every line is one of run's own: clock, then a known kind.
        ASSERT_GE(fields.size(), 2u) << out;
        const std::string& kind = fields[1];
        // "skip" is missing from the list on purpose: the journal is new, so there is no earlier
        // start to skip.
        EXPECT_TRUE(kind == "info" || kind == "launch" || kind == "end" || kind == "status" ||
                    kind == "error")
            << "a started program wrote into run's output: " << out;
        if (kind == "end" && fields[2] == "1") {
            sawEnd = true;
            ASSERT_EQ(fields.size(), 8u);
            EXPECT_EQ(fields[3], script_);
            EXPECT_EQ(fields[4], "exit 3");
            // The expected text ends in a backslash and an "n", not in a newline. Output is
            // escaped so that it stays within one log line; a raw newline would break the record
            // in two and the field count above would fail.
            EXPECT_EQ(fields[6], "stdout eins\\n");
            EXPECT_EQ(fields[7], "stderr hier\\n");
        }
    }
    EXPECT_TRUE(sawEnd) << out;
    // The newline in the searched text pins "fail" as the last field of the launch line.
    EXPECT_NE(out.find("\tlaunch\t2\t" + (dir_ / "fehlt").string() + "\tfail\n"), std::string::npos) << out;
}

TEST_F(CliJournal, LogPrintsTheJournalFilteredByRowFailureAndCount) {
    RunUntilEnds();
    ASSERT_TRUE(fs::exists(file_ + ".journal"));

    // A count of 100 is far above the five lines expected, so it cuts nothing off.
    const TCliResult all = RunCli({"log", "--file", file_, "--count", "100"});
    ASSERT_EQ(all.status, 0) << all.err;
    const auto lines = Lines(all.out);
    ASSERT_EQ(lines.size(), 5u) << all.out;  // two starts, a failed start, two ends
    for (const auto& fields : lines) {
        ASSERT_EQ(fields.size(), 11u) << all.out;
        EXPECT_EQ(fields[2], "cli");
    }

    const TCliResult row1 = RunCli({"log", "--file", file_, "--row", "1"});
    const auto row1Lines = Lines(row1.out);
    ASSERT_EQ(row1Lines.size(), 2u) << row1.out;
    EXPECT_EQ(row1Lines[0][1], "start");
    EXPECT_EQ(row1Lines[0][4], "T\xC3\xA4gliche Sicherung");
    EXPECT_EQ(row1Lines[0][6], "eins");
    EXPECT_EQ(row1Lines[1][1], "end");
    EXPECT_EQ(row1Lines[1][7], "exit 3");
    EXPECT_GE(std::stoll(row1Lines[1][8]), 0);
    EXPECT_EQ(row1Lines[1][9], "stdout eins\\n");
    EXPECT_EQ(row1Lines[1][10], "stderr hier\\n");

    const TCliResult failed = RunCli({"log", "--file", file_, "--failed"});
    const auto failedLines = Lines(failed.out);
    // The two are the end of row 1 with exit 3 and the failed start of row 2. The start line of
    // row 1 is not among them, although that run failed later.
    ASSERT_EQ(failedLines.size(), 2u) << failed.out;
    for (const auto& fields : failedLines) EXPECT_NE(fields[3], "3") << failed.out;
    // The failed start is found by its kind, so the check does not depend on which of the two
    // lines comes first.
    bool sawMissing = false;
    for (const auto& fields : failedLines) {
        if (fields[1] == "fail") {
            sawMissing = true;
            EXPECT_EQ(fields[7], "Datei nicht gefunden");
        }
    }
    EXPECT_TRUE(sawMissing) << failed.out;

    const TCliResult last = RunCli({"log", "--file", file_, "--count", "1"});
    ASSERT_EQ(Lines(last.out).size(), 1u);
    // Either row 1 or row 3 may end last, so the expected line is taken from the full listing
    // instead of being spelled out.
    EXPECT_EQ(Lines(last.out)[0], lines.back()) << "newest last";
}

// A row removed since its launches: the row that moved up into its number does not take
// them over, and keeps its own, which were made under its old number.
TEST_F(CliJournal, LogRowFollowsTheRowNotItsNumberAtTheLaunch) {
    RunUntilEnds();
    // Removing row 1 makes "Fehlt" the new row 1, though its launch was journalled under number 2.
    // A filter on the journalled number would instead return the two lines of the removed row.
    ASSERT_EQ(RunCli({"remove", "1", "--file", file_}).status, 0);

    const TCliResult row1 = RunCli({"log", "--file", file_, "--row", "1", "--count", "100"});
    ASSERT_EQ(row1.status, 0) << row1.err;
    const auto lines = Lines(row1.out);
    ASSERT_EQ(lines.size(), 1u) << row1.out;
    EXPECT_EQ(lines[0][1], "fail");
    EXPECT_EQ(lines[0][3], "2") << "the number it had at the launch";
    EXPECT_EQ(lines[0][4], "Fehlt");

    // The journal still holds lines made under number 3, but the number is checked against the
    // schedule, which now has two rows.
    const TCliResult gone = RunCli({"log", "--file", file_, "--row", "3"});
    EXPECT_EQ(gone.status, 2);
    EXPECT_NE(gone.err.find("no row 3: the schedule has rows 1 to 2"), std::string::npos) << gone.err;
}

// A FIFO in the journal's place (nobody reading it) must neither hold the programs' ends
// nor the end of run.
TEST_F(CliJournal, RunGoesOnAndEndsAtOnceWhenTheJournalIsAFifo) {
    const std::string journal = file_ + ".journal";
    // Opening a FIFO for writing blocks by default until someone reads it, so a plain open of the
    // journal would hang here.
    ASSERT_EQ(mkfifo(journal.c_str(), 0600), 0);
    TCliProcess scheduler({"run", "--file", file_});
    EXPECT_TRUE(scheduler.WaitForOutput("\tend\t1\t", std::chrono::seconds(10))) << scheduler.Out();
    EXPECT_TRUE(
        scheduler.WaitForOutput("cannot write the launch journal: " + journal + ": not a regular file"))
        << scheduler.Out();
    scheduler.Signal(SIGTERM);
    const auto begin = std::chrono::steady_clock::now();
    // Finish may wait longer than the three seconds allowed below, so a slow end is told apart
    // from one that does not come. Status 0 shows that an unwritable journal does not fail the
    // run.
    const auto result = scheduler.Finish(std::chrono::seconds(5));
    ASSERT_TRUE(result) << "run did not end on SIGTERM";
    EXPECT_EQ(result->status, 0) << result->err;
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(3));
}

// log reads only a regular file; anything else is refused with the reason, at once.
TEST(CliLog, RefusesAJournalThatIsNoRegularFile) {
    TTempDir dir;
    const std::string file = dir / "Tarvimo.cfg";
    WriteBytes(file, ScheduleBytes({}));
    const std::string journal = file + ".journal";
    fs::create_directory(journal);
    const TCliResult folder = RunCli({"log", "--file", file});
    EXPECT_EQ(folder.status, 2);
    EXPECT_EQ(folder.out, "");
    EXPECT_NE(folder.err.find(journal + ": not a regular file"), std::string::npos) << folder.err;

    // The folder has to go first, because mkfifo fails when the name is taken.
    fs::remove(journal);
    ASSERT_EQ(mkfifo(journal.c_str(), 0600), 0);
    // Started as a process so that Finish can limit the wait: opening a FIFO for reading blocks
    // while nobody writes to it.
    TCliProcess log({"log", "--file", file});
    const auto fifo = log.Finish(std::chrono::seconds(5));
    ASSERT_TRUE(fifo) << "log waits for a writer at the FIFO's other end";
    EXPECT_EQ(fifo->status, 2);
    EXPECT_NE(fifo->err.find(journal + ": not a regular file"), std::string::npos) << fifo->err;
}

// A line of a later version (a trigger or event this one does not know) is passed over
// whole, and the lines around it are read as ever.
TEST(CliLog, PassesOverALineItCannotRead) {
    TTempDir dir;
    const std::string file = dir / "Tarvimo.cfg";
    WriteBytes(file, ScheduleBytes({}));
    // A journal line has 15 fields here, while log prints 11 in its own order: the trigger "now"
    // is the fifth field in the journal and the third column of log.
    const std::string start =
        "start\t2026-12-16 08:00:00.000\t\t2026-12-16 "
        "08:00:00.000\tnow\tprogram\t1\t42\t\t\tA\t/bin/a\t-x\t\t\n";
    std::string later = start;
    // The five characters replaced are "now" with both its tabs, so the trigger is the one field
    // that changes.
    later.replace(later.find("\tnow\t"), 5, "\tlater\t");
    // Two of the four lines are readable, the first and the last. The last one shows that reading
    // goes on after the lines passed over.
    WriteBytes(file + ".journal", start + later + "torn\n" + start);
    const TCliResult log = RunCli({"log", "--file", file});
    EXPECT_EQ(log.status, 0) << log.err;
    EXPECT_EQ(Lines(log.out).size(), 2u) << log.out;
    for (const auto& fields : Lines(log.out)) {
        ASSERT_EQ(fields.size(), 11u) << log.out;
        EXPECT_EQ(fields[2], "now");
        EXPECT_EQ(fields[6], "-x");
    }
}

TEST(CliLog, EmptyWithoutJournalAndRefusesBadOptions) {
    TTempDir dir;
    const std::string file = dir / "Tarvimo.cfg";
    WriteBytes(file, ScheduleBytes({}));
    // A journal that does not exist yet counts as an empty one, whereas a missing schedule file is
    // an error.
    const TCliResult empty = RunCli({"log", "--file", file});
    EXPECT_EQ(empty.status, 0) << empty.err;
    EXPECT_EQ(empty.out, "");
    EXPECT_EQ(RunCli({"log", "--file", dir / "fehlt.cfg"}).status, 2);
    EXPECT_EQ(RunCli({"log", "--file", file, "--row", "0"}).status, 2);
    EXPECT_EQ(RunCli({"log", "--file", file, "--row", "x"}).status, 2);
    // The option --failed belongs to log, and next refuses it.
    EXPECT_EQ(RunCli({"next", "--file", file, "--failed"}).status, 2);
}

// The journal's lines and the scheduler's log count as output too: lost, they fail the
// command; the scheduler itself goes on and says so once.
TEST_F(CliJournal, LogAndRunFailWhenTheirOutputIsLost) {
    // The journal needs lines first: with nothing to print, log would have no output to lose.
    // Writes to /dev/full fail as if the disk were full.
    RunUntilEnds();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"log", "--file", file_}, {"log", "--json", "--file", file_}}) {
        const TCliResult result = RunCliWritingTo("/dev/full", args);
        EXPECT_EQ(result.status, 2) << result.err;
        EXPECT_NE(result.err.find("cannot write standard output"), std::string::npos) << result.err;
    }

    TCliProcess scheduler({"run", "--file", file_}, std::nullopt, TARVIMO_CLI, "/dev/full");
    const auto until = std::chrono::steady_clock::now() + kPatience;
    // Standard output goes to /dev/full, so the message is looked for in Err(). Waiting for
    // "never", which is not expected to appear, serves as a pause of up to 200 ms between looks.
    // The loop also ends at the deadline, and the check of the message after Finish then fails.
    while (scheduler.Err().find("goes on without its log") == std::string::npos &&
           std::chrono::steady_clock::now() < until) {
        scheduler.WaitForOutput("never", std::chrono::milliseconds(200));
    }
    scheduler.Signal(SIGTERM);
    const auto result = scheduler.Finish();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 2) << result->err;
    EXPECT_NE(result->err.find("the scheduler goes on without its log"), std::string::npos) << result->err;
    EXPECT_NE(result->err.find("cannot write standard output"), std::string::npos) << result->err;
}

// A standard output the caller closed is no number for the scheduler's lock or journal to
// take: the log lines go nowhere, and the end says so.
TEST_F(CliJournal, RunWithClosedOutputWritesItsLogIntoNoFile) {
    // With sh -c, the arguments after the command become $0 and $1, here the program and the
    // schedule file. ">&-" closes descriptor 1, and since open returns the lowest free number, the
    // next file opened could become standard output. Thanks to exec the scheduler replaces the
    // shell, so SIGTERM reaches it directly.
    TCliProcess scheduler({"-c", "exec \"$0\" run --file \"$1\" >&-", TARVIMO_CLI, file_}, std::nullopt,
                          "/bin/sh");
    const auto until = std::chrono::steady_clock::now() + kPatience;
    while (scheduler.Err().find("goes on without its log") == std::string::npos &&
           std::chrono::steady_clock::now() < until) {
        scheduler.WaitForOutput("never", std::chrono::milliseconds(200));
    }
    // Leaves time for further log lines to reach a wrong file before the files are read.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    scheduler.Signal(SIGTERM);
    const auto result = scheduler.Finish();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 2) << result->err;
    for (const std::string& name : {file_ + ".lock", file_ + ".journal", file_}) {
        // A file for which ReadBytes gives no value counts as empty and passes.
        EXPECT_EQ(ReadBytes(name).value_or("").find("Zeitplaner"), std::string::npos) << name;
    }
}

}  // namespace
