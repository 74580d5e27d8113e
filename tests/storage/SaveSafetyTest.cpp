// Saves that must not destroy what they cannot see: a file changed by someone else since
// it was read, a file the load could not read whole (kept as a backup), temp files of
// killed saves (removed by the next save, never a live one), and saves in place killed at
// any moment (the old bytes come back from the state folder's copy).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "storage/SaveRecovery.h"
#include "storage/ScheduleFile.h"
#include "tests/storage/StorageTestFiles.h"

using namespace tarvimo;
using test::ReadBytes;
using test::TaggedSchedule;
using test::TStateFolder;
using test::TTempDir;
using test::WaitChild;
using test::WriteBytes;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> TempFilesIn(const TTempDir& dir) {
    std::vector<std::string> temps;
    for (const std::string& name : dir.Entries())
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) temps.push_back(name);
    return temps;
}

// Waits until a temp file shows in the folder.
bool WaitForTempFile(const TTempDir& dir) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (!TempFilesIn(dir).empty()) return true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

// Forks a child that saves `table` to `path` over and over (once when `once`), as
// kUnprivilegedId when `unprivileged` and the tests run as root.
pid_t StartSaving(const std::vector<const TScheduleTable*>& tables, const std::string& path, bool once,
                  bool unprivileged = false) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    if (unprivileged && ::geteuid() == 0 &&
        (::setgid(test::kUnprivilegedId) != 0 || ::setuid(test::kUnprivilegedId) != 0))
        ::_exit(3);
    try {
        do {
            for (const TScheduleTable* table : tables) SaveDelimitedFile(*table, path, kScheduleDelimiter);
        } while (!once);
    } catch (...) {
        ::_exit(4);
    }
    ::_exit(0);
}

// ---------------------------------------------------------------------------------------

// Saves a 20-row schedule at `path` and reads it back as the window does before a save:
// what the read saw, the digest included.
TLoadReport SavedAndRead(const std::string& path) {
    SaveDelimitedFile(TaggedSchedule('a', 20), path, kScheduleDelimiter);
    TScheduleTable table;
    TLoadReport report;
    report.takeDigest = true;
    LoadDelimitedFile(table, path, kScheduleDelimiter, &report);
    return report;
}

struct TChange {
    const char* name;
    void (*apply)(const std::string& path, const std::string& otherBytes);
};

class SaveOverAChangedFile : public ::testing::TestWithParam<TChange> {};

TEST_P(SaveOverAChangedFile, WritesNothing) {
    TTempDir dir;
    const std::string path = dir / "Tarvimo.cfg";
    const TLoadReport report = SavedAndRead(path);

    // Same length as the file read, so only the bytes tell them apart.
    std::string other = ReadBytes(path);
    other[other.find("a7")] = 'z';
    GetParam().apply(path, other);
    const std::string onDisk = ReadBytes(path);

    TReplaceOptions options;
    options.expected = &report.version;
    EXPECT_THROW(SaveDelimitedFile(TaggedSchedule('b', 30), path, kScheduleDelimiter, options), TFileChanged);
    EXPECT_EQ(ReadBytes(path), onDisk);
    EXPECT_TRUE(TempFilesIn(dir).empty());
}

void RewriteKeepingTime(const std::string& path, const std::string& bytes) {
    struct stat before {};
    ::stat(path.c_str(), &before);
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::futimens(fd, times), 0);
    ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(Changes, SaveOverAChangedFile,
                         ::testing::Values(
                             // A writer in place within one tick of the clock: same inode, size and time.
                             TChange{"SameSizeAndTimeOtherBytes", RewriteKeepingTime},
                             TChange{"Appended",
                                     [](const std::string& path, const std::string&) {
                                         std::FILE* f = std::fopen(path.c_str(), "ab");
                                         std::fputs("\tnoch eine\r\n", f);
                                         std::fclose(f);
                                     }},
                             TChange{"ReplacedByRename",
                                     [](const std::string& path, const std::string& bytes) {
                                         WriteBytes(path + ".new", bytes);
                                         fs::rename(path + ".new", path);
                                     }},
                             TChange{"Removed",
                                     [](const std::string& path, const std::string&) { fs::remove(path); }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SaveOverTheFileRead, GoesThroughAndTellsTheVersionWritten) {
    TTempDir dir;
    const std::string path = dir / "Tarvimo.cfg";
    const TLoadReport report = SavedAndRead(path);

    TFileVersion written;
    TReplaceOptions options;
    options.expected = &report.version;
    options.written = &written;
    SaveDelimitedFile(TaggedSchedule('b', 30), path, kScheduleDelimiter, options);
    EXPECT_EQ(ReadBytes(path), FormatDelimitedText(TaggedSchedule('b', 30), kScheduleDelimiter));
    // The version written is the one to expect at the next save.
    options.expected = &written;
    SaveDelimitedFile(TaggedSchedule('c', 10), path, kScheduleDelimiter, options);
    EXPECT_EQ(ReadBytes(path), FormatDelimitedText(TaggedSchedule('c', 10), kScheduleDelimiter));

    // A file that did not exist when read must still not exist.
    const TFileVersion none;
    options.expected = &none;
    EXPECT_THROW(SaveDelimitedFile(TaggedSchedule('d', 1), path, kScheduleDelimiter, options), TFileChanged);
    fs::remove(path);
    SaveDelimitedFile(TaggedSchedule('d', 1), path, kScheduleDelimiter, options);
    EXPECT_EQ(ReadBytes(path), FormatDelimitedText(TaggedSchedule('d', 1), kScheduleDelimiter));
}

// ---------------------------------------------------------------------------------------

TEST(SaveKeepingABackup, KeepsTheBytesTheLoadCouldNotRead) {
    TTempDir dir;
    const std::string path = dir / "Tarvimo.cfg";
    const std::string old("\tBeschreibung\r\n\tA\0\xFF rest\r\n\tB\r\n", 28);
    WriteBytes(path, old, 0640);
    WriteBytes(path + ".bak", "an older backup");
    TScheduleTable table;
    TLoadReport report;
    LoadDelimitedFile(table, path, kScheduleDelimiter, &report);
    ASSERT_TRUE(report.stop.has_value());
    ASSERT_EQ(report.stop->row, 1);

    TReplaceOptions options;
    options.keepBackup = true;
    std::string backup;
    options.backupWritten = &backup;
    SaveDelimitedFile(table, path, kScheduleDelimiter, options);
    // An earlier backup is never replaced: this one takes the next name.
    EXPECT_EQ(backup, path + ".1.bak");
    EXPECT_EQ(ReadBytes(path + ".1.bak"), old);
    EXPECT_EQ(ReadBytes(path + ".bak"), "an older backup");
    EXPECT_EQ(ReadBytes(path), "\tBeschreibung\r\n\tA\r\n");
    struct stat info {};
    ASSERT_EQ(::stat((path + ".1.bak").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u) << "the backup is as private as the file";
    EXPECT_EQ(dir.Entries(),
              (std::vector<std::string>{"Tarvimo.cfg", "Tarvimo.cfg.1.bak", "Tarvimo.cfg.bak"}));
}

// Where the backup cannot be made, the save does not go on without it.
TEST(SaveKeepingABackup, NoBackupNoSave) {
    const TStateFolder state;
    TTempDir dir;
    const std::string path = dir / "Tarvimo.cfg";
    const std::string old("\tBeschreibung\r\n\tA\0rest\r\n", 23);
    WriteBytes(path, old, 0666);
    test::GiveToUnprivileged(dir.Path());
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0555), 0);
    const std::string result = test::RunUnprivileged([&]() -> std::string {
        TReplaceOptions options;
        options.keepBackup = true;
        try {
            SaveDelimitedFile(TaggedSchedule('n', 3), path, kScheduleDelimiter, options);
            return "saved";
        } catch (const TFileError& error) {
            return error.what();
        }
    });
    EXPECT_EQ(result, "Datei \"" + path + ".bak\" kann nicht erstellt werden. Permission denied");
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"Tarvimo.cfg"});
}

// ---------------------------------------------------------------------------------------

// Each round kills a saving process while its temp file is there (at a seeded random
// moment after it appeared); the next save removes every one of them.
TEST(LeftoverTempFiles, TheNextSaveRemovesThoseOfKilledSaves) {
    TTempDir dir;
    const std::string path = dir / "Tarvimo.cfg";
    const TScheduleTable big = TaggedSchedule('b', 60000);
    const TScheduleTable small = TaggedSchedule('s', 10);
    SaveDelimitedFile(small, path, kScheduleDelimiter);
    WriteBytes(dir / "notes.tmp", "not ours");
    WriteBytes(dir / ".Other.cfg.123-ab.tmp", "another schedule's");

    std::mt19937 random(17121);
    std::uniform_int_distribution<int> delay(0, 3000);
    std::size_t most = 0;
    for (int round = 0; round < 12; ++round) {
        const pid_t saver = StartSaving({&big, &small}, path, false);
        ASSERT_GT(saver, 0);
        ASSERT_TRUE(WaitForTempFile(dir)) << "round " << round;
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ::kill(saver, SIGKILL);
        ASSERT_EQ(WaitChild(saver), 1000 + SIGKILL);
        most = std::max(most, TempFilesIn(dir).size());
    }
    EXPECT_GT(most, 0u);
    SaveDelimitedFile(small, path, kScheduleDelimiter);
    EXPECT_EQ(ReadBytes(path), FormatDelimitedText(small, kScheduleDelimiter));
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{".Other.cfg.123-ab.tmp", "Tarvimo.cfg", "notes.tmp"}));
}

// Temp files of earlier program versions (no pid in the name) go once they are old.
TEST(LeftoverTempFiles, OldNamelessOnesGoOnceOld) {
    TTempDir dir;
    const std::string path = dir / "Tarvimo.cfg";
    WriteBytes(dir / ".Tarvimo.cfg.0a1b2c3d.tmp", "killed long ago");
    WriteBytes(dir / ".Tarvimo.cfg.99887766.tmp", "maybe still written");
    const timespec longAgo[2] = {{::time(nullptr) - 600, 0}, {::time(nullptr) - 600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / ".Tarvimo.cfg.0a1b2c3d.tmp").c_str(), longAgo, 0), 0);
    SaveDelimitedFile(TaggedSchedule('a', 2), path, kScheduleDelimiter);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{".Tarvimo.cfg.99887766.tmp", "Tarvimo.cfg"}));
}

// A save that is still writing its temp file (here stopped half way) keeps it, and its
// rename goes through afterwards.
TEST(LeftoverTempFiles, NeverTheOneALiveSaveIsWriting) {
    TTempDir dir;
    const std::string path = dir / "Tarvimo.cfg";  // not there yet: no file lock orders the two saves
    const TScheduleTable big = TaggedSchedule('b', 100000);
    const pid_t saver = StartSaving({&big}, path, true);
    ASSERT_TRUE(WaitForTempFile(dir));
    ::kill(saver, SIGSTOP);
    const std::vector<std::string> live = TempFilesIn(dir);
    ASSERT_EQ(live.size(), 1u);

    SaveDelimitedFile(TaggedSchedule('s', 3), path, kScheduleDelimiter);
    EXPECT_EQ(TempFilesIn(dir), live);
    ::kill(saver, SIGCONT);
    EXPECT_EQ(WaitChild(saver), 0);
    EXPECT_EQ(ReadBytes(path), FormatDelimitedText(big, kScheduleDelimiter));
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"Tarvimo.cfg"});
}

// ---------------------------------------------------------------------------------------

class InPlaceSave : public ::testing::Test {
protected:
    void SetUp() override {
        oldBytes_ = FormatDelimitedText(old_, kScheduleDelimiter);
        newBytes_ = FormatDelimitedText(new_, kScheduleDelimiter);
        WriteBytes(path_, oldBytes_, 0666);
        test::GiveToUnprivileged(dir_.Path());
        // The folder takes no new file: every save rewrites the file in place.
        ASSERT_EQ(::chmod(dir_.Path().c_str(), 0555), 0);
    }

    std::string State() const {
        const std::string bytes = ReadBytes(path_);
        if (bytes == oldBytes_) return "old";
        if (bytes == newBytes_) return "new";
        return "torn (" + std::to_string(bytes.size()) + " bytes)";
    }

    TStateFolder state_;
    TTempDir dir_;
    std::string path_ = dir_ / "Tarvimo.cfg";
    TScheduleTable old_ = TaggedSchedule('a', 12000);
    TScheduleTable new_ = TaggedSchedule('b', 18000);
    std::string oldBytes_;
    std::string newBytes_;
};

// Killed at seeded random moments while saving in place, over and over: whenever the file
// is torn the copy is there, and the recovery at the next start leaves old or new bytes.
TEST_F(InPlaceSave, KilledAtAnyMomentRecoversToOldOrNewBytes) {
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(WaitChild(StartSaving({&new_, &old_}, path_, true, true)), 0);
    const auto perSave = (std::chrono::steady_clock::now() - start) / 2;
    ASSERT_EQ(State(), "old");
    ASSERT_TRUE(state_.Entries().empty());
    const auto range = std::chrono::duration_cast<std::chrono::microseconds>(perSave * 3).count() + 1000;

    std::mt19937 random(20041214);
    std::uniform_int_distribution<long> delay(0, range);
    // Only a few kills in a hundred fall inside the rewrite itself, so the loop goes on
    // (seeded, bounded) until some have, instead of hoping 60 rounds are enough.
    int torn = 0, restored = 0, seenOld = 0, seenNew = 0, round = 0;
    for (; round < 60 || (restored < 3 && round < 600); ++round) {
        const pid_t saver = StartSaving({&new_, &old_}, path_, false, true);
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ::kill(saver, SIGKILL);
        ASSERT_EQ(WaitChild(saver), 1000 + SIGKILL) << "round " << round;
        const std::string before = State();
        const bool copyLeft = !state_.Entries().empty();
        if (before != "old" && before != "new") {
            ++torn;
            ASSERT_TRUE(copyLeft) << "round " << round << ": a torn file without its copy";
        }
        const std::string result = test::RunUnprivileged([&] {
            const TRecovery recovery = RecoverInterruptedSave(path_);
            return std::to_string(recovery.outcome);
        });
        if (result == std::to_string(TRecovery::Restored)) ++restored;
        const std::string after = State();
        ASSERT_TRUE(after == "old" || after == "new") << "round " << round << ": " << after;
        (after == "old" ? seenOld : seenNew)++;
        // Only the copy of a save may ever be in the state folder, and the recovery took it.
        for (const std::string& name : state_.Entries())
            EXPECT_EQ(name.compare(name.size() - 4, 4, ".tmp"), 0) << name;
    }
    std::printf("%d kills: %d left a torn file, %d restored, %d old, %d new\n", round, torn, restored,
                seenOld, seenNew);
    EXPECT_GT(seenOld, 0);
    EXPECT_GT(seenNew, 0);
    EXPECT_GT(restored, 0) << "no kill fell inside a save";
    // The next save clears what the killed ones left in the state folder.
    EXPECT_EQ(WaitChild(StartSaving({&new_}, path_, true, true)), 0);
    EXPECT_EQ(State(), "new");
    EXPECT_TRUE(state_.Entries().empty());
    EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"Tarvimo.cfg"});
}

TEST_F(InPlaceSave, RecoveryKnowsAFinishedSaveFromAnInterruptedOne) {
    EXPECT_EQ(RecoverInterruptedSave(path_).outcome, TRecovery::Nothing);

    // Interrupted half way: new bytes over the start of the old ones.
    const std::string copyPath = RecoveryCopyPath(path_);
    { TRecoveryCopy copy(path_, oldBytes_, newBytes_); }
    WriteBytes(path_, newBytes_.substr(0, newBytes_.size() / 2) + oldBytes_.substr(newBytes_.size() / 2),
               0666);
    TRecovery recovery = RecoverInterruptedSave(path_);
    EXPECT_EQ(recovery.outcome, TRecovery::Restored);
    EXPECT_EQ(recovery.copyPath, copyPath);
    EXPECT_EQ(State(), "old");
    EXPECT_TRUE(state_.Entries().empty());

    // Killed after the new bytes were flushed, before the copy went: they stay.
    { TRecoveryCopy copy(path_, oldBytes_, newBytes_); }
    WriteBytes(path_, newBytes_, 0666);
    EXPECT_EQ(RecoverInterruptedSave(path_).outcome, TRecovery::Finished);
    EXPECT_EQ(State(), "new");
    EXPECT_TRUE(state_.Entries().empty());
}

// A file that cannot take its old bytes back keeps the copy for a later start.
TEST_F(InPlaceSave, CopyStaysWhileTheFileCannotBeRestored) {
    { TRecoveryCopy copy(path_, oldBytes_, newBytes_); }
    WriteBytes(path_, "torn", 0444);
    test::GiveToUnprivileged(state_.ProgramFolder());
    const std::string result = test::RunUnprivileged([&]() -> std::string {
        try {
            RecoverInterruptedSave(path_);
            return "recovered";
        } catch (const TFileError& error) {
            return error.what();
        }
    });
    EXPECT_NE(result.find("kann nicht r\xC3\xBC"
                          "ckg\xC3\xA4ngig gemacht werden"),
              std::string::npos)
        << result;
    EXPECT_EQ(state_.Entries().size(), 1u);
    ::chmod(path_.c_str(), 0666);
    EXPECT_EQ(RecoverInterruptedSave(path_).outcome, TRecovery::Restored);
    EXPECT_EQ(State(), "old");
}

// Without a state folder to keep the old bytes in, nothing is rewritten in place.
TEST_F(InPlaceSave, NoCopyNoRewrite) {
    ::setenv("XDG_STATE_HOME", "/proc/no-such-state", 1);
    const std::string result = test::RunUnprivileged([&]() -> std::string {
        try {
            SaveDelimitedFile(new_, path_, kScheduleDelimiter);
            return "saved";
        } catch (const TFileError& error) {
            return error.what();
        }
    });
    EXPECT_NE(result.find("kann nicht erstellt werden"), std::string::npos) << result;
    EXPECT_EQ(State(), "old");
}

}  // namespace
