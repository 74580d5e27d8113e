// tarvimo-cli run with the rows' options "Einzeln" and "Höchstens": real programs, real
// signals. A row is made due again by saving the file anew with its next run at this
// second, as another program saving the schedule would.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/CliProcess.h"

using namespace tarvimo::test;
namespace fs = std::filesystem;

namespace {

// The current second as a next run, "03.01.2027 14:30:05".
std::string NowText() {
    return LocalText(std::time(nullptr), "%d.%m.%Y %H:%M:%S");
}

class CliRunLimits : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("TZ", "Europe/Berlin", 1);
        ::setenv("LANG", "C.UTF-8", 1);
        ::setenv("XDG_STATE_HOME", state_.Path().c_str(), 1);
    }
    void TearDown() override { ::unsetenv("XDG_STATE_HOME"); }

    // The rows under the captions with "Optionen" beside "Parameter", saved as a new file
    // renamed over the old one.
    void Save(const std::vector<std::vector<std::string>>& rows) {
        std::string bytes = "\tBeschreibung\tProgramm\tAusf\xFChrung\tZyklus\tParameter\tOptionen\r\n";
        for (const auto& row : rows) {
            for (std::size_t i = 0; i < row.size(); ++i) bytes += (i ? "\t" : "") + row[i];
            bytes += "\r\n";
        }
        const fs::path next = dir_ / "next.cfg";
        WriteBytes(next, bytes);
        fs::rename(next, file_);
    }
    std::string Script(const std::string& name, const std::string& body) {
        const std::string path = dir_ / name;
        WriteBytes(path, "#!/bin/sh\n" + body);
        ::chmod(path.c_str(), 0755);
        return path;
    }
    std::string Journal() const { return ReadBytes(file_ + ".journal").value_or(""); }

    TTempDir dir_;
    TTempDir state_;
    std::string file_ = dir_ / "Tarvimo.cfg";
};

// A one-minute row whose program outlasts the next due run: that run is skipped while
// the first still runs, and the one after it starts once the first has ended.
TEST_F(CliRunLimits, ARowRunOnceAtATimeIsSkippedWhileItsRunRunsAndStartsAfterItEnded) {
    // Kept clear of the minute's end, so the next runs the scheduler writes (to the
    // minute) are not due while the test runs.
    while (std::time(nullptr) % 60 > 30) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::string program = Script("lang.sh",
                                       "echo start >> \"$0.out\"\ni=0\nwhile [ ! -e \"$0.frei\" ] && [ $i "
                                       "-lt 600 ]; do sleep 0.05; i=$((i + 1)); done\n");
    const auto row = [&] {
        return std::vector<std::string>{"", "Lang",   program, NowText(), std::string("1 Minute") + kAllDays,
                                        "", "Einzeln"};
    };
    const auto starts = [&] { return Count(ReadBytes(program + ".out").value_or(""), "start"); };
    Save({row()});
    TCliProcess scheduler({"run", "--file", file_});
    ASSERT_TRUE(scheduler.WaitForOutput("\tlaunch\t1\t")) << scheduler.Out() << scheduler.Err();
    ASSERT_TRUE(WaitUntil([&] { return starts() == 1; }));

    std::this_thread::sleep_for(std::chrono::seconds(1));  // another second, another due run
    Save({row()});
    ASSERT_TRUE(scheduler.WaitForOutput("\tskip\t1\t")) << scheduler.Out() << scheduler.Err();
    EXPECT_NE(scheduler.Out().find("\tskip\t1\t" + program + "\tl\xC3\xA4uft noch (gestartet um "),
              std::string::npos)
        << scheduler.Out();
    EXPECT_EQ(starts(), 1u);

    WriteBytes(program + ".frei", "");
    ASSERT_TRUE(scheduler.WaitForOutput("\tend\t1\t" + program + "\texit 0")) << scheduler.Out();
    Save({row()});
    ASSERT_TRUE(WaitUntil([&] { return starts() == 2; })) << ReadBytes(file_).value_or("") << Journal();
    scheduler.Signal(SIGTERM);
    const auto result = scheduler.Finish();
    ASSERT_TRUE(result);
    EXPECT_EQ(Count(result->out, "\tlaunch\t1\t"), 2u) << result->out;
    EXPECT_EQ(Count(result->out, "\tskip\t"), 1u) << result->out;

    const std::string journal = Journal();
    EXPECT_EQ(Count(journal, "start\t"), 2u) << journal;
    EXPECT_EQ(Count(journal, "skip\t"), 1u) << journal;
    EXPECT_EQ(Count(journal, "\tl\xC3\xA4uft noch (gestartet um "), 1u) << journal;
    const TCliResult log = RunCli({"log", "--count", "10", "--file", file_});
    EXPECT_EQ(log.status, 0) << log.err;
    EXPECT_EQ(Count(log.out, "\tskip\tcli\t"), 1u) << log.out;
}

// Two rows limited to a second: the program that obeys SIGTERM ends by it, the one that
// traps it gets SIGKILL ten seconds later; both ends say "Zeitlimit" and count as failures.
TEST_F(CliRunLimits, ARunOutlivingItsLimitGetsSigtermThenSigkill) {
    const std::string trapped = dir_ / "trap.log";
    const std::string stubborn =
        Script("stur.sh", "trap 'echo TERM >> \"" + trapped +
                              "\"' TERM\ni=0\nwhile [ $i -lt 300 ]; do sleep 0.1; i=$((i + 1)); done\n");
    const std::string due = DueNowText();
    Save({{"", "Folgsam", "/bin/sleep", due, std::string("1 Stunde") + kAllDays, "60",
           "H\xF6"
           "chstens 1 Sekunde"},
          {"", "Stur", stubborn, due, std::string("1 Stunde") + kAllDays, "",
           "h\xD6"
           "CHSTENS 1 sekunde"}});
    TCliProcess scheduler({"run", "--file", file_});
    ASSERT_TRUE(scheduler.WaitForOutput("\tend\t1\t/bin/sleep\tZeitlimit, signal 15 (SIGTERM)\t"))
        << scheduler.Out() << scheduler.Err();
    ASSERT_TRUE(scheduler.WaitForOutput("\tend\t2\t" + stubborn + "\tZeitlimit, signal 9 (SIGKILL)\t"))
        << scheduler.Out() << scheduler.Err();
    EXPECT_EQ(ReadBytes(trapped).value_or(""), "TERM\n");
    scheduler.Signal(SIGTERM);
    ASSERT_TRUE(scheduler.Finish());

    const std::string journal = Journal();
    EXPECT_EQ(Count(journal, "\tZeitlimit, signal 15 (SIGTERM)\t"), 1u) << journal;
    EXPECT_EQ(Count(journal, "\tZeitlimit, signal 9 (SIGKILL)\t"), 1u) << journal;
    const TCliResult log = RunCli({"log", "--failed", "--file", file_});
    EXPECT_EQ(Count(log.out, "Zeitlimit"), 2u) << log.out << log.err;
}

}  // namespace
