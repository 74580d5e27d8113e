/*
 * Checks where the program keeps its schedule, state, data and autostart entry, depending on the
 * folder its executable lies in. Each case describes an invented machine; PlacesOf turns it into
 * the facts and lookups that ProgramPlacesFor asks for, and the parameterised test compares every
 * resulting place. Those cases therefore depend neither on the real environment nor on real
 * folders. The two process tests at the end do use the real system: the test program's own
 * location and a temporary folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "storage/ProgramPlaces.h"

namespace tarvimo {
namespace {

// The fields up to passwordHome describe the machine, those from installed on are what is expected
// of it. The cases fill them by position, so a new field must be added at the same place in each
// of them.
struct TPlaceCase {
    const char* name;
    std::string executableDirectory;
    // Matched as exact text, so an entry needs the closing slash with which the folder is asked
    // for.
    std::set<std::string> directories;  // what exists
    std::map<std::string, std::string> environment;
    std::string passwordHome;
    bool installed;
    std::string scheduleDirectory;
    std::string stateDirectory;
    std::string dataDirectory;
    std::string autostartEntry;
};

// The lookups hold references to the case, which is sound because facts does not outlive this
// call.
TProgramPlaces PlacesOf(const TPlaceCase& c) {
    TPlaceFacts facts;
    facts.executableDirectory = c.executableDirectory;
    // Like getenv, gives null for a variable that is not set and "" for one set to nothing, so a
    // case can tell the two apart. The returned text belongs to the case's map.
    facts.environment = [&c](const char* name) -> const char* {
        const auto found = c.environment.find(name);
        return found == c.environment.end() ? nullptr : found->second.c_str();
    };
    facts.isDirectory = [&c](const std::string& path) { return c.directories.count(path) > 0; };
    facts.homeFromPasswordDatabase = [&c] { return c.passwordHome; };
    return ProgramPlacesFor(facts);
}

class ProgramPlacesTest : public ::testing::TestWithParam<TPlaceCase> {};

TEST_P(ProgramPlacesTest, DecidesByWhereTheExecutableLies) {
    const TPlaceCase& c = GetParam();
    const TProgramPlaces places = PlacesOf(c);
    EXPECT_EQ(places.installed, c.installed);
    EXPECT_EQ(places.scheduleDirectory, c.scheduleDirectory);
    EXPECT_EQ(places.stateDirectory, c.stateDirectory);
    EXPECT_EQ(places.dataDirectory, c.dataDirectory);
    EXPECT_EQ(places.autostartEntry, c.autostartEntry);
    // Without a folder the file names must be empty as well: joining would give a bare
    // "Tarvimo.cfg", a name relative to the current directory.
    if (c.scheduleDirectory.empty()) {
        EXPECT_EQ(places.scheduleFile, "");
        EXPECT_EQ(places.legacyScheduleFile, "");
        EXPECT_EQ(WindowSettingsPathFor(places.scheduleFile), "");
    } else {
        // Plain joining works because a place that is not empty ends with a slash.
        EXPECT_EQ(places.scheduleFile, c.scheduleDirectory + "Tarvimo.cfg");
        EXPECT_EQ(places.legacyScheduleFile, c.scheduleDirectory + "Scheduler.cfg");
        // The window's settings beside the schedule: the configuration folder when installed.
        EXPECT_EQ(WindowSettingsPathFor(places.scheduleFile), c.scheduleDirectory + "Tarvimo.ini");
    }
}

// HOME without a closing slash; one case below writes it with the slash and expects the same
// paths.
const std::map<std::string, std::string> kHome = {{"HOME", "/home/anna"}};

// Installed means that share/tarvimo/ exists next to the executable's folder: /usr/bin/ leads to
// /usr/share/tarvimo/. In UnpackedFolder a matching folder exists one level further up, which does
// not count. A portable copy keeps schedule, state and data beside the executable, yet its
// autostart entry still goes below the user's configuration folder. XDG values work with or
// without a closing slash: "/cfg" gives /cfg/tarvimo/ and "/st/" gives /st/tarvimo/.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramPlacesTest,
    ::testing::Values(
        TPlaceCase{"BuildFolder",
                   "/src/build/bin/",
                   {"/src/build/bin/"},
                   kHome,
                   "",
                   false,
                   "/src/build/bin/",
                   "/src/build/bin/",
                   "/src/build/bin/",
                   "/home/anna/.config/autostart/de.tarvimo.Tarvimo.desktop"},
        TPlaceCase{"UnpackedFolder",
                   "/home/anna/Tarvimo/",
                   {"/home/share/tarvimo/"},
                   kHome,
                   "",
                   false,
                   "/home/anna/Tarvimo/",
                   "/home/anna/Tarvimo/",
                   "/home/anna/Tarvimo/",
                   "/home/anna/.config/autostart/de.tarvimo.Tarvimo.desktop"},
        // A folder called bin is not enough: the installed data folder decides.
        TPlaceCase{"BinWithoutData",
                   "/opt/t/bin/",
                   {},
                   kHome,
                   "",
                   false,
                   "/opt/t/bin/",
                   "/opt/t/bin/",
                   "/opt/t/bin/",
                   "/home/anna/.config/autostart/de.tarvimo.Tarvimo.desktop"},
        TPlaceCase{"InstalledDefaults",
                   "/usr/bin/",
                   {"/usr/share/tarvimo/"},
                   kHome,
                   "",
                   true,
                   "/home/anna/.config/tarvimo/",
                   "/home/anna/.local/state/tarvimo/",
                   "/usr/share/tarvimo/",
                   "/home/anna/.config/autostart/de.tarvimo.Tarvimo.desktop"},
        TPlaceCase{"InstalledXdgFolders",
                   "/stage/usr/local/bin/",
                   {"/stage/usr/local/share/tarvimo/"},
                   {{"HOME", "/home/anna"}, {"XDG_CONFIG_HOME", "/cfg"}, {"XDG_STATE_HOME", "/st/"}},
                   "",
                   true,
                   "/cfg/tarvimo/",
                   "/st/tarvimo/",
                   "/stage/usr/local/share/tarvimo/",
                   "/cfg/autostart/de.tarvimo.Tarvimo.desktop"},
        // Relative or empty XDG values are ignored, as the base directory rules say.
        TPlaceCase{"InstalledRelativeXdgIgnored",
                   "/usr/bin/",
                   {"/usr/share/tarvimo/"},
                   {{"HOME", "/home/anna/"}, {"XDG_CONFIG_HOME", "cfg"}, {"XDG_STATE_HOME", ""}},
                   "",
                   true,
                   "/home/anna/.config/tarvimo/",
                   "/home/anna/.local/state/tarvimo/",
                   "/usr/share/tarvimo/",
                   "/home/anna/.config/autostart/de.tarvimo.Tarvimo.desktop"},
        TPlaceCase{"InstalledHomeFromPasswordDatabase",
                   "/usr/bin/",
                   {"/usr/share/tarvimo/"},
                   {},
                   "/root",
                   true,
                   "/root/.config/tarvimo/",
                   "/root/.local/state/tarvimo/",
                   "/usr/share/tarvimo/",
                   "/root/.config/autostart/de.tarvimo.Tarvimo.desktop"},
        // Nowhere to write: empty places fail on open instead of writing into the
        // current directory.
        TPlaceCase{"InstalledWithoutHome",
                   "/usr/bin/",
                   {"/usr/share/tarvimo/"},
                   {},
                   "",
                   true,
                   "",
                   "",
                   "/usr/share/tarvimo/",
                   ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Asks about the running test program itself, so it holds only while no share/tarvimo/ lies next
// to the folder the test was built into.
TEST(ProgramPlacesProcessTest, TestProgramIsAPortableCopy) {
    const TProgramPlaces& places = ProgramPlaces();
    EXPECT_FALSE(places.installed);
    EXPECT_EQ(places.scheduleDirectory, ExecutableDirectory());
    EXPECT_EQ(places.scheduleFile, ExecutableDirectory() + "Tarvimo.cfg");
}

TEST(ProgramPlacesProcessTest, CreatePlaceDirectoryMakesPrivateParents) {
    char pattern[] = "/tmp/tarvimo-places-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    // Three levels are missing below root, so one call has to create the parents as well.
    const std::string nested = root + "/a/b/tarvimo/";
    EXPECT_TRUE(CreatePlaceDirectory(nested));
    EXPECT_TRUE(CreatePlaceDirectory(nested)) << "an existing folder is fine";
    // The word struct is needed, since stat is also the name of the function called next.
    struct stat st {};
    ASSERT_EQ(::stat(nested.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions, here of the innermost folder:
    // access for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A relative path is refused, as its place would depend on the current directory.
    EXPECT_FALSE(CreatePlaceDirectory("relative/tarvimo/"));
    ::rmdir((root + "/a/b/tarvimo").c_str());
    ::rmdir((root + "/a/b").c_str());
    ::rmdir((root + "/a").c_str());
    ::rmdir(root.c_str());
}

}  // namespace
}  // namespace tarvimo
