// Schedulers handing a schedule over (tarvimo-cli run killed or stopped, and started again
// within the minute) start no run twice: what the journal shows started is skipped, the
// next runs carried over are written back, and a save that failed is made as soon as the
// file can be written. A file is made unwritable by its mode; as root the schedulers run
// as "nobody", for whom the mode counts.

#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/CliProcess.h"

using namespace tarvimo::test;
namespace fs = std::filesystem;

namespace {

class CliHandOver : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("TZ", "Europe/Berlin", 1);
        ::setenv("LANG", "C.UTF-8", 1);
        if (::geteuid() == 0) {
            const passwd* nobody = getpwnam("nobody");
            if (!nobody)
                GTEST_SKIP() << "as root a file's mode does not stop a save, and there is no user "
                                "\"nobody\" to run the schedulers as";
            as_ = TRunAs{nobody->pw_uid, nobody->pw_gid};
            ASSERT_EQ(::chown(dir_.Path().c_str(), as_->uid, as_->gid), 0);
            ASSERT_EQ(::chown(state_.Path().c_str(), as_->uid, as_->gid), 0);
        }
        ::setenv("XDG_STATE_HOME", state_.Path().c_str(), 1);
        recorder_ = (dir_ / "rec.sh").string();
        // Each start appends its first argument: a row started twice shows twice.
        WriteBytes(recorder_, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$0.out\"\n");
        ::chmod(recorder_.c_str(), 0755);
    }
    void TearDown() override { ::unsetenv("XDG_STATE_HOME"); }

    // `count` rows due now, each once an hour, their parameters r1, r2, ...
    void WriteDueRows(int count) {
        due_ = DueNowText();
        std::vector<std::vector<std::string>> rows;
        for (int i = 1; i <= count; ++i)
            rows.push_back({"", "Aufgabe " + std::to_string(i), recorder_, due_,
                            std::string("1 Stunde") + kAllDays, "r" + std::to_string(i)});
        WriteBytes(file_, ScheduleBytes(rows));
        if (as_) {
            ASSERT_EQ(::chown(file_.c_str(), as_->uid, as_->gid), 0);
        }
    }
    std::string File() const { return ReadBytes(file_).value_or(""); }
    std::string Journal() const { return ReadBytes(file_ + ".journal").value_or(""); }
    // The arguments of every start made, sorted (started at once, they finish in any order).
    std::vector<std::string> Started() const {
        std::vector<std::string> lines;
        std::istringstream in(ReadBytes(recorder_ + ".out").value_or(""));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        std::sort(lines.begin(), lines.end());
        return lines;
    }
    std::optional<TRunAs> As() const { return as_; }

    TTempDir dir_;
    TTempDir state_;
    std::optional<TRunAs> as_;
    std::string file_ = dir_ / "Tarvimo.cfg";
    std::string recorder_;
    std::string due_;
};

// The file could not take the moved next runs, and the scheduler was killed: the restart
// finds every row still due, and the journal tells it they were started.
TEST_F(CliHandOver, KilledWithTheFileUnwrittenTheRestartSkipsWhatWasStarted) {
    WriteDueRows(4);
    ASSERT_EQ(::chmod(file_.c_str(), 0444), 0);
    {
        TCliProcess first({"run", "--file", file_}, As());
        ASSERT_TRUE(first.WaitForOutput("cannot save next runs to \"" + file_ + "\""))
            << first.Out() << first.Err();
        ASSERT_TRUE(WaitUntil([&] { return Count(Journal(), "start\t") == 4; })) << Journal();
        first.Signal(SIGKILL);
        ASSERT_TRUE(first.Finish());
    }
    ASSERT_EQ(Count(File(), "\t" + due_ + "\t"), 4u) << File();
    ASSERT_EQ(::chmod(file_.c_str(), 0644), 0);

    TCliProcess second({"run", "--file", file_}, As());
    ASSERT_TRUE(second.WaitForOutput("\tskip\t4\t")) << second.Out() << second.Err();
    ASSERT_TRUE(WaitUntil([&] { return Count(File(), "\t" + due_ + "\t") == 0; })) << File();
    second.Signal(SIGTERM);
    const auto result = second.Finish();
    ASSERT_TRUE(result);
    EXPECT_EQ(Count(result->out, "\tlaunch\t"), 0u) << result->out;
    EXPECT_EQ(Count(result->out, "\tskip\t"), 4u) << result->out;
    EXPECT_EQ(Started(), (std::vector<std::string>{"r1", "r2", "r3", "r4"}));
    // Each skip is in the journal with its reason, and log shows it beside the starts.
    EXPECT_EQ(Count(Journal(), "skip\t"), 4u) << Journal();
    EXPECT_EQ(Count(Journal(), "bereits gestartet um "), 4u) << Journal();
    EXPECT_EQ(Count(Journal(), "(tarvimo-cli run)"), 4u) << Journal();
    const TCliResult log = RunCli({"log", "--count", "100", "--file", file_}, As());
    EXPECT_EQ(log.status, 0) << log.err;
    EXPECT_EQ(Count(log.out, "\tskip\tcli\t"), 4u) << log.out;
    EXPECT_EQ(Count(log.out, "\tstart\tcli\t"), 4u) << log.out;
}

// Killed in the middle of its burst of launches and started again at once: the restart
// starts no row a second time, whatever the kill cut short, and journals each skip.
TEST_F(CliHandOver, KilledMidBurstTheRestartStartsNoRowTwice) {
    constexpr std::size_t kRows = 300;
    WriteDueRows(kRows);
    {
        TCliProcess first({"run", "--file", file_}, As());
        ASSERT_TRUE(WaitUntil([&] { return Count(Journal(), "start\t") >= 20; }, kPatience,
                              std::chrono::milliseconds(1)))
            << first.Out() << first.Err();
        first.Signal(SIGKILL);
        ASSERT_TRUE(first.Finish());
    }
    const std::size_t startedFirst = Count(Journal(), "start\t");
    ASSERT_LT(startedFirst, kRows) << "the burst was over before the kill";

    TCliProcess second({"run", "--file", file_}, As());
    if (!WaitUntil([&] { return Count(File(), "\t" + due_ + "\t") == 0; })) {
        second.Signal(SIGTERM);
        const auto stopped = second.Finish();
        FAIL() << "the restart saved no next run: " << (stopped ? stopped->out + stopped->err : "") << File();
    }
    // Every program started has written its line (a second start would come as quickly).
    const auto unconfirmed = [&] { return Count(Journal(), "vielleicht gestartet um "); };
    ASSERT_TRUE(WaitUntil([&] { return Started().size() + unconfirmed() >= kRows; })) << Started().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    second.Signal(SIGTERM);
    const auto result = second.Finish();
    ASSERT_TRUE(result);

    const std::vector<std::string> started = Started();
    const auto twice = std::adjacent_find(started.begin(), started.end());
    EXPECT_EQ(twice, started.end()) << "started twice: " << *twice;
    const std::size_t skipped = Count(result->out, "\tskip\t");
    EXPECT_EQ(Count(result->out, "\tlaunch\t") + skipped, kRows) << result->out;
    EXPECT_GE(skipped, startedFirst) << result->out;
    EXPECT_EQ(Count(Journal(), "skip\t"), skipped) << Journal();
    // A start the kill may have cut short before it was confirmed is skipped and said so;
    // every other row started exactly once.
    EXPECT_GE(started.size() + unconfirmed(), kRows);
    EXPECT_LE(started.size(), kRows);
}

// While the file cannot be written the failure is told once; as soon as it can, the next
// runs are saved and that is told too, without a launch to wait for.
TEST_F(CliHandOver, AFailedSaveIsMadeAsSoonAsTheFileCanBeWritten) {
    WriteDueRows(1);
    ASSERT_EQ(::chmod(file_.c_str(), 0444), 0);
    TCliProcess scheduler({"run", "--file", file_}, As());
    ASSERT_TRUE(scheduler.WaitForOutput("cannot save next runs")) << scheduler.Out() << scheduler.Err();
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_EQ(Count(scheduler.Out(), "cannot save next runs"), 1u) << scheduler.Out();
    ASSERT_EQ(::chmod(file_.c_str(), 0644), 0);
    ASSERT_TRUE(scheduler.WaitForOutput("\tinfo\tnext runs saved to \"" + file_ + "\" again\n"))
        << scheduler.Out();
    EXPECT_EQ(Count(File(), "\t" + due_ + "\t"), 0u) << File();
    scheduler.Signal(SIGTERM);
    ASSERT_TRUE(scheduler.Finish());
}

// Another program saves its version (a description edited, the old next run) after the
// launch: run reads it again with its launch carried over, and writes that back, so a
// restart finds the row past the run it started.
TEST_F(CliHandOver, ANextRunCarriedOverIsWrittenBack) {
    WriteDueRows(1);
    const std::string before = File();
    TCliProcess scheduler({"run", "--file", file_}, As());
    ASSERT_TRUE(scheduler.WaitForOutput("\tlaunch\t1\t")) << scheduler.Out() << scheduler.Err();
    ASSERT_TRUE(WaitUntil([&] { return Count(File(), "\t" + due_ + "\t") == 0; })) << File();
    std::string edited = before;
    edited.replace(edited.find("Aufgabe 1"), 9, "Aufgabe eins");
    const std::string next = dir_ / "next.cfg";
    WriteBytes(next, edited);
    if (as_) {
        ASSERT_EQ(::chown(next.c_str(), as_->uid, as_->gid), 0);
    }
    fs::rename(next, file_);
    ASSERT_TRUE(scheduler.WaitForOutput("Zeitplan neu gelesen")) << scheduler.Out();
    ASSERT_TRUE(WaitUntil([&] { return Count(File(), "\t" + due_ + "\t") == 0; })) << File();
    EXPECT_NE(File().find("Aufgabe eins"), std::string::npos) << File();
    scheduler.Signal(SIGTERM);
    const auto result = scheduler.Finish();
    ASSERT_TRUE(result);
    EXPECT_EQ(Count(result->out, "\tlaunch\t"), 1u) << result->out;
    EXPECT_EQ(Started(), std::vector<std::string>{"r1"});
}

}  // namespace
