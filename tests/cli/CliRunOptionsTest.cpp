// The row options' own launches in tarvimo-cli run, with real processes: a missed run
// made up once ("Nachholen"), a failing program started again ("Wiederholen").

#include <gtest/gtest.h>
#include <signal.h>

#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "core/LaunchEvent.h"
#include "tests/cli/CliProcess.h"

using namespace tarvimo;
using namespace tarvimo::test;

namespace {

// A schedule with the options column after the five of every file.
std::string ScheduleWithOptions(const std::vector<std::vector<std::string>>& rows) {
    std::string bytes = ScheduleBytes(rows);
    bytes.insert(bytes.find("\r\n"), "\tOptionen");
    return bytes;
}

// The journal's start lines (and failed starts), read as the program reads them.
std::vector<TLaunchEvent> Starts(const std::string& file) {
    std::vector<TLaunchEvent> starts;
    std::istringstream lines(ReadBytes(file + ".journal").value_or(""));
    for (std::string line; std::getline(lines, line);) {
        const auto event = ParseJournalLine(line);
        if (event && (event->kind == TLaunchEventKind::Started || event->kind == TLaunchEventKind::Failed))
            starts.push_back(*event);
    }
    return starts;
}

}  // namespace

// A daily row two days past: the last missed run is made up once. A second scheduler on
// the file as it was before the first saved (as after a kill) finds the same miss, and the
// run made up already.
TEST(CliRunOptions, AMissedRunIsMadeUpOnceAcrossARestart) {
    TTempDir dir;
    const std::string file = dir / "Tarvimo.cfg";
    const std::time_t now = std::time(nullptr);
    const std::time_t past = now - 2 * 86400 - 3600;
    const std::string before =
        ScheduleWithOptions({{"", "Sicherung", "/bin/true", LocalText(past, "%d.%m.%Y %H:%M"),
                              std::string("1 Tag") + kAllDays, "", "Nachholen"}});
    WriteBytes(file, before);
    {
        TCliProcess scheduler({"run", "--file", file});
        ASSERT_TRUE(scheduler.WaitForOutput("\tcatchup\t1\t/bin/true\tok"))
            << scheduler.Out() << scheduler.Err();
        scheduler.Signal(SIGTERM);
        ASSERT_TRUE(scheduler.Finish());
    }
    std::vector<TLaunchEvent> starts = Starts(file);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].trigger, TLaunchTrigger::CatchUp);
    const std::int64_t lastMissed = starts[0].dueMs;
    EXPECT_NE(lastMissed, 0);
    // The next run went on as the roll-forward put it, past now.
    EXPECT_NE(ReadBytes(file)->find(LocalText(past + 3 * 86400, "%d.%m.%Y %H:%M")), std::string::npos);

    WriteBytes(file, before);
    TCliProcess again({"run", "--file", file});
    ASSERT_TRUE(again.WaitForOutput("\tmiss\t1\t/bin/true\t")) << again.Out() << again.Err();
    // Three ticks at least after the miss: a made-up run would have come at the first.
    const std::time_t seen = std::time(nullptr);
    while (std::time(nullptr) < seen + 3) again.WaitForOutput("\tcatchup\t", std::chrono::milliseconds(500));
    again.Signal(SIGTERM);
    const auto result = again.Finish();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->out.find("\tcatchup\t"), std::string::npos) << result->out;
    starts = Starts(file);
    EXPECT_EQ(starts.size(), 1u);
}

// "Wiederholen 2 mal alle 1 Sekunde" on a program that always fails: three starts in all,
// each retry a second or more after the start before it, all for the run that failed.
TEST(CliRunOptions, AFailingProgramIsStartedAgainAsOftenAsAllowedAndSpaced) {
    TTempDir dir;
    const std::string file = dir / "Tarvimo.cfg";
    const std::string due = DueNowText();
    const std::time_t dueAt = std::time(nullptr) / 60 * 60;
    WriteBytes(file, ScheduleWithOptions({{"", "Wackelig", "/bin/false", due, std::string("1 Tag") + kAllDays,
                                           "", "Wiederholen 2 mal alle 1 Sekunde"}}));
    TCliProcess scheduler({"run", "--file", file});
    ASSERT_TRUE(scheduler.WaitForOutput("\tlaunch\t1\t/bin/false\tok")) << scheduler.Out() << scheduler.Err();
    // The second retry's end, and time for a third retry that must not come.
    ASSERT_TRUE(scheduler.WaitForOutput("\tretry\t1\t/bin/false\tok"));
    const std::time_t second = std::time(nullptr);
    // Reads on while it waits (for a text that never comes).
    while (std::time(nullptr) < second + 5)
        scheduler.WaitForOutput("\tnever\t", std::chrono::milliseconds(500));
    scheduler.Signal(SIGTERM);
    const auto result = scheduler.Finish();
    ASSERT_TRUE(result);

    const std::vector<TLaunchEvent> starts = Starts(file);
    ASSERT_EQ(starts.size(), 3u) << result->out;
    EXPECT_EQ(starts[0].trigger, TLaunchTrigger::CommandLine);
    for (std::size_t i = 1; i < starts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(starts[i].trigger, TLaunchTrigger::Retry);
        EXPECT_EQ(starts[i].dueMs, starts[0].dueMs);
        EXPECT_GE(starts[i].startMs - starts[i - 1].startMs, 1000);
    }
    // Retries move no next run: it is the one the scheduled launch wrote, a day on.
    const std::string saved = *ReadBytes(file);
    EXPECT_NE(saved.find("\t" + LocalText(dueAt + 86400, "%d.%m.%Y %H:%M") + "\t"), std::string::npos)
        << saved;
}

// A scheduler stopped right after it noted a miss, before the next second could make it
// up: its miss line is the journal's last, the file already holds the next run. The
// scheduler after it makes the run up.
TEST(CliRunOptions, AMissLeftByAStoppedSchedulerIsMadeUpByTheNext) {
    TTempDir dir;
    const std::string file = dir / "Tarvimo.cfg";
    const std::time_t now = std::time(nullptr);
    const std::time_t missed = now - 3600 - now % 60;
    WriteBytes(
        file, ScheduleWithOptions({{"", "Sicherung", "/bin/true", LocalText(missed + 86400, "%d.%m.%Y %H:%M"),
                                    std::string("1 Tag") + kAllDays, "", "Nachholen"}}));
    TLaunchEvent miss;
    miss.kind = TLaunchEventKind::Missed;
    miss.trigger = TLaunchTrigger::CommandLine;
    miss.timeMs = miss.startMs = *ParseJournalTime(LocalText(now - 600, "%Y-%m-%d %H:%M:%S") + ".000");
    miss.dueMs = miss.lastDueMs = *ParseJournalTime(LocalText(missed, "%Y-%m-%d %H:%M:%S") + ".000");
    miss.missedCount = 1;
    miss.row = 1;
    miss.description = "Sicherung";
    miss.program = "/bin/true";
    miss.reason = "Tarvimo lief nicht";
    WriteBytes(file + ".journal", FormatJournalLine(miss));

    TCliProcess scheduler({"run", "--file", file});
    ASSERT_TRUE(scheduler.WaitForOutput("\tcatchup\t1\t/bin/true\tok")) << scheduler.Out() << scheduler.Err();
    scheduler.Signal(SIGTERM);
    ASSERT_TRUE(scheduler.Finish());
    const std::vector<TLaunchEvent> starts = Starts(file);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].trigger, TLaunchTrigger::CatchUp);
    EXPECT_EQ(starts[0].dueMs, miss.lastDueMs);
}

// A scheduler stopped while a retry was still to come: the next one makes the retries left,
// so the run is started as often in all as without the stop.
TEST(CliRunOptions, RetriesLeftWhenTheSchedulerStopsAreMadeByTheNext) {
    TTempDir dir;
    const std::string file = dir / "Tarvimo.cfg";
    WriteBytes(file, ScheduleWithOptions(
                         {{"", "Wackelig", "/bin/false", DueNowText(), std::string("1 Tag") + kAllDays, "",
                           "Wiederholen 2 mal alle 3 Sekunden"}}));
    {
        TCliProcess scheduler({"run", "--file", file});
        ASSERT_TRUE(scheduler.WaitForOutput("\tend\t1\t/bin/false\texit 1"))
            << scheduler.Out() << scheduler.Err();
        scheduler.Signal(SIGTERM);
        const auto result = scheduler.Finish();
        ASSERT_TRUE(result);
        ASSERT_EQ(result->out.find("\tretry\t"), std::string::npos) << "stopped before the first retry";
    }
    TCliProcess again({"run", "--file", file});
    ASSERT_TRUE(again.WaitForOutput("\tretry\t1\t/bin/false\tok")) << again.Out() << again.Err();
    const std::time_t first = std::time(nullptr);
    // Reads on while it waits (for a text that never comes): the second retry, and no third.
    while (std::time(nullptr) < first + 8) again.WaitForOutput("\tnever\t", std::chrono::milliseconds(500));
    again.Signal(SIGTERM);
    ASSERT_TRUE(again.Finish());
    const std::vector<TLaunchEvent> starts = Starts(file);
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_EQ(starts[1].trigger, TLaunchTrigger::Retry);
    EXPECT_EQ(starts[2].trigger, TLaunchTrigger::Retry);
    EXPECT_EQ(starts[2].dueMs, starts[0].dueMs);
    EXPECT_GE(starts[2].startMs - starts[1].startMs, 3000);
}
