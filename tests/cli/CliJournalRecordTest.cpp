// The journal as the record of what tarvimo-cli run did, where that is a race with real
// processes: a scheduler stopped while a program ends.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/LaunchEvent.h"
#include "journal/JournalFile.h"
#include "tests/cli/CliProcess.h"

using namespace tarvimo;
using namespace tarvimo::test;
namespace fs = std::filesystem;

namespace {

std::vector<TLaunchEvent> JournalEvents(const std::string& path) {
    std::vector<TLaunchEvent> events;
    for (const std::string& line : ReadJournalLines(path)) {
        if (auto event = ParseJournalLine(line)) events.push_back(std::move(*event));
    }
    return events;
}

// A program that ends while the scheduler is stopped: its end line keeps the time it ran,
// or says that it was noticed late, never the stop's length as its duration.
TEST(CliJournalRecord, AnEndSeenAfterAStopIsTheRealEndOrSaysItWasNoticedLate) {
    TTempDir dir;
    const std::string file = dir / "Tarvimo.cfg";
    WriteBytes(
        file,
        ScheduleBytes({{"", "Kurz", "/bin/sleep", DueNowText(), std::string("1 Stunde") + kAllDays, "0.3"}}));
    TCliProcess scheduler({"run", "--file", file});
    ASSERT_TRUE(scheduler.WaitForOutput("\tlaunch\t1\t")) << scheduler.Out() << scheduler.Err();
    scheduler.Signal(SIGSTOP);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    scheduler.Signal(SIGCONT);
    ASSERT_TRUE(scheduler.WaitForOutput("\tend\t1\t")) << scheduler.Out() << scheduler.Err();
    scheduler.Signal(SIGTERM);
    const auto result = scheduler.Finish();
    ASSERT_TRUE(result);

    const std::string journal = file + ".journal";
    std::vector<TLaunchEvent> ends;
    for (const TLaunchEvent& event : JournalEvents(journal))
        if (event.kind == TLaunchEventKind::Ended) ends.push_back(event);
    ASSERT_EQ(ends.size(), 1u);
    const TLaunchEvent& end = ends[0];
    EXPECT_EQ(OutcomeText(end), "exit 0");
    if (end.durationMs >= 0) {
        EXPECT_GE(end.durationMs, 250);
        EXPECT_LT(end.durationMs, 1000) << "timed when it was seen after the stop\n"
                                        << result->out << result->err;
        EXPECT_EQ(end.timeMs, end.startMs + end.durationMs);
    } else {
        // Noticed late: the time it was seen, after the stop.
        EXPECT_GE(end.timeMs - end.startMs, 1900);
    }
}

}  // namespace
