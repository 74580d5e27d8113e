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

// Runs the built tarvimo-cli and compares its exit status, its output and the desktop entry in the
// autostart folder with what is expected. SetUp points HOME and XDG_CONFIG_HOME into the fixture's
// temporary directory before each test body, so the commands of these tests work on an entry the
// test can look at. A test either lets the command write that entry or puts one there by hand,
// then runs a command and reads the entry or its folder back. The last two tests need no entry and
// do without the fixture: refused command lines and the version line.
class CliAutostart : public ::testing::Test {
protected:
    void SetUp() override {
        // A name only, the folder is not made here. The first test relies on that to show that
        // status creates nothing, and a later one puts a plain file at this path.
        config_ = dir_ / "config";
        ::setenv("HOME", dir_.Path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
        entry_ = config_ / "autostart" / (std::string(tarvimo::kApplicationId) + ".desktop");
    }

    std::vector<std::string> AutostartFolder() const {
        std::vector<std::string> names;
        // directory_iterator throws on a missing folder. A folder that was never made and an empty
        // one both give an empty list.
        if (!fs::exists(config_ / "autostart")) return names;
        for (const auto& item : fs::directory_iterator(config_ / "autostart"))
            names.push_back(item.path().filename());
        return names;
    }

    // gtest builds a new fixture object for each test, so no entry is carried from one test into
    // the next.
    TTempDir dir_;
    fs::path config_;
    fs::path entry_;
};

TEST_F(CliAutostart, OnWritesOneEntryOffRemovesIt) {
    // The part of the output that stays the same: a tab, the path, a newline. The tests put "on"
    // or "off" in front of it.
    const std::string status = "\t" + entry_.string() + "\n";
    TCliResult result = RunCli({"autostart", "status"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "off" + status);
    EXPECT_FALSE(fs::exists(config_)) << "status creates nothing";

    // The second round meets the entry of the first: it must succeed with the same line and leave
    // one name in the folder, so a temporary or backup file left behind would show.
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
    // The newlines at both ends pin a whole line: nothing before the key and no argument after /m.
    EXPECT_NE(text.find("\nExec=" + window + " /m\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nIcon=" + std::string(tarvimo::kApplicationId) + "\n"), std::string::npos) << text;
    EXPECT_EQ(RunCli({"autostart", "status"}).out, "on" + status);
    // The validator is optional: the shell returns 0 here only when it finds the program, and
    // otherwise the check is skipped.
    if (std::system("command -v desktop-file-validate >/dev/null") == 0) {
        EXPECT_EQ(std::system(("desktop-file-validate '" + entry_.string() + "'").c_str()), 0);
    }

    // The second off finds nothing to remove and still has to succeed with the same output.
    for (int time = 0; time < 2; ++time) {
        result = RunCli({"autostart", "off"});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, "off" + status);
        EXPECT_TRUE(AutostartFolder().empty());
    }
}

TEST_F(CliAutostart, EntrySwitchedOffByTheDesktopIsOffUntilSwitchedOn) {
    fs::create_directories(entry_.parent_path());
    // Name and Exec are Tarvimo's, so on may replace the entry without --force. Only Hidden=true
    // makes it off.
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
        // In the second round this clears the FIFO away. The link of that round stays, and the on
        // below the loop has to replace it.
        fs::remove(entry_);
        if (fifo)
            ASSERT_EQ(::mkfifo(entry_.c_str(), 0644), 0);
        else
            fs::create_symlink("/dev/zero", entry_);
        // Opening a FIFO without a writer blocks and /dev/zero has no end, so a status that simply
        // opened and read the entry would hang here.
        const TCliResult result = RunCli({"autostart", "status"});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, "off\t" + entry_.string() + "\n");
    }
    EXPECT_EQ(RunCli({"autostart", "on"}).out, "on\t" + entry_.string() + "\n");
    // symlink_status does not follow links: a regular file here means the link itself was
    // replaced, not written through.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(entry_)));
}

// Keys are read as desktops read them, blanks around '=' included, and only in the
// entry's own group.
TEST_F(CliAutostart, StatusReadsTheEntryAsADesktopDoes) {
    fs::create_directories(entry_.parent_path());
    const struct {
        const char* lines;
        const char* status;
    } cases[] = {
        {"Hidden = true\n", "off"},
        {"Hidden\t=true  \r\n", "off"},
        {"X-GNOME-Autostart-enabled =  false\n", "off"},
        {"Hidden = false\n", "on"},
        {"[Desktop Action quiet]\nHidden=true\n", "on"},
        {"# Hidden=true\n", "on"},
    };
    for (const auto& c : cases) {
        // The fixed part has blanks around '=' as well, in Type and Exec, so the "on" cases also
        // need those keys to be read that way.
        WriteBytes(
            entry_,
            std::string("[Desktop Entry]\nType = Application\nName=Tarvimo\nExec = tarvimo /m\n") + c.lines);
        const TCliResult result = RunCli({"autostart", "status"});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, std::string(c.status) + "\t" + entry_.string() + "\n") << c.lines;
    }
}

// An entry of the same name that another program (or the user) wrote is not Tarvimo's to
// replace or remove: left as it is, with the reason, unless --force says so.
TEST_F(CliAutostart, ForeignEntryOfTheSameNameIsLeftAloneWithoutForce) {
    fs::create_directories(entry_.parent_path());
    const std::string foreign =
        "[Desktop Entry]\nType=Application\nName=Anderes\nExec=/usr/bin/anderes --tray\n";
    WriteBytes(entry_, foreign);
    EXPECT_EQ(RunCli({"autostart", "status"}).out, "off\t" + entry_.string() + "\n");
    for (const char* action : {"on", "off"}) {
        const TCliResult result = RunCli({"autostart", action});
        EXPECT_EQ(result.status, 2) << action;
        EXPECT_EQ(result.out, "") << action;
        EXPECT_NE(result.err.find("a desktop entry that does not start Tarvimo; --force"), std::string::npos)
            << result.err;
        EXPECT_EQ(ReadBytes(entry_), foreign) << action;
    }
    // Tarvimo's own entry, written by another copy or edited by hand, is replaced as before.
    WriteBytes(entry_, "[Desktop Entry]\nType=Application\nName=Tarvimo\nExec=/opt/alt/Tarvimo /m\n");
    EXPECT_EQ(RunCli({"autostart", "on"}).status, 0);

    WriteBytes(entry_, foreign);
    const TCliResult forced = RunCli({"autostart", "on", "--force"});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(forced.out, "on\t" + entry_.string() + "\n");
    // No --force this time: the forced on has made the entry Tarvimo's own.
    EXPECT_EQ(RunCli({"autostart", "off"}).status, 0);
    EXPECT_FALSE(fs::exists(entry_));
}

TEST_F(CliAutostart, FolderThatCannotBeMadeFailsWithTheReason) {
    // A plain file in the folder's place stops root too, which missing write permission would not.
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
    // With an empty version the comparison above would still hold, as both sides would be built
    // from it.
    EXPECT_NE(std::string(tarvimo::kProgramVersion), "");
}

}  // namespace
