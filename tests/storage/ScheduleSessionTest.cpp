// The schedule session: saves that never write over a file changed since it was read,
// following a changed file, and a schedule with two hard-linked names kept one.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "storage/ScheduleSession.h"
#include "tests/storage/StorageTestFiles.h"

using namespace tarvimo;
using test::ReadBytes;
using test::TStateFolder;
using test::TTempDir;
using test::WriteBytes;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

const std::string kOne = "\tBeschreibung\r\n\teins\r\n";
const std::string kTwo = "\tBeschreibung\r\n\tzwei\r\n";

TScheduleTable OneRow(const std::string& description) {
    TScheduleTable table(2, 2);
    table.SetCell(1, 0, "Beschreibung");
    table.SetCell(1, 1, description);
    return table;
}

nlink_t Links(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_nlink : 0;
}

// Another program's edit between our read and our save wins: ours is refused, the session
// reads theirs, and the next save goes over that.
TEST(ScheduleSession, SaveWritesOnlyOverTheVersionRead) {
    TTempDir dir;
    const std::string file = dir / "Tarvimo.cfg";
    WriteBytes(file, kOne);
    TScheduleSession session(file);
    TScheduleTable table;
    session.Load(table);
    EXPECT_FALSE(session.ChangedOnDisk());

    WriteBytes(file, kTwo);
    EXPECT_TRUE(session.ChangedOnDisk());
    EXPECT_THROW(session.Save(OneRow("drei")), TFileChanged);
    EXPECT_EQ(ReadBytes(file), kTwo);

    const TReload reload = session.Reload(table, Clock::now());
    ASSERT_EQ(reload.outcome, TReloadOutcome::Taken);
    EXPECT_EQ(table.GetCell(1, 1), "zwei");
    EXPECT_EQ(session.Reload(table, Clock::now()).outcome, TReloadOutcome::Unchanged);
    session.Save(OneRow("drei"));
    EXPECT_EQ(ReadBytes(file), "\tBeschreibung\r\n\tdrei\r\n");
    EXPECT_FALSE(session.ChangedOnDisk()) << "our own save is the version in hand";

    // The user's explicit save replaces whatever is there.
    WriteBytes(file, kOne);
    session.Save(OneRow("vier"), TSaveCheck::None);
    EXPECT_EQ(ReadBytes(file), "\tBeschreibung\r\n\tvier\r\n");
}

// The user keeps their table over another program's version: that version goes to the
// backup, and only when the file really changed; a backup that cannot be made stops the save.
TEST(ScheduleSession, KeepingOurTableKeepsTheOtherVersionAsBackup) {
    TTempDir dir;
    const std::string file = dir / "Tarvimo.cfg";
    const std::string backup = file + ".bak";
    WriteBytes(file, kOne);
    TScheduleSession session(file);
    TScheduleTable table;
    session.Load(table);

    EXPECT_FALSE(session.Save(OneRow("drei"), TSaveCheck::KeepOtherAsBackup));
    EXPECT_FALSE(fs::exists(backup)) << "our own version needs no backup";

    WriteBytes(file, kTwo);
    EXPECT_TRUE(session.Save(OneRow("vier"), TSaveCheck::KeepOtherAsBackup));
    EXPECT_EQ(ReadBytes(file), "\tBeschreibung\r\n\tvier\r\n");
    EXPECT_EQ(ReadBytes(backup), kTwo);
    EXPECT_FALSE(session.ChangedOnDisk());

    // Removed meanwhile: saved anew, with nothing to keep.
    fs::remove(backup);
    fs::remove(file);
    EXPECT_FALSE(session.Save(OneRow("neu"), TSaveCheck::KeepOtherAsBackup));
    EXPECT_FALSE(fs::exists(backup));
    EXPECT_EQ(ReadBytes(file), "\tBeschreibung\r\n\tneu\r\n");

    // A folder in the backup's place: nothing is written.
    fs::remove(backup);
    fs::create_directory(backup);
    WriteBytes(file, kOne);
    EXPECT_THROW(session.Save(OneRow("fuenf"), TSaveCheck::KeepOtherAsBackup), TFileError);
    EXPECT_EQ(ReadBytes(file), kOne);
}

// A file not there at the read may not appear before the save either.
TEST(ScheduleSession, SaveOfAFileNotThereAtTheReadNeedsItStillAbsent) {
    TTempDir dir;
    const std::string file = dir / "Tarvimo.cfg";
    TScheduleSession session(file);
    TScheduleTable table;
    EXPECT_THROW(session.Load(table), TFileError);
    WriteBytes(file, kOne);
    EXPECT_THROW(session.Save(OneRow("neu")), TFileChanged);
    EXPECT_EQ(ReadBytes(file), kOne);
    fs::remove(file);
    session.Save(OneRow("neu"));
    EXPECT_EQ(ReadBytes(file), "\tBeschreibung\r\n\tneu\r\n");
}

// A read that stopped at a NUL keeps the old file as ".bak" at the first save only.
TEST(ScheduleSession, ShortReadKeepsTheOldFileAtTheFirstSave) {
    TTempDir dir;
    const std::string file = dir / "Tarvimo.cfg";
    const std::string old = kOne + std::string("\tz\0wei\r\n", 8);
    WriteBytes(file, old);
    TScheduleSession session(file);
    TScheduleTable table;
    const TLoadReport report = session.Load(table);
    ASSERT_TRUE(report.stop);
    ASSERT_TRUE(session.ReadStop());
    EXPECT_EQ(session.ReadStop()->row, 2);
    session.Save(table);
    EXPECT_EQ(ReadBytes(file + ".bak"), old);
    EXPECT_FALSE(session.ReadStop());
    fs::remove(file + ".bak");
    session.Save(OneRow("zwei"));
    EXPECT_FALSE(fs::exists(file + ".bak"));
}

// A changed file is taken once it reads whole and has settled; a last line without its
// end waits for kSettleTime of standing still.
TEST(ScheduleSession, ReloadTakesAChangedFileOnceWholeAndSettled) {
    TTempDir dir;
    const std::string file = dir / "Tarvimo.cfg";
    WriteBytes(file, kOne);
    TScheduleSession session(file);
    TScheduleTable table;
    session.Load(table);
    const auto start = Clock::now();

    WriteBytes(file, kOne + std::string("\tz\0wei\r\n", 8));
    EXPECT_EQ(session.Reload(table, start).outcome, TReloadOutcome::Short);
    EXPECT_EQ(table.GetCell(1, 1), "eins");

    WriteBytes(file, kOne + "\tzw");
    EXPECT_EQ(session.Reload(table, start).outcome, TReloadOutcome::Unsettled);
    EXPECT_EQ(session.Reload(table, start + std::chrono::seconds(1)).outcome, TReloadOutcome::Unsettled);
    EXPECT_EQ(session.Reload(table, start + TScheduleSession::kSettleTime).outcome, TReloadOutcome::Taken);
    EXPECT_EQ(table.RowCount(), 3);
    EXPECT_EQ(table.GetCell(1, 2), "zw");
}

// Windows started on a schedule that does not exist yet all save their first table at
// once, keeping any other version as the backup (TSaveCheck::KeepOtherAsBackup): exactly
// one creates the file; every other one finds a file there and keeps it as the backup,
// none replaces it unseen.
TEST(ScheduleSession, OfSeveralFirstSavesOneCreatesTheFileTheOthersKeepIt) {
    constexpr int kWindows = 8;
    for (int round = 0; round < 15; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TTempDir dir;
        const std::string file = dir / "Tarvimo.cfg";
        int start[2];
        ASSERT_EQ(::pipe(start), 0);
        std::vector<pid_t> windows;
        for (int k = 0; k < kWindows; ++k) {
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                ::close(start[1]);
                TScheduleSession session(file);
                TScheduleTable table;
                try {
                    session.Load(table);
                    ::_exit(1);
                } catch (const TFileError&) {
                }
                char byte;
                while (::read(start[0], &byte, 1) > 0) {
                }
                try {
                    ::_exit(session.Save(test::TaggedSchedule(static_cast<char>('a' + k), 3),
                                         TSaveCheck::KeepOtherAsBackup)
                                ? 11
                                : 10);
                } catch (...) {
                    ::_exit(2);
                }
            }
            windows.push_back(pid);
        }
        ::close(start[0]);
        ::close(start[1]);
        int created = 0;
        int kept = 0;
        for (const pid_t pid : windows) {
            const int status = test::WaitChild(pid);
            created += status == 10;
            kept += status == 11;
        }
        EXPECT_EQ(created, 1);
        EXPECT_EQ(kept, kWindows - 1);
        EXPECT_TRUE(fs::exists(file + ".bak"));
    }
}

// One schedule under two names in two folders.
class HardLinkedSchedule : public ::testing::Test {
protected:
    void SetUp() override {
        WriteBytes(file, kOne);
        ASSERT_EQ(::link(file.c_str(), other.c_str()), 0);
    }

    TTempDir a;
    TTempDir b;
    const std::string file = a / "Tarvimo.cfg";
    const std::string other = b / "Tarvimo.cfg";
};

// A save keeps a hard-linked schedule one file: both names show the new bytes.
TEST_F(HardLinkedSchedule, SaveKeepsHardLinkedNamesOneFile) {
    const TStateFolder state;
    TScheduleSession session(file);
    TScheduleTable table;
    session.Load(table);
    session.Save(OneRow("zwei"));
    EXPECT_EQ(Links(file), 2u);
    EXPECT_EQ(ReadBytes(other), kTwo);
    EXPECT_TRUE(state.Entries().empty()) << "the copy of the old bytes goes with the save";
}

// The scheduler lock follows the file: a hard link in another folder meets it, also when
// the file the lock was taken on has since been replaced by a save.
TEST_F(HardLinkedSchedule, SchedulerLockMeetsEveryHardLinkOfTheFile) {
    TScheduleSession first(file);
    ASSERT_TRUE(first.HoldSchedulerLock()) << first.SchedulerLock().ErrorText();
    TScheduleSession second(other);
    EXPECT_FALSE(second.HoldSchedulerLock());
    EXPECT_TRUE(second.SchedulerLock().HeldElsewhere()) << second.SchedulerLock().ErrorText();
    EXPECT_EQ(second.SchedulerLock().HeldElsewherePath(), fs::canonical(other).string());

    // One name again, then saved by rename (ours) and replaced by another program's:
    // a new hard link of the file each leaves still meets the lock.
    fs::remove(other);
    TScheduleTable table;
    first.Load(table);
    first.Save(OneRow("zwei"));
    ASSERT_EQ(::link(file.c_str(), other.c_str()), 0);
    EXPECT_FALSE(second.HoldSchedulerLock()) << "after our own save";
    fs::remove(other);
    WriteBytes(a / "new.cfg", kOne);
    fs::rename(a / "new.cfg", file);
    ASSERT_TRUE(first.HoldSchedulerLock()) << first.SchedulerLock().ErrorText();
    ASSERT_EQ(::link(file.c_str(), other.c_str()), 0);
    EXPECT_FALSE(second.HoldSchedulerLock()) << "after another program's save";

    first.ReleaseSchedulerLock();
    EXPECT_TRUE(second.HoldSchedulerLock()) << second.SchedulerLock().ErrorText();
}

}  // namespace
