// The schedule session: saves that never write over a file changed since it was read,
// following a changed file, and a schedule with two hard-linked names kept one.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "storage/BackupNames.h"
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

    const auto now = Clock::now();
    EXPECT_EQ(session.Reload(table, now).outcome, TReloadOutcome::Unsettled);
    const TReload reload = session.Reload(table, now + TScheduleSession::kSettleTime);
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

    EXPECT_TRUE(session.Save(OneRow("drei"), TSaveCheck::KeepOtherAsBackup).backup.empty());
    EXPECT_FALSE(fs::exists(backup)) << "our own version needs no backup";

    WriteBytes(file, kTwo);
    EXPECT_TRUE(session.Save(OneRow("vier"), TSaveCheck::KeepOtherAsBackup).keptOther);
    EXPECT_EQ(ReadBytes(file), "\tBeschreibung\r\n\tvier\r\n");
    EXPECT_EQ(ReadBytes(backup), kTwo);
    EXPECT_FALSE(session.ChangedOnDisk());

    // Removed meanwhile: saved anew, with nothing to keep.
    fs::remove(backup);
    fs::remove(file);
    EXPECT_FALSE(session.Save(OneRow("neu"), TSaveCheck::KeepOtherAsBackup).keptOther);
    EXPECT_FALSE(fs::exists(backup));
    EXPECT_EQ(ReadBytes(file), "\tBeschreibung\r\n\tneu\r\n");

    // Folders in every backup's place: nothing is written.
    for (int index = 0; index < kKeptBackups; ++index) fs::create_directory(BackupPath(file, index));
    WriteBytes(file, kOne);
    EXPECT_THROW(session.Save(OneRow("fuenf"), TSaveCheck::KeepOtherAsBackup), TFileError);
    EXPECT_EQ(ReadBytes(file), kOne);
}

void SetModificationTime(const std::string& path, time_t seconds) {
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// Every version saved over has a backup of its own: "Tarvimo.cfg.bak", then
// "Tarvimo.cfg.1.bak" and on; a name taken by anything else is passed over. Once all ten
// names are used the oldest makes room, and the save names the one it wrote.
TEST(ScheduleSession, EveryVersionSavedOverKeepsABackupOfItsOwn) {
    TTempDir dir;
    const std::string file = dir / "Tarvimo.cfg";
    WriteBytes(file, kOne);
    TScheduleSession session(file);
    TScheduleTable table;
    session.Load(table);
    fs::create_directory(file + ".2.bak");

    const std::vector<std::string> expected = {file + ".bak", file + ".1.bak", file + ".3.bak"};
    for (std::size_t round = 0; round < expected.size(); ++round) {
        const std::string theirs = "\tBeschreibung\r\n\tfremd " + std::to_string(round) + "\r\n";
        WriteBytes(file, theirs);
        const TSaved saved = session.Save(OneRow("meins"), TSaveCheck::KeepOtherAsBackup);
        EXPECT_TRUE(saved.keptOther);
        EXPECT_EQ(saved.backup, expected[round]);
        EXPECT_EQ(ReadBytes(saved.backup), theirs);
    }
    EXPECT_EQ(ReadBytes(file + ".bak"), "\tBeschreibung\r\n\tfremd 0\r\n") << "the first is still there";

    // All names used: the backup written longest ago goes, whatever its number.
    for (int index = 4; index < kKeptBackups; ++index) WriteBytes(BackupPath(file, index), "alt");
    for (int index = 0; index < kKeptBackups; ++index)
        if (index != 2) SetModificationTime(BackupPath(file, index), 1000000 + index);
    SetModificationTime(file + ".1.bak", 999);
    WriteBytes(file, kTwo);
    const TSaved saved = session.Save(OneRow("meins"), TSaveCheck::KeepOtherAsBackup);
    EXPECT_EQ(saved.backup, file + ".1.bak");
    EXPECT_EQ(ReadBytes(file + ".1.bak"), kTwo);
    EXPECT_EQ(ReadBytes(file + ".bak"), "\tBeschreibung\r\n\tfremd 0\r\n");
}

// A save nobody could confirm keeps what the file held, also the version in hand.
TEST(ScheduleSession, UnconfirmedSaveKeepsTheOldFileAsBackup) {
    TTempDir dir;
    const std::string file = dir / "Tarvimo.cfg";
    WriteBytes(file, kOne);
    TScheduleSession session(file);
    TScheduleTable table;
    session.Load(table);

    TSaved saved = session.Save(OneRow("drei"), TSaveCheck::KeepOldAsBackup);
    EXPECT_FALSE(saved.keptOther);
    EXPECT_EQ(saved.backup, file + ".bak");
    EXPECT_EQ(ReadBytes(file + ".bak"), kOne);

    WriteBytes(file, kTwo);
    saved = session.Save(OneRow("vier"), TSaveCheck::KeepOldAsBackup);
    EXPECT_TRUE(saved.keptOther);
    EXPECT_EQ(ReadBytes(saved.backup), kTwo);
    EXPECT_EQ(ReadBytes(file), "\tBeschreibung\r\n\tvier\r\n");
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

// Another program writes the file a piece at a time, whole lines each time, with pauses:
// no piece is taken until the file has stood unchanged for the settle time, and a file
// that reads short is not taken even then.
TEST(ScheduleSession, ReloadTakesAChangedFileOnlyOnceItHasStoodStill) {
    using std::chrono::milliseconds;
    TTempDir dir;
    const std::string file = dir / "Tarvimo.cfg";
    WriteBytes(file, kOne);
    TScheduleSession session(file);
    // Long, so that the file's own change time (real, where the test's times are made up)
    // never counts as standing still, however long a busy machine stalls the test.
    const std::chrono::milliseconds settle = std::chrono::minutes(10);
    session.SetSettleTime(settle);
    TScheduleTable table;
    session.Load(table);
    const auto start = Clock::now();

    WriteBytes(file, kOne + "\tzwei\r\n");
    EXPECT_EQ(session.Reload(table, start).outcome, TReloadOutcome::Unsettled);
    EXPECT_EQ(session.Reload(table, start + settle - milliseconds(1)).outcome, TReloadOutcome::Unsettled);
    // The next piece, just before the wait was over: the wait begins again.
    WriteBytes(file, kOne + "\tzwei\r\n\tdrei\r\n");
    EXPECT_EQ(session.Reload(table, start + settle).outcome, TReloadOutcome::Unsettled);
    EXPECT_EQ(session.Reload(table, start + 2 * settle - milliseconds(1)).outcome, TReloadOutcome::Unsettled);
    EXPECT_EQ(table.GetCell(1, 1), "eins");
    EXPECT_EQ(session.Reload(table, start + 2 * settle).outcome, TReloadOutcome::Taken);
    EXPECT_EQ(table.RowCount(), 4);
    EXPECT_EQ(table.GetCell(1, 3), "drei");

    // A NUL byte: not taken once settled either.
    WriteBytes(file, kOne + std::string("\tz\0wei\r\n", 8));
    EXPECT_EQ(session.Reload(table, start + 3 * settle).outcome, TReloadOutcome::Unsettled);
    EXPECT_EQ(session.Reload(table, start + 4 * settle).outcome, TReloadOutcome::Short);
    EXPECT_EQ(table.RowCount(), 4);
}

// The file's change time counts as standing still: a version changed longer ago than the
// settle time is taken at the first look (a scheduler started on an old file, a window
// that was busy), one changed just now is not.
TEST(ScheduleSession, AFileChangedLongAgoIsTakenAtTheFirstLook) {
    TTempDir dir;
    const std::string file = dir / "Tarvimo.cfg";
    WriteBytes(file, kOne);
    TScheduleSession session(file);
    session.SetSettleTime(std::chrono::milliseconds(1000));
    TScheduleTable table;
    session.Load(table);
    EXPECT_EQ(session.Reload(table, Clock::now(), true).outcome, TReloadOutcome::Unsettled);
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    EXPECT_EQ(session.Reload(table, Clock::now(), true).outcome, TReloadOutcome::Taken);

    WriteBytes(file, kTwo + "\tdrei\r\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    EXPECT_EQ(session.Reload(table, Clock::now()).outcome, TReloadOutcome::Taken);
    EXPECT_EQ(table.GetCell(1, 2), "drei");
}

// A file that never stands still is never taken, and after a while the outcome says so,
// for the user.
TEST(ScheduleSession, AFileThatKeepsChangingIsNeverTakenAndSaysSo) {
    TTempDir dir;
    const std::string file = dir / "Tarvimo.cfg";
    WriteBytes(file, kOne);
    TScheduleSession session(file);
    TScheduleTable table;
    session.Load(table);
    const auto start = Clock::now();
    const auto look = std::chrono::seconds(1);
    std::string bytes = kOne;
    bool said = false;
    for (int k = 0; k < 20; ++k) {
        bytes += "\tmehr\r\n";
        WriteBytes(file, bytes);
        const TReload read = session.Reload(table, start + k * look);
        ASSERT_EQ(read.outcome, TReloadOutcome::Unsettled) << k;
        EXPECT_EQ(read.keepsChanging,
                  k * look >= TScheduleSession::kKeepsChangingAfter * TScheduleSession::kSettleTime)
            << k;
        said = said || read.keepsChanging;
    }
    EXPECT_TRUE(said);
    EXPECT_EQ(table.RowCount(), 2);
    // It stands still at last.
    const TReload read = session.Reload(table, start + 20 * look + TScheduleSession::kSettleTime);
    EXPECT_EQ(read.outcome, TReloadOutcome::Taken);
    EXPECT_FALSE(read.keepsChanging);
    EXPECT_EQ(table.RowCount(), 22);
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
        // Each window tells when it has found no file, so none looks only after another saved.
        int loaded[2];
        ASSERT_EQ(::pipe(loaded), 0);
        std::vector<pid_t> windows;
        for (int k = 0; k < kWindows; ++k) {
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                ::close(start[1]);
                ::close(loaded[0]);
                TScheduleSession session(file);
                TScheduleTable table;
                try {
                    session.Load(table);
                    ::_exit(1);
                } catch (const TFileError&) {
                }
                if (::write(loaded[1], "l", 1) != 1) ::_exit(3);
                ::close(loaded[1]);
                char byte;
                while (::read(start[0], &byte, 1) > 0) {
                }
                try {
                    ::_exit(session.Save(test::TaggedSchedule(static_cast<char>('a' + k), 3),
                                         TSaveCheck::KeepOtherAsBackup)
                                    .keptOther
                                ? 11
                                : 10);
                } catch (const TFileChanged&) {
                    // Another save replaced the file between this one's backup and its
                    // rename: it writes nothing rather than lose that version.
                    ::_exit(12);
                } catch (...) {
                    ::_exit(2);
                }
            }
            windows.push_back(pid);
        }
        ::close(loaded[1]);
        for (int k = 0; k < kWindows; ++k) {
            char byte;
            ASSERT_EQ(::read(loaded[0], &byte, 1), 1);
        }
        ::close(loaded[0]);
        ::close(start[0]);
        ::close(start[1]);
        int created = 0;
        int kept = 0;
        int refused = 0;
        for (const pid_t pid : windows) {
            const int status = test::WaitChild(pid);
            created += status == 10;
            kept += status == 11;
            refused += status == 12;
        }
        EXPECT_EQ(created, 1);
        // Each other save keeps what it replaced, or (caught between two others) writes
        // nothing and says so; none fails otherwise.
        EXPECT_GE(kept, 1);
        EXPECT_EQ(kept + refused, kWindows - 1);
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
