// The scheduler lock between objects, processes and the programs a scheduler starts.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "storage/ScheduleFile.h"
#include "storage/SchedulerLock.h"
#include "tests/storage/StorageTestFiles.h"

using namespace tarvimo;
namespace fs = std::filesystem;

namespace {

// gtest builds a new fixture object for each test, so each one gets its own directory and meets no
// lock file of another.
class SchedulerLockTest : public ::testing::Test {
protected:
    SchedulerLockTest() {
        // mkdtemp fills in the X characters in this very buffer, so it needs a writable string and
        // not a literal.
        std::string pattern = "/tmp/tarvimo-lock-test-XXXXXX";
        dir_ = mkdtemp(pattern.data());
        file_ = dir_ / "Tarvimo.cfg";
        std::ofstream(file_) << "x";
    }
    // Tests that take write access from dir_ have to give it back first, or remove_all cannot
    // delete what is inside when run without root.
    ~SchedulerLockTest() override { fs::remove_all(dir_); }

    fs::path dir_;
    fs::path file_;
};

TEST_F(SchedulerLockTest, OneHolderAtATimeUntilReleased) {
    // On the heap so that reset() can destroy the holder in mid-test: the destructor has to free
    // the lock without a call of Release().
    auto first = std::make_unique<TSchedulerLock>();
    ASSERT_TRUE(first->TryAcquire(file_)) << first->ErrorText();
    EXPECT_TRUE(first->Held());
    EXPECT_EQ(first->LockFilePath(), fs::canonical(file_).string() + ".lock");

    // Both objects live in one process, so the lock has to belong to the object; one owned by the
    // process would let second in.
    TSchedulerLock second;
    EXPECT_FALSE(second.TryAcquire(file_));
    EXPECT_TRUE(second.HeldElsewhere());
    EXPECT_NE(second.ErrorText().find(first->LockFilePath()), std::string::npos);

    first.reset();
    EXPECT_TRUE(second.TryAcquire(file_)) << second.ErrorText();
    second.Release();
    EXPECT_FALSE(second.Held());
    EXPECT_TRUE(TSchedulerLock().TryAcquire(file_));
}

TEST_F(SchedulerLockTest, EveryNameOfTheFileMeetsTheSameLock) {
    fs::create_symlink(file_, dir_ / "link.cfg");
    TSchedulerLock byName;
    ASSERT_TRUE(byName.TryAcquire(file_));
    TSchedulerLock byLink;
    EXPECT_FALSE(byLink.TryAcquire(dir_ / "link.cfg"));
    EXPECT_TRUE(byLink.HeldElsewhere());
    // The working directory belongs to the whole process. EXPECT, not ASSERT, stands in between so
    // that a failed check still reaches the line that restores it.
    const fs::path before = fs::current_path();
    fs::current_path(dir_);
    TSchedulerLock relative;
    EXPECT_FALSE(relative.TryAcquire("Tarvimo.cfg"));
    fs::current_path(before);
    // A schedule file not written yet still has its lock beside where it will be.
    TSchedulerLock fresh;
    EXPECT_TRUE(fresh.TryAcquire(dir_ / "new.cfg")) << fresh.ErrorText();
}

TEST_F(SchedulerLockTest, ReleasedWhenTheHoldingProcessEnds) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TSchedulerLock lock;
        const char answer = lock.TryAcquire(file_) ? '1' : '0';
        (void)!write(ready[1], &answer, 1);
        pause();  // killed by the parent, lock held to the end
        _exit(0);
    }
    char answer = 0;
    // Blocks until the child has written its answer, so the parent's attempt cannot come before
    // the child's.
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    ASSERT_EQ(answer, '1');
    TSchedulerLock parent;
    EXPECT_FALSE(parent.TryAcquire(file_));
    EXPECT_TRUE(parent.HeldElsewhere());
    // SIGKILL lets no destructor run, so the system has to drop the lock. waitpid comes before the
    // next attempt because kill returns without waiting for the process to end.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_TRUE(parent.TryAcquire(file_)) << parent.ErrorText();
    close(ready[0]);
    close(ready[1]);
}

TEST_F(SchedulerLockTest, StartedProgramsDoNotKeepTheLock) {
    TSchedulerLock lock;
    ASSERT_TRUE(lock.TryAcquire(file_));
    // A program the scheduler starts lives on after the scheduler stops.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        execl("/bin/sleep", "sleep", "5", static_cast<char*>(nullptr));
        _exit(127);
    }
    // Between fork and exec the child still has copies of the parent's descriptors, and those
    // marked close-on-exec go away only at the exec. The pause gives it time to get there; the 5
    // seconds of sleep then outlast the check.
    usleep(100'000);
    lock.Release();
    TSchedulerLock next;
    EXPECT_TRUE(next.TryAcquire(file_)) << "the started program inherited the lock";
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

TEST_F(SchedulerLockTest, DirectoryThatDoesNotExistIsAnErrorNotAHolder) {
    TSchedulerLock lock;
    EXPECT_FALSE(lock.TryAcquire(dir_ / "missing" / "Tarvimo.cfg"));
    // A missing folder must not look like a second scheduler: HeldElsewhere stays false and the
    // system's own error text names the cause.
    EXPECT_FALSE(lock.HeldElsewhere());
    EXPECT_NE(lock.ErrorText().find("No such file or directory"), std::string::npos) << lock.ErrorText();
}

// A directory where the lock file belongs cannot be a lock file, but it can be locked.
TEST_F(SchedulerLockTest, DirectoryNamedLikeTheLockFileIsLockedAsItIs) {
    fs::create_directory(dir_ / "Tarvimo.cfg.lock");
    TSchedulerLock first;
    ASSERT_TRUE(first.TryAcquire(file_)) << first.ErrorText();
    EXPECT_EQ(first.LockedPath(), fs::canonical(file_).string() + ".lock");
    TSchedulerLock second;
    EXPECT_FALSE(second.TryAcquire(file_));
    EXPECT_TRUE(second.HeldElsewhere());
    first.Release();
    EXPECT_TRUE(second.TryAcquire(file_)) << second.ErrorText();
}

// A folder without write access takes no lock file: the schedule file itself is locked,
// and it stays locked through saves, which rewrite it in place there.
TEST_F(SchedulerLockTest, ReadOnlyFolderLocksTheScheduleFileItself) {
    const test::TStateFolder state;
    fs::permissions(file_, fs::perms(0666));
    test::GiveToUnprivileged(dir_);
    fs::permissions(dir_, fs::perms(0555));
    const std::string result = test::RunUnprivileged([&]() -> std::string {
        TSchedulerLock first;
        if (!first.TryAcquire(file_)) return "first: " + first.ErrorText();
        TScheduleTable table(2, 2);
        table.SetCell(1, 1, "gespeichert");
        // The save has to succeed although first holds its lock on this very file. Putting a new
        // file in its place would leave the lock on the old one and let second in.
        SaveDelimitedFile(table, file_, '\t');
        TSchedulerLock second;
        if (second.TryAcquire(file_)) return "second scheduler got the lock";
        if (!second.HeldElsewhere()) return "second: " + second.ErrorText();
        return first.LockedPath();
    });
    fs::permissions(dir_, fs::perms(0755));
    EXPECT_EQ(result, fs::canonical(file_).string());
    EXPECT_FALSE(fs::exists(dir_ / "Tarvimo.cfg.lock"));
    EXPECT_EQ(test::ReadBytes(file_), "\t\r\n\tgespeichert\r\n");
}

// Nothing to lock: no lock file can be made and there is no schedule file yet.
TEST_F(SchedulerLockTest, NothingLockableIsAnErrorNotAHolder) {
    fs::remove(file_);
    test::GiveToUnprivileged(dir_);
    fs::permissions(dir_, fs::perms(0555));
    const std::string result = test::RunUnprivileged([&]() -> std::string {
        TSchedulerLock lock;
        // The returned text tells the outcomes apart: a lock taken after all, a holder that does
        // not exist, or the expected error about opening the lock file.
        if (lock.TryAcquire(file_)) return "locked " + lock.LockedPath();
        return lock.HeldElsewhere() ? "held elsewhere" : lock.ErrorText();
    });
    fs::permissions(dir_, fs::perms(0755));
    EXPECT_NE(result.find("cannot open lock file"), std::string::npos) << result;
}

}  // namespace
