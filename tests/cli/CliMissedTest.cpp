// Runs a scheduler could not launch reach the journal as "miss" lines: a row long past at
// the start, and runs passed while the scheduler was stopped; `log --missed` shows them.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <ctime>
#include <string>
#include <thread>

#include "tests/cli/CliProcess.h"

using namespace tarvimo::test;

namespace {

std::string MissLines(const std::string& file) {
    const TCliResult log = RunCli({"log", "--file", file, "--missed"});
    EXPECT_EQ(log.status, 0) << log.err;
    return log.out;
}

}  // namespace

TEST(CliMissed, RunAtStartRecordsTheRunsMissedSinceTheJournalsLastLine) {
    TTempDir dir;
    const std::string file = dir / "Tarvimo.cfg";
    // 90 minutes ago, on the minute; every minute since was missed.
    const std::time_t now = std::time(nullptr);
    const std::time_t past = now - 90 * 60 - now % 60;
    WriteBytes(file, ScheduleBytes({{"", "Jede Minute", "/bin/true", LocalText(past, "%d.%m.%Y %H:%M"),
                                     std::string("1 Minuten") + kAllDays, ""},
                                    {"", "Sp\xE4ter", "/bin/true", "01.01.2099 10:00",
                                     std::string("1 Minuten") + kAllDays, ""}}));
    // A line of an earlier run, as any version wrote it.
    const std::string lastSeen = LocalText(past - 3600, "%Y-%m-%d %H:%M:%S") + ".250";
    WriteBytes(file + ".journal", "end\t" + lastSeen + "\t\t" + lastSeen +
                                      "\tcli\tprogram\t1\t4242\texit 0\t12\tJede Minute\t/bin/true\t\t\t\n");

    TCliProcess scheduler({"run", "--file", file});
    ASSERT_TRUE(scheduler.WaitForOutput("\tmiss\t1\t/bin/true\t")) << scheduler.Out() << scheduler.Err();
    scheduler.Signal(SIGTERM);
    ASSERT_TRUE(scheduler.Finish());

    const std::string since = "Tarvimo lief nicht (seit " + LocalText(past - 3600, "%d.%m.%Y %H:%M:%S") + ")";
    const std::string out = MissLines(file);
    // One line for the row, none for the row not due: time, miss, trigger, row, texts,
    // reason, count, first and last missed run.
    ASSERT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    const std::string first = LocalText(past, "%Y-%m-%d %H:%M:00.000");
    EXPECT_NE(out.find("\tmiss\tcli\t1\tJede Minute\t/bin/true\t\t" + since + "\t"), std::string::npos)
        << out;
    EXPECT_NE(out.find("\t" + first + "\t"), std::string::npos) << out;

    const TCliResult json = RunCli({"log", "--file", file, "--missed", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find("\"event\":\"miss\""), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"reason\":\"" + since + "\""), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"firstDue\":\"" + LocalText(past, "%Y-%m-%dT%H:%M:00")), std::string::npos)
        << json.out;
    // 90 or 91 runs, as the start fell in its minute.
    EXPECT_TRUE(json.out.find("\"count\":91") != std::string::npos ||
                json.out.find("\"count\":90") != std::string::npos)
        << json.out;
    // The old line still reads, and --failed does not take the miss.
    const TCliResult all = RunCli({"log", "--file", file, "--count", "100"});
    EXPECT_NE(all.out.find("\tend\tcli\t1\tJede Minute"), std::string::npos) << all.out;
    EXPECT_EQ(RunCli({"log", "--file", file, "--failed"}).out, "");
}

// The scheduler stopped (as a suspend stops it) past a run and then going on: the run
// is recorded as missed because nothing ticked meanwhile, and nothing is launched late.
TEST(CliMissed, RunStoppedPastARunRecordsItAsMissedWhenItGoesOn) {
    TTempDir dir;
    const std::string file = dir / "Tarvimo.cfg";
    const std::time_t now = std::time(nullptr);
    // The first minute at least five seconds ahead.
    const std::time_t due = (now + 5 + 59) / 60 * 60;
    WriteBytes(file, ScheduleBytes({{"", "Angehalten", "/bin/true", LocalText(due, "%d.%m.%Y %H:%M"),
                                     std::string("1 Tag") + kAllDays, ""}}));
    TCliProcess scheduler({"run", "--file", file});
    ASSERT_TRUE(scheduler.WaitForOutput("Zeitplaner l\xC3\xA4uft")) << scheduler.Err();
    ASSERT_LT(std::time(nullptr), due) << "too slow to stop it before its run";
    scheduler.Signal(SIGSTOP);
    // Past the run's minute, so it is no longer due when the scheduler goes on.
    while (std::time(nullptr) < due + 62) std::this_thread::sleep_for(std::chrono::milliseconds(500));
    scheduler.Signal(SIGCONT);
    ASSERT_TRUE(scheduler.WaitForOutput("\tmiss\t1\t/bin/true\t")) << scheduler.Out();
    scheduler.Signal(SIGTERM);
    const auto result = scheduler.Finish();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->out.find("\tlaunch\t"), std::string::npos) << result->out;

    const std::string out = MissLines(file);
    ASSERT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_NE(out.find("\tRechner schlief oder Tarvimo war angehalten\t1\t" +
                       LocalText(due, "%Y-%m-%d %H:%M:00.000") + "\t" +
                       LocalText(due, "%Y-%m-%d %H:%M:00.000") + "\n"),
              std::string::npos)
        << out;
    // Rolled to the next day.
    EXPECT_NE(ReadBytes(file)->find(LocalText(due + 86400, "%d.%m.%Y %H:%M")), std::string::npos);
}
