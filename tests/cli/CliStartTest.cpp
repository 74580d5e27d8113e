// tarvimo-cli start ROW: one row started now as the scheduler would start it, journalled
// with the trigger "now", its next run and the file left alone; and what it refuses.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/CliProcess.h"

using namespace tarvimo::test;

namespace {

class CliStart : public testing::Test {
protected:
    void SetUp() override {
        file_ = (dir_ / "Tarvimo.cfg").string();
        script_ = (dir_ / "sicherung.sh").string();
        argv_ = (dir_ / "argv").string();
        // Records every word it was handed, one per line in brackets.
        WriteBytes(script_, "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '" + argv_ +
                                "'\necho fertig\nexit 3\n");
        chmod(script_.c_str(), 0755);
        // Row 1 is switched off: the user names it, so it starts all the same.
        WriteBytes(
            file_,
            ScheduleBytes({{"#", "Sicherung", script_, "14.12.2030 13:05", "1 Tag Montag",
                            "  --ziel \"/mnt/platte 2\" "},
                           {"", "Fehlt", (dir_ / "fehlt").string(), "14.12.2030 13:05", "1 Tag Montag", "-x"},
                           {"", "Leer", "", "14.12.2030 13:05", "1 Tag Montag", "-y"}}));
        before_ = *ReadBytes(file_);
    }

    // The journal as `log` prints it: one line per event.
    std::vector<std::string> LogLines() {
        const TCliResult log = RunCli({"log", "--file", file_, "--count", "100"});
        EXPECT_EQ(log.status, 0) << log.err;
        std::vector<std::string> lines;
        for (std::size_t from = 0, end; (end = log.out.find('\n', from)) != std::string::npos; from = end + 1)
            lines.push_back(log.out.substr(from, end - from));
        return lines;
    }

    TTempDir dir_;
    std::string file_, script_, argv_, before_;
};

TEST_F(CliStart, StartsTheRowWithItsParametersAndWaitsForItsEnd) {
    const TCliResult result = RunCli({"start", "1", "--file", file_});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(ReadBytes(argv_), "[--ziel]\n[/mnt/platte 2]\n");
    EXPECT_NE(result.out.find("\tstart\t1\t" + script_ + "\t--ziel \"/mnt/platte 2\"\n"), std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("\tend\t1\t" + script_ + "\texit 3\t"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("\tfertig\\n\t"), std::string::npos) << result.out;
    // Nothing written: the next run stays, and so does the marker.
    EXPECT_EQ(ReadBytes(file_), before_);

    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string& line : lines) {
        EXPECT_NE(line.find("\tnow\t1\tSicherung\t" + script_ + "\t--ziel \"/mnt/platte 2\"\t"),
                  std::string::npos)
            << line;
    }
    EXPECT_NE(lines[1].find("\texit 3\t"), std::string::npos) << lines[1];
    // No next run made it due.
    const TCliResult json = RunCli({"log", "--file", file_, "--json"});
    EXPECT_NE(json.out.find("\"trigger\":\"now\""), std::string::npos) << json.out;
    EXPECT_EQ(json.out.find("\"due\":\"20"), std::string::npos) << json.out;
}

TEST_F(CliStart, AProgramThatCannotStartIsExitOneWithTheReason) {
    const TCliResult result = RunCli({"start", "--file", file_, "2"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "tarvimo-cli: cannot start row 2 (" + (dir_ / "fehlt").string() + "): Datei nicht gefunden\n");
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("\tfail\tnow\t2\tFehlt\t"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("\tDatei nicht gefunden\t"), std::string::npos) << lines[0];
    EXPECT_EQ(ReadBytes(file_), before_);
}

// Ctrl+C ends the wait for a long program, which runs on: it was started in a session of
// its own, as every launch is.
TEST_F(CliStart, ASignalEndsTheWaitNotTheProgram) {
    const std::string pidFile = (dir_ / "pid").string();
    WriteBytes(script_, "#!/bin/sh\necho $$ > '" + pidFile + "'\nexec sleep 30\n");
    TCliProcess start({"start", "1", "--file", file_});
    ASSERT_TRUE(start.WaitForOutput("\tstart\t1\t")) << start.Err();
    // The program is there once it has said who it is.
    for (int wait = 0; wait < 200 && ReadBytes(pidFile).value_or("").find('\n') == std::string::npos; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    start.Signal(SIGINT);
    const auto result = start.Finish();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 0);
    EXPECT_NE(result->err.find("stopped waiting; row 1's program runs on"), std::string::npos) << result->err;
    const std::optional<std::string> pid = ReadBytes(pidFile);
    ASSERT_TRUE(pid);
    EXPECT_EQ(kill(std::stoi(*pid), 0), 0) << "the program ended with the wait";
    kill(std::stoi(*pid), SIGKILL);
}

// A journal that cannot be written does not keep the row from starting; its loss is said.
TEST_F(CliStart, StartsWhenTheJournalCannotBeWrittenAndSaysSo) {
    std::filesystem::create_directory(file_ + ".journal");
    const TCliResult result = RunCli({"start", "1", "--file", file_});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(ReadBytes(argv_), "[--ziel]\n[/mnt/platte 2]\n");
    EXPECT_NE(result.out.find("\tend\t1\t" + script_ + "\texit 3\t"), std::string::npos) << result.out;
    EXPECT_NE(result.err.find("tarvimo-cli: cannot write the launch journal: "), std::string::npos)
        << result.err;
}

// Nothing is started or journalled, and the file stays as it was.
TEST_F(CliStart, RefusesARowWithoutProgramOrOutOfRange) {
    const struct {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{"3"}, 1, "tarvimo-cli: row 3 has no program; nothing started\n"},
        {{"4"}, 2, "tarvimo-cli: no row 4: the schedule has rows 1 to 3\n"},
        {{"0"}, 2, "tarvimo-cli: a row number from 1 on is wanted, not \"0\"\n"},
        {{"x1"}, 2, "tarvimo-cli: a row number from 1 on is wanted, not \"x1\"\n"},
        {{}, 2, "tarvimo-cli: which row? give its number\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"start", "--file", file_};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const TCliResult result = RunCli(args);
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_EQ(result.err.substr(0, c.err.size()), c.err);
        EXPECT_EQ(result.out, "");
    }
    EXPECT_FALSE(std::filesystem::exists(file_ + ".journal"));
    EXPECT_EQ(ReadBytes(file_), before_);
}

}  // namespace
