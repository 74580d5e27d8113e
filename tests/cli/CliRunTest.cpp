// tarvimo-cli run: real launches of a recording script, the lock, re-reading the file and
// stopping on a signal.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/cli/CliProcess.h"

using namespace tarvimo::test;
namespace fs = std::filesystem;

namespace {

// Writes its arguments, one a line, into <script>.out, atomically.
std::string MakeRecorder(const TTempDir& dir) {
    const fs::path script = dir / "rec.sh";
    // printf repeats its format for each argument, so an argument with a blank in it still fills
    // one line. The rename happens within one folder and only after the text was written.
    WriteBytes(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0.out\"\n");
    chmod(script.c_str(), 0755);
    return script;
}

// Returns as soon as the file can be opened, whatever it holds by then, so the writer has to move
// a finished file into place. Gives nullopt after kPatience.
std::optional<std::string> WaitForFile(const fs::path& path) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto bytes = ReadBytes(path)) return bytes;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
}

class CliRun : public ::testing::TestWithParam<int> {};

TEST_P(CliRun, LaunchesDueRowSavesNextRunAndStopsOnSignal) {
    TTempDir dir;
    const std::string file = dir / "Tarvimo.cfg";
    const std::string recorder = MakeRecorder(dir);
    const std::string due = DueNowText();
    WriteBytes(file, ScheduleBytes({{"", "Aufzeichnung", recorder, due, std::string("1 Stunde") + kAllDays,
                                     " eins \"zwei drei\" "}}));

    TCliProcess scheduler({"run", "--file", file});
    const auto record = WaitForFile(recorder + ".out");
    ASSERT_TRUE(record) << scheduler.Out() << scheduler.Err();
    EXPECT_EQ(*record, "eins\nzwei drei\n");
    ASSERT_TRUE(scheduler.WaitForOutput("\tlaunch\t1\t" + recorder + "\tok\n")) << scheduler.Out();
    EXPECT_NE(scheduler.Out().find("\tinfo\tZeitplaner l\xC3\xA4uft: " + file), std::string::npos);

    // A second scheduler on the same file would start everything twice.
    const TCliResult second = RunCli({"run", "--file", file});
    EXPECT_EQ(second.status, 75);
    EXPECT_EQ(second.out, "");
    EXPECT_NE(second.err.find("another scheduler is already running"), std::string::npos) << second.err;

    // The moved next run is in the file, so a restart does not launch the row again. Next
    // runs count wall-clock minutes, so the hour is added as UTC, free of clock changes.
    std::tm wall{};
    strptime(due.c_str(), "%d.%m.%Y %H:%M", &wall);
    const std::time_t later = timegm(&wall) + 3600;
    gmtime_r(&later, &wall);
    char laterText[32];
    std::strftime(laterText, sizeof laterText, "%d.%m.%Y %H:%M", &wall);
    const std::string expectedLine = "\tAufzeichnung\t" + recorder + "\t" + laterText + "\t";
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (ReadBytes(file)->find(expectedLine) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_NE(ReadBytes(file)->find(expectedLine), std::string::npos) << *ReadBytes(file);

    scheduler.Signal(GetParam());
    const auto result = scheduler.Finish();
    ASSERT_TRUE(result) << "did not stop on the signal";
    EXPECT_EQ(result->status, 0) << result->err;
    EXPECT_NE(result->out.find("\tinfo\tZeitplaner beendet\n"), std::string::npos) << result->out;
    EXPECT_EQ(Count(result->out, "\tlaunch\t"), 1u) << result->out;

    // The lock went with the process.
    fs::remove(recorder + ".out");
    TCliProcess again({"run", "--file", file});
    EXPECT_TRUE(again.WaitForOutput("Zeitplaner l\xC3\xA4uft")) << again.Err();
    again.Signal(SIGTERM);
    const auto againResult = again.Finish();
    ASSERT_TRUE(againResult);
    EXPECT_EQ(againResult->status, 0);
    EXPECT_EQ(Count(againResult->out, "\tlaunch\t"), 0u) << againResult->out;
    EXPECT_FALSE(fs::exists(recorder + ".out"));
}

INSTANTIATE_TEST_SUITE_P(Cli, CliRun, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) { return info.param == SIGTERM ? "SIGTERM" : "SIGINT"; });

TEST(CliRunFile, ReadsTheFileAgainWhenItChanges) {
    TTempDir dir;
    const std::string file = dir / "Tarvimo.cfg";
    const std::string recorder = MakeRecorder(dir);
    // The only row is due in 2099, so a launch has to come from the file that replaces this one.
    WriteBytes(file, ScheduleBytes({{"", "sp\xE4ter", "/bin/true", "01.01.2099 10:00",
                                     std::string("1 Tag") + kAllDays, ""}}));
    TCliProcess scheduler({"run", "--file", file});
    ASSERT_TRUE(scheduler.WaitForOutput("Zeitplaner l\xC3\xA4uft")) << scheduler.Err();

    // Saved the way editors do: a new file renamed over the old one.
    const std::string due = DueNowText();
    WriteBytes(dir / "new.cfg",
               ScheduleBytes(
                   {{"", "sp\xE4ter", "/bin/true", "01.01.2099 10:00", std::string("1 Tag") + kAllDays, ""},
                    {"", "jetzt", recorder, due, std::string("1 Tag") + kAllDays, "neu"},
                    {"", "kaputt", "/bin/true", due, "zwei Tage Montag", ""}}));
    fs::rename(dir / "new.cfg", file);

    const auto record = WaitForFile(recorder + ".out");
    ASSERT_TRUE(record) << scheduler.Out() << scheduler.Err();
    EXPECT_EQ(*record, "neu\n");
    ASSERT_TRUE(scheduler.WaitForOutput("\tlaunch\t2\t" + recorder + "\tok\n")) << scheduler.Out();
    EXPECT_NE(scheduler.Out().find("\tinfo\tZeitplan neu gelesen (3 Zeilen)\n"), std::string::npos);
    // A problem row is logged when it appears, not every second.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    scheduler.Signal(SIGTERM);
    const auto result = scheduler.Finish();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 0);
    // Finish has read the output to its end, so the count also covers the ticks during the sleep.
    // Row 3 is the problem row: its cycle "zwei Tage Montag" is not accepted.
    EXPECT_EQ(Count(result->out, "\tstatus\tUng\xC3\xBCltige Zykluseingabe in Zeile 3\n"), 1u) << result->out;
}

// The scheduler goes on with the table it read again, whose columns another program may
// have put in another order: the next run it moves is saved all the same, so the row does
// not start again after a restart.
TEST(CliRunFile, SavesNextRunsOfAFileReadAgainWithItsColumnsMoved) {
    TTempDir dir;
    const std::string file = dir / "Tarvimo.cfg";
    const std::string recorder = MakeRecorder(dir);
    WriteBytes(file, ScheduleBytes({{"", "sp\xE4ter", "/bin/true", "01.01.2099 10:00",
                                     std::string("1 Tag") + kAllDays, ""}}));
    TCliProcess scheduler({"run", "--file", file});
    ASSERT_TRUE(scheduler.WaitForOutput("Zeitplaner l\xC3\xA4uft")) << scheduler.Err();

    const std::string due = DueNowText();
    const std::string cycle = std::string("1 Tag") + kAllDays;
    WriteBytes(dir / "new.cfg",
               "\tBeschreibung\tProgramm\tZyklus\tAusf\xFChrung\tParameter\r\n"
               "\tjetzt\t" +
                   recorder + "\t" + cycle + "\t" + due + "\tneu\r\n");
    fs::rename(dir / "new.cfg", file);
    ASSERT_TRUE(scheduler.WaitForOutput("\tlaunch\t1\t" + recorder + "\tok\n")) << scheduler.Out();

    std::tm wall{};
    strptime(due.c_str(), "%d.%m.%Y %H:%M", &wall);
    const std::time_t later = timegm(&wall) + 24 * 3600;
    gmtime_r(&later, &wall);
    char laterText[32];
    std::strftime(laterText, sizeof laterText, "%d.%m.%Y %H:%M", &wall);
    const std::string expectedLine = "\tjetzt\t" + recorder + "\t" + cycle + "\t" + laterText + "\tneu\r\n";
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (ReadBytes(file)->find(expectedLine) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_NE(ReadBytes(file)->find(expectedLine), std::string::npos) << *ReadBytes(file);
    scheduler.Signal(SIGTERM);
    const auto result = scheduler.Finish();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 0);
    EXPECT_EQ(Count(result->out, "\tlaunch\t"), 1u) << result->out;
}

// Every wait of every thread of a process that ended so far.
long WaitsEnded(pid_t pid) {
    long switches = 0;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) switches += std::stol(line.substr(24));
    }
    return switches;
}

// A next-run text for the minute after now, and that minute as the log's clock shows it.
struct TNextMinute {
    std::string nextRun;
    std::string logClock;
    std::time_t at;
};
TNextMinute NextMinute() {
    const std::time_t at = (std::time(nullptr) / 60 + 1) * 60;
    std::tm local{};
    localtime_r(&at, &local);
    char nextRun[32];
    char logClock[32];
    std::strftime(nextRun, sizeof nextRun, "%d.%m.%Y %H:%M", &local);
    std::strftime(logClock, sizeof logClock, "%d.%m.%Y %H.%M.%S", &local);
    return {nextRun, logClock, at};
}

// Between launches run sleeps, yet it launches on the second a row is due and takes a
// file saved meanwhile at once.
TEST(CliRunSleeps, LaunchesOnTheSecondAndTakesAnOutsideEditWhileAsleep) {
    // Room in this minute for the edit and a stretch of sleep before the next one.
    std::tm local{};
    const std::time_t start = std::time(nullptr);
    localtime_r(&start, &local);
    if (local.tm_sec > 35) std::this_thread::sleep_for(std::chrono::seconds(61 - local.tm_sec));
    const TNextMinute next = NextMinute();

    TTempDir dir;
    const std::string file = dir / "Tarvimo.cfg";
    const std::string recorder = MakeRecorder(dir);
    WriteBytes(
        file,
        ScheduleBytes({{"", "zur Minute", "/bin/true", next.nextRun, std::string("1 Tag") + kAllDays, ""}}));
    TCliProcess scheduler({"run", "--file", file});
    ASSERT_TRUE(scheduler.WaitForOutput("Zeitplaner l\xC3\xA4uft")) << scheduler.Err();

    // Another program adds a row due now: nothing else would wake the scheduler before
    // the next minute.
    const TCliResult added = RunCli({"add", "--file", file, "--program", recorder, "--params", "neu", "--at",
                                     DueNowText(), "--cycle", std::string("1 Tag") + kAllDays});
    ASSERT_EQ(added.status, 0) << added.err;
    ASSERT_TRUE(scheduler.WaitForOutput("\tlaunch\t2\t" + recorder + "\tok\n", std::chrono::seconds(8)))
        << scheduler.Out();
    EXPECT_EQ(WaitForFile(recorder + ".out"), "neu\n");
    ASSERT_TRUE(scheduler.WaitForOutput("\tend\t2\t" + recorder)) << scheduler.Out();
    ASSERT_LT(std::time(nullptr), next.at - 5) << "too slow to see it sleep";

    // Asleep until the minute: a scheduler ticking every second would wake once a second.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const long before = WaitsEnded(scheduler.Pid());
    const auto asleepFrom = std::chrono::steady_clock::now();
    while (std::time(nullptr) < next.at - 1) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const long woken = WaitsEnded(scheduler.Pid()) - before;
    const auto asleep =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - asleepFrom);
    EXPECT_LE(woken, 2) << "over " << asleep.count() << " s";

    // On the second the minute begins.
    ASSERT_TRUE(
        scheduler.WaitForOutput(next.logClock + "\tlaunch\t1\t/bin/true\tok\n", std::chrono::seconds(5)))
        << scheduler.Out();
    scheduler.Signal(SIGTERM);
    const auto result = scheduler.Finish();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 0);
    EXPECT_EQ(Count(result->out, "\tlaunch\t"), 2u) << result->out;
}

}  // namespace
