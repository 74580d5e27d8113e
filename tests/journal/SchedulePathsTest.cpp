// One schedule file, however it is named: the scheduler lock, the launch journal and the
// recovery copy of a save in place go by the same canonical path, also for a file (and a
// folder) not created yet.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "journal/JournalFile.h"
#include "storage/ScheduleSession.h"

using namespace tarvimo;
namespace fs = std::filesystem;

namespace {

class SchedulePathsTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tarvimo-paths-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = fs::canonical(pattern);
        fs::create_directory(dir_ / "real");
        fs::create_directory_symlink(dir_ / "real", dir_ / "via");
        before_ = fs::current_path();
        fs::current_path(dir_);
    }
    void TearDown() override {
        fs::current_path(before_);
        fs::remove_all(dir_);
    }

    // Every name of `target` the test knows, each checked against it.
    void ExpectOnePath(const fs::path& target, const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            SCOPED_TRACE(name);
            TScheduleSession session(name);
            EXPECT_EQ(session.Path(), target.string());
            EXPECT_EQ(session.LockFilePath(), target.string() + ".lock");
            EXPECT_EQ(JournalPathBeside(name), target.string() + ".journal");
            EXPECT_EQ(session.RecoveryCopyPath(), RecoveryCopyPath(target));
        }
    }

    fs::path dir_;
    fs::path before_;
};

TEST_F(SchedulePathsTest, AFileThatExists) {
    const fs::path target = dir_ / "real" / "Tarvimo.cfg";
    fs::create_symlink(target, dir_ / "link.cfg");
    fs::create_symlink("real/Tarvimo.cfg", dir_ / "relative-link.cfg");
    std::FILE* file = std::fopen(target.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    ExpectOnePath(target, {target, "real/Tarvimo.cfg", "./via/../real/Tarvimo.cfg", dir_ / "via/Tarvimo.cfg",
                           dir_ / "link.cfg", "relative-link.cfg"});
}

TEST_F(SchedulePathsTest, AFileNotCreatedYet) {
    const fs::path target = dir_ / "real" / "Tarvimo.cfg";
    fs::create_symlink(target, dir_ / "dangling.cfg");
    ExpectOnePath(target, {target, "real/Tarvimo.cfg", "via/Tarvimo.cfg", "dangling.cfg"});
}

TEST_F(SchedulePathsTest, AFileInAFolderNotCreatedYet) {
    const fs::path target = dir_ / "real" / "tarvimo" / "Tarvimo.cfg";
    ExpectOnePath(target, {"real/tarvimo/Tarvimo.cfg", "via/tarvimo/Tarvimo.cfg"});
    // The same name once the folder is there: nothing moves.
    fs::create_directory(dir_ / "real" / "tarvimo");
    ExpectOnePath(target, {"via/tarvimo/Tarvimo.cfg"});
}

// The names meet one lock, whichever takes it first.
TEST_F(SchedulePathsTest, EveryNameMeetsTheOneLock) {
    TScheduleSession holder("via/Tarvimo.cfg");
    ASSERT_TRUE(holder.HoldSchedulerLock()) << holder.SchedulerLock().ErrorText();
    fs::create_symlink("real/Tarvimo.cfg", dir_ / "dangling.cfg");
    for (const std::string name : {"real/Tarvimo.cfg", "dangling.cfg"}) {
        TScheduleSession other(name);
        EXPECT_FALSE(other.HoldSchedulerLock()) << name;
        EXPECT_TRUE(other.SchedulerLock().HeldElsewhere()) << name;
    }
}

}  // namespace
