// tarvimo-cli autostart on|off|status and --version, through the built executable, with
// the configuration folder in a temporary directory.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/BuildInfo.h"
#include "tests/cli/CliProcess.h"

using namespace tarvimo::test;
namespace fs = std::filesystem;

namespace {

// Runs the built tarvimo-cli against a private configuration folder and checks both what it prints
// and what it leaves on disk. SetUp points HOME and XDG_CONFIG_HOME into a temporary directory and
// works out entry_, the path the on, off and status output has to name. The tests then let the
// program write that entry, or plant a file, a FIFO or a link there first and see how it is
// judged. The usage and version tests at the end need no folder and run without the fixture.
class CliAutostart : public ::testing::Test {
protected:
    void SetUp() override {
        // Only named here, not created: one test checks that status leaves it missing, another
        // puts a regular file at this path.
        config_ = dir_ / "config";
        ::setenv("HOME", dir_.Path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
        entry_ = config_ / "autostart" / (std::string(tarvimo::kApplicationId) + ".desktop");
    }

    // Lists whatever lies in the folder, so a leftover temporary file would show beside the entry.
    // A missing folder gives an empty list, where directory_iterator would throw.
    std::vector<std::string> AutostartFolder() const {
        std::vector<std::string> names;
        if (!fs::exists(config_ / "autostart")) return names;
        for (const auto& item : fs::directory_iterator(config_ / "autostart"))
            names.push_back(item.path().filename());
        return names;
    }

    TTempDir dir_;
    fs::path config_;
    fs::path entry_;
};

TEST_F(CliAutostart, OnWritesOneEntryOffRemovesIt) {
    const std::string status = "\t" + entry_.string() + "\n";
    TCliResult result = RunCli({"autostart", "status"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "off" + status);
    EXPECT_FALSE(fs::exists(config_)) << "status creates nothing";

    // The second round finds the entry already there and must end the same way.
    for (int time = 0; time < 2; ++time) {
        result = RunCli({"autostart", "on"});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, "on" + status);
        EXPECT_EQ(AutostartFolder(), std::vector<std::string>{entry_.filename()}) << "once, no leftovers";
    }
    const std::string text = ReadBytes(entry_).value_or("");
    // The build folder is a portable copy: the entry starts the window program beside
    // this tarvimo-cli.
    const std::string window = fs::path(TARVIMO_CLI).parent_path() / "Tarvimo";
    // The line breaks on both sides make this match a whole line, so a further argument after /m
    // would fail.
    EXPECT_NE(text.find("\nExec=" + window + " /m\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nIcon=" + std::string(tarvimo::kApplicationId) + "\n"), std::string::npos) << text;
    EXPECT_EQ(RunCli({"autostart", "status"}).out, "on" + status);
    // The validator is optional: without it on the PATH this step is passed over.
    if (std::system("command -v desktop-file-validate >/dev/null") == 0) {
        EXPECT_EQ(std::system(("desktop-file-validate '" + entry_.string() + "'").c_str()), 0);
    }

    // The second round switches off what is already gone, which still counts as success.
    for (int time = 0; time < 2; ++time) {
        result = RunCli({"autostart", "off"});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, "off" + status);
        EXPECT_TRUE(AutostartFolder().empty());
    }
}

TEST_F(CliAutostart, EntrySwitchedOffByTheDesktopIsOffUntilSwitchedOn) {
    fs::create_directories(entry_.parent_path());
    WriteBytes(entry_, "[Desktop Entry]\nType=Application\nName=Tarvimo\nExec=tarvimo /m\nHidden=true\n");
    EXPECT_EQ(RunCli({"autostart", "status"}).out, "off\t" + entry_.string() + "\n");
    EXPECT_EQ(RunCli({"autostart", "on"}).out, "on\t" + entry_.string() + "\n");
    EXPECT_EQ(ReadBytes(entry_).value_or("").find("Hidden"), std::string::npos);
}

// An entry that is no file a desktop reads (a FIFO nobody writes, a link to an endless
// device) starts nothing: status says off at once, and on puts a real entry in its place.
TEST_F(CliAutostart, EntryThatIsNoFileIsOff) {
    fs::create_directories(entry_.parent_path());
    for (const bool fifo : {true, false}) {
        // Removes the FIFO of the first round, or nothing at the start, which is no error. The
        // link made last stays for the "on" below.
        fs::remove(entry_);
        if (fifo)
            ASSERT_EQ(::mkfifo(entry_.c_str(), 0644), 0);
        else
            fs::create_symlink("/dev/zero", entry_);
        const TCliResult result = RunCli({"autostart", "status"});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, "off\t" + entry_.string() + "\n");
    }
    EXPECT_EQ(RunCli({"autostart", "on"}).out, "on\t" + entry_.string() + "\n");
    // symlink_status looks at the entry itself, so a link left in place fails even if it leads to
    // a regular file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(entry_)));
}

TEST_F(CliAutostart, FolderThatCannotBeMadeFailsWithTheReason) {
    // A file in the folder's place stops root too, which missing write permission would not.
    WriteBytes(config_, "a file where the folder should be");
    const TCliResult result = RunCli({"autostart", "on"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("cannot create"), std::string::npos) << result.err;
}

TEST(CliAutostartUsage, ActionIsRequiredAndChecked) {
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"autostart"},
                                               {"autostart", "maybe"},
                                               {"autostart", "on", "off"},
                                               {"autostart", "on", "--file=x"}}) {
        const TCliResult result = RunCli(args);
        EXPECT_EQ(result.status, 2) << args.back();
        EXPECT_EQ(result.out, "") << args.back();
    }
}

TEST(CliVersion, PrintsTheProjectVersion) {
    const TCliResult result = RunCli({"--version"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "tarvimo-cli " + std::string(tarvimo::kProgramVersion) + "\n");
    // Both sides of the comparison above use this constant, so an empty version would pass there.
    EXPECT_NE(std::string(tarvimo::kProgramVersion), "");
}

}  // namespace
