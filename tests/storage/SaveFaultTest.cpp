// The save under faults: a disk that fills up part-way, failing writes, flushes, closes
// and renames, a process killed at any point of a save, and two processes saving while a
// third reads. After each, the schedule file holds exactly its old bytes or exactly the
// new ones.
//
// Write faults are injected by this test program's own definitions of the system calls
// the save makes (pwrite, fsync, close, rename, and the exclusive rename and hard link
// that create a file): they take precedence over the C library's, pass everything
// through while no fault is armed, and make the armed call fail.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/ScheduleTable.h"
#include "storage/FileError.h"
#include "storage/SaveRecovery.h"
#include "storage/ScheduleFile.h"
#include "tests/storage/StorageTestFiles.h"

using namespace tarvimo;
using test::TaggedSchedule;
using test::WaitChild;

// ---------------------------------------------------------------------------------------
// Fault injection

namespace {

enum class TFaultCall { None, Write, Fsync, Close, Rename, KillInWrite };

struct TFault {
    TFaultCall call = TFaultCall::None;
    int skip = 0;  // matching calls that still pass before the one that fails
    int error = EIO;
    std::size_t chunk = 0;  // when not 0: every write puts at most this many bytes, no failure
    int hits = 0;           // calls that failed or were cut
};

TFault gFault;

// Standard descriptors and anything while no fault is armed pass untouched.
bool Fails(TFaultCall call, int fd) {
    if (gFault.call != call || fd <= 2) return false;
    if (gFault.skip > 0) {
        --gFault.skip;
        return false;
    }
    ++gFault.hits;
    errno = gFault.error;
    return true;
}

}  // namespace

extern "C" ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset) {
    // Writes in pieces of `chunk` bytes, and the process dies after `skip` of them.
    if (gFault.call == TFaultCall::KillInWrite && fd > 2) {
        if (gFault.skip-- == 0) ::raise(SIGKILL);
        count = std::min(count, gFault.chunk);
    }
    if (gFault.call == TFaultCall::Write && gFault.chunk > 0) {
        if (fd > 2 && count > gFault.chunk) {
            ++gFault.hits;
            count = gFault.chunk;
        }
    } else if (Fails(TFaultCall::Write, fd)) {
        return -1;
    }
    return syscall(SYS_pwrite64, fd, buf, count, offset);
}

extern "C" ssize_t write(int fd, const void* buf, size_t count) {
    if (Fails(TFaultCall::Write, fd)) return -1;
    return syscall(SYS_write, fd, buf, count);
}

namespace {

// Runs once, at the next flush of a file: what another program does while a save is
// under way.
std::function<void()> gAtFlush;

}  // namespace

extern "C" int fsync(int fd) {
    if (gAtFlush && fd > 2) std::exchange(gAtFlush, nullptr)();
    if (Fails(TFaultCall::Fsync, fd)) return -1;
    return static_cast<int>(syscall(SYS_fsync, fd));
}

extern "C" int fdatasync(int fd) {
    if (Fails(TFaultCall::Fsync, fd)) return -1;
    return static_cast<int>(syscall(SYS_fdatasync, fd));
}

// A failed close has closed the descriptor all the same, as on Linux.
extern "C" int close(int fd) {
    const int result = static_cast<int>(syscall(SYS_close, fd));
    if (result == 0 && Fails(TFaultCall::Close, fd)) return -1;
    return result;
}

extern "C" int rename(const char* from, const char* to) {
    if (Fails(TFaultCall::Rename, 3)) return -1;
    return static_cast<int>(syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 0));
}

namespace {

// How a save that creates the file finds the file system: without an exclusive rename
// (NFS), without hard links as well; and another saver's file appearing at the name
// right before ours takes it.
struct TCreation {
    bool withoutNoReplace = false;
    bool withoutLinks = false;
    std::string appear;  // bytes put at the name at the first placement, once
};
TCreation gCreation;

void Appear(const char* name) {
    if (gCreation.appear.empty()) return;
    std::ofstream(name, std::ios::binary) << gCreation.appear;
    gCreation.appear.clear();
}

}  // namespace

extern "C" int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
    if (flags & RENAME_NOREPLACE) {
        Appear(to);
        if (gCreation.withoutNoReplace) {
            errno = EINVAL;
            return -1;
        }
    }
    return static_cast<int>(syscall(SYS_renameat2, fromDir, from, toDir, to, flags));
}

extern "C" int link(const char* from, const char* to) {
    Appear(to);
    if (gCreation.withoutLinks) {
        errno = EPERM;
        return -1;
    }
    return static_cast<int>(syscall(SYS_linkat, AT_FDCWD, from, AT_FDCWD, to, 0));
}

// ---------------------------------------------------------------------------------------

namespace {

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> DirectoryEntries(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* entry = ::readdir(d)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Exit codes of a forked child that saves.
constexpr int kSaved = 0;
constexpr int kFileError = 3;
constexpr int kOtherError = 4;

class SaveFaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "tarvimo-save-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        path_ = dir_ + "/Tarvimo.cfg";
        oldBytes_ = FormatDelimitedText(old_, kScheduleDelimiter);
        newBytes_ = FormatDelimitedText(new_, kScheduleDelimiter);
        ASSERT_LT(oldBytes_.size(), newBytes_.size());
        SaveDelimitedFile(old_, path_, kScheduleDelimiter);
        ASSERT_EQ(ReadBytes(path_), oldBytes_);
    }

    void TearDown() override {
        gFault = {};
        gCreation = {};
        gAtFlush = nullptr;
        ::chmod(dir_.c_str(), 0700);
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    // "old", "new" or a description of what else the file holds.
    std::string FileState() const {
        const std::string bytes = ReadBytes(path_);
        if (bytes == oldBytes_) return "old";
        if (bytes == newBytes_) return "new";
        return "other bytes (" + std::to_string(bytes.size()) + " bytes)";
    }

    // Saves the new schedule in a forked child that first runs `prepare`; the child's
    // exit code says how the save ended.
    template <typename Prepare>
    int SaveInChild(Prepare prepare) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            prepare();
            int code = kSaved;
            try {
                SaveDelimitedFile(new_, path_, kScheduleDelimiter);
            } catch (const TFileError&) {
                code = kFileError;
            } catch (...) {
                code = kOtherError;
            }
            ::_exit(code);
        }
        return WaitChild(pid);
    }

    std::string dir_;
    std::string path_;
    TScheduleTable old_ = TaggedSchedule('a', 40);
    TScheduleTable new_ = TaggedSchedule('b', 300);
    std::string oldBytes_;
    std::string newBytes_;
};

// The file-size limit stands for a disk that fills up: writes beyond it fail with EFBIG.
void LimitFileSize(rlim_t bytes) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, bytes};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(kOtherError);
}

TEST_F(SaveFaultTest, DiskFullPartWayKeepsTheOldFile) {
    for (const std::size_t limit :
         {std::size_t{0}, std::size_t{1}, std::size_t{4096}, newBytes_.size() / 2, newBytes_.size() - 1}) {
        SCOPED_TRACE("file size limit " + std::to_string(limit));
        EXPECT_EQ(SaveInChild([&] { LimitFileSize(limit); }), kFileError);
        EXPECT_EQ(FileState(), "old");
        EXPECT_EQ(DirectoryEntries(dir_), std::vector<std::string>{"Tarvimo.cfg"})
            << "a failed save left files behind";
    }
    // Exactly enough room: the save goes through.
    EXPECT_EQ(SaveInChild([&] { LimitFileSize(newBytes_.size()); }), kSaved);
    EXPECT_EQ(FileState(), "new");
}

// A directory that refuses new files while the file itself may be written: the save
// rewrites the file in place, and a disk that fills up during that puts the old bytes back.
TEST_F(SaveFaultTest, DiskFullDuringAnInPlaceRewriteKeepsTheOldFile) {
    const test::TStateFolder state;
    ASSERT_EQ(::chmod(path_.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    const bool root = ::geteuid() == 0;
    if (!root) {
        ASSERT_EQ(::chmod(dir_.c_str(), 0555), 0);
    }
    // Root may create files anywhere, so its child gives up root first.
    auto asUser = [root] {
        if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(kOtherError);
    };
    // Room for the old bytes but not for the new ones.
    const std::size_t limit = (oldBytes_.size() + newBytes_.size()) / 2;
    EXPECT_EQ(SaveInChild([&] {
                  asUser();
                  LimitFileSize(limit);
              }),
              kFileError);
    EXPECT_EQ(FileState(), "old");
    EXPECT_EQ(SaveInChild(asUser), kSaved);
    EXPECT_EQ(FileState(), "new");
    EXPECT_EQ(DirectoryEntries(dir_), std::vector<std::string>{"Tarvimo.cfg"});
    EXPECT_EQ(state.Entries(), std::vector<std::string>{});
}

// Killed in the middle of rewriting the file in place: the file is torn, the copy in the
// state folder is there, and the recovery at the next start puts the old bytes back.
TEST_F(SaveFaultTest, KilledInsideAnInPlaceRewriteIsRestoredAtTheNextStart) {
    const test::TStateFolder state;
    ASSERT_EQ(::chmod(path_.c_str(), 0666), 0);
    test::GiveToUnprivileged(dir_);
    ASSERT_EQ(::chmod(dir_.c_str(), 0555), 0);
    const bool root = ::geteuid() == 0;
    // pwrite calls of the save, 4096 bytes each: those of the copy, then half the new file.
    const std::string copyHeaderAndPath = "tarvimo-rewrite 1 x x\n" + path_ + '\0';
    const int copyWrites = static_cast<int>((copyHeaderAndPath.size() + 40 + oldBytes_.size()) / 4096) + 1;
    const int skip = copyWrites + static_cast<int>(newBytes_.size() / 4096 / 2);
    EXPECT_EQ(SaveInChild([&] {
                  if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(kOtherError);
                  gFault = {TFaultCall::KillInWrite, skip, 0, 4096, 0};
              }),
              1000 + SIGKILL);
    const std::string torn = ReadBytes(path_);
    EXPECT_NE(torn, oldBytes_);
    EXPECT_NE(torn, newBytes_);
    EXPECT_EQ(torn.substr(0, 4096), newBytes_.substr(0, 4096)) << "not killed inside the rewrite";
    ASSERT_EQ(state.Entries().size(), 1u);

    const TRecovery recovery = RecoverInterruptedSave(path_);
    EXPECT_EQ(recovery.outcome, TRecovery::Restored);
    EXPECT_EQ(FileState(), "old");
    EXPECT_EQ(state.Entries(), std::vector<std::string>{});
    EXPECT_EQ(DirectoryEntries(dir_), std::vector<std::string>{"Tarvimo.cfg"});
}

struct TFaultCase {
    const char* name;
    TFaultCall call;
    int skip;
    int error;
    bool mustFail;  // a save that went through although this call failed has lost data
};

class SaveSystemCallFaultTest : public SaveFaultTest, public ::testing::WithParamInterface<TFaultCase> {};

TEST_P(SaveSystemCallFaultTest, LeavesTheOldOrTheNewFile) {
    const TFaultCase& fault = GetParam();
    gFault = {fault.call, fault.skip, fault.error, 0, 0};
    bool failed = false;
    try {
        SaveDelimitedFile(new_, path_, kScheduleDelimiter);
    } catch (const TFileError& error) {
        failed = true;
        EXPECT_STRNE(error.what(), "");
    }
    const int hits = gFault.hits;
    gFault = {};
    ASSERT_GT(hits, 0) << "the save never made the call this case fails";
    if (fault.mustFail) {
        EXPECT_TRUE(failed) << "the save reported success although a write failed";
    }
    EXPECT_EQ(FileState(), failed ? "old" : "new");
    EXPECT_EQ(DirectoryEntries(dir_), std::vector<std::string>{"Tarvimo.cfg"});
    // The fault is gone: the next save works.
    SaveDelimitedFile(new_, path_, kScheduleDelimiter);
    EXPECT_EQ(FileState(), "new");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SaveSystemCallFaultTest,
    ::testing::Values(TFaultCase{"FirstWriteNoSpace", TFaultCall::Write, 0, ENOSPC, true},
                      TFaultCase{"FirstWriteIoError", TFaultCall::Write, 0, EIO, true},
                      TFaultCase{"FlushOfTheFile", TFaultCall::Fsync, 0, EIO, true},
                      TFaultCase{"FlushOfTheDirectory", TFaultCall::Fsync, 1, EIO, false},
                      TFaultCase{"CloseOfTheNewFile", TFaultCall::Close, 0, EIO, false},
                      TFaultCase{"RenameIoError", TFaultCall::Rename, 0, EIO, true},
                      TFaultCase{"RenameNoSpace", TFaultCall::Rename, 0, ENOSPC, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A program that takes no lock (a shell's "> Tarvimo.cfg") begins to write the file in
// place while a save writes its new bytes: the save sees it and goes over nothing.
TEST_F(SaveFaultTest, AWriterStartingDuringTheSaveIsNotWrittenOver) {
    TScheduleTable read;
    TLoadReport report;
    report.takeDigest = true;
    LoadDelimitedFile(read, path_, kScheduleDelimiter, &report);
    const std::string theirs = "\tBeschreibung\r\n";
    gAtFlush = [&] { std::ofstream(path_, std::ios::binary | std::ios::trunc) << theirs; };
    TReplaceOptions overTheVersionRead;
    overTheVersionRead.expected = &report.version;
    EXPECT_THROW(SaveDelimitedFile(new_, path_, kScheduleDelimiter, overTheVersionRead), TFileChanged);
    EXPECT_FALSE(gAtFlush) << "the save flushed nothing";
    EXPECT_EQ(ReadBytes(path_), theirs);
    EXPECT_EQ(DirectoryEntries(dir_), std::vector<std::string>{"Tarvimo.cfg"});
}

struct TCreationCase {
    const char* name;
    bool noReplace;  // the file system has an exclusive rename
    bool links;      // and hard links
};

class SaveCreatingTheFileTest : public SaveFaultTest, public ::testing::WithParamInterface<TCreationCase> {};

// A file that did not exist is created only while no file has its name, whatever the
// file system offers: another saver's file that appears between the look and the
// placement is never replaced unseen.
TEST_P(SaveCreatingTheFileTest, NeverReplacesAFileThatAppearedMeanwhile) {
    gCreation.withoutNoReplace = !GetParam().noReplace;
    gCreation.withoutLinks = !GetParam().links;
    const TFileVersion missing;
    TReplaceOptions mustBeMissing;
    mustBeMissing.expected = &missing;
    const std::vector<std::string> fileOnly{"Tarvimo.cfg"};

    std::filesystem::remove(path_);
    SaveDelimitedFile(new_, path_, kScheduleDelimiter, mustBeMissing);
    EXPECT_EQ(FileState(), "new");
    EXPECT_EQ(DirectoryEntries(dir_), fileOnly);

    std::filesystem::remove(path_);
    gCreation.appear = oldBytes_;
    EXPECT_THROW(SaveDelimitedFile(new_, path_, kScheduleDelimiter, mustBeMissing), TFileChanged);
    EXPECT_TRUE(gCreation.appear.empty()) << "it never came to the placement";
    EXPECT_EQ(FileState(), "old");
    EXPECT_EQ(DirectoryEntries(dir_), fileOnly);

    // A save that expects no version goes over it as over any file that is there, and
    // keeps it when asked to.
    std::filesystem::remove(path_);
    gCreation.appear = oldBytes_;
    TReplaceOptions keepingIt;
    keepingIt.keepBackup = true;
    SaveDelimitedFile(new_, path_, kScheduleDelimiter, keepingIt);
    EXPECT_EQ(FileState(), "new");
    EXPECT_EQ(ReadBytes(path_ + ".bak"), oldBytes_);
}

INSTANTIATE_TEST_SUITE_P(Creation, SaveCreatingTheFileTest,
                         ::testing::Values(TCreationCase{"ExclusiveRename", true, true},
                                           TCreationCase{"HardLinkOnly", false, true},
                                           TCreationCase{"NeitherRenameNorLink", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The system may write fewer bytes than asked; the save writes the rest.
TEST_F(SaveFaultTest, ShortWritesStillWriteTheWholeFile) {
    gFault = {TFaultCall::Write, 0, 0, 7, 0};
    SaveDelimitedFile(new_, path_, kScheduleDelimiter);
    const int hits = gFault.hits;
    gFault = {};
    EXPECT_GT(hits, 0);
    EXPECT_EQ(FileState(), "new");
}

// A process killed at a random point while it saves, over and over (fixed seed): the file
// is always one whole schedule, and the next save works despite what the killed ones left.
TEST_F(SaveFaultTest, KilledWhileSavingLeavesAWholeFile) {
    // How long one save takes here decides where the kills fall.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i) SaveDelimitedFile(i % 2 ? new_ : old_, path_, kScheduleDelimiter);
    const auto perSave = (std::chrono::steady_clock::now() - start) / 5;
    long range = std::chrono::duration_cast<std::chrono::microseconds>(perSave * 4).count() + 2000;

    std::mt19937 random(20041214);
    int old = 0;
    int fresh = 0;
    // A forked child can start far slower than the saves measured above (sanitizers, slow
    // page faults), so the kills may all land before its first rename: widen the window
    // until they fall on both sides, within a bounded number of rounds.
    for (int i = 0; i < 1200 && (i < 150 || old == 0 || fresh == 0); ++i) {
        if (i > 0 && i % 50 == 0 && (old == 0 || fresh == 0)) range *= 2;
        std::uniform_int_distribution<long> delay(0, range);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            try {
                for (;;) {
                    SaveDelimitedFile(new_, path_, kScheduleDelimiter);
                    SaveDelimitedFile(old_, path_, kScheduleDelimiter);
                }
            } catch (...) {
                ::_exit(kFileError);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ::kill(pid, SIGKILL);
        ASSERT_EQ(WaitChild(pid), 1000 + SIGKILL) << "the saving process failed on its own in round " << i;
        const std::string state = FileState();
        ASSERT_TRUE(state == "old" || state == "new") << "round " << i << ": " << state;
        (state == "old" ? old : fresh)++;
    }
    // The kills fell on both sides of the renames.
    EXPECT_GT(old, 0);
    EXPECT_GT(fresh, 0);
    SaveDelimitedFile(new_, path_, kScheduleDelimiter);
    EXPECT_EQ(FileState(), "new");
}

// Two processes save the same file in a tight loop while this one reads it: every read
// sees one whole file, and no load sees a mixture.
TEST_F(SaveFaultTest, TwoSaversAndAReaderSeeWholeFiles) {
    struct TCounts {
        std::atomic<int> saves[2];
        std::atomic<int> failures[2];
        std::atomic<bool> stop;
    };
    void* shared =
        ::mmap(nullptr, sizeof(TCounts), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    auto* counts = new (shared) TCounts{};

    pid_t savers[2];
    for (int k = 0; k < 2; ++k) {
        savers[k] = ::fork();
        ASSERT_GE(savers[k], 0);
        if (savers[k] == 0) {
            const TScheduleTable& mine = k == 0 ? old_ : new_;
            while (!counts->stop.load()) {
                try {
                    SaveDelimitedFile(mine, path_, kScheduleDelimiter);
                    counts->saves[k]++;
                } catch (const TFileError&) {
                    counts->failures[k]++;
                } catch (...) {
                    ::_exit(kOtherError);
                }
            }
            ::_exit(kSaved);
        }
    }

    int reads = 0;
    int loads = 0;
    int loadFailures = 0;
    std::string badRead;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < end && badRead.empty()) {
        const std::string state = FileState();
        ++reads;
        if (state != "old" && state != "new") badRead = state;
        if (reads % 4 == 0) {
            TScheduleTable loaded;
            try {
                LoadDelimitedFile(loaded, path_, kScheduleDelimiter);
                ++loads;
                const std::string bytes = FormatDelimitedText(loaded, kScheduleDelimiter);
                if (bytes != oldBytes_ && bytes != newBytes_)
                    badRead = "a load of " + std::to_string(bytes.size()) + " bytes";
            } catch (const TFileError&) {
                ++loadFailures;
            }
        }
    }
    counts->stop = true;
    for (pid_t pid : savers) EXPECT_EQ(WaitChild(pid), kSaved);

    EXPECT_EQ(badRead, "");
    EXPECT_GT(counts->saves[0].load(), 0);
    EXPECT_GT(counts->saves[1].load(), 0);
    EXPECT_GT(loads, 0);
    RecordProperty("reads", reads);
    std::printf("%d reads, %d loads (%d failed), saves %d + %d (%d + %d failed)\n", reads, loads,
                loadFailures, counts->saves[0].load(), counts->saves[1].load(), counts->failures[0].load(),
                counts->failures[1].load());
    ::munmap(shared, sizeof(TCounts));
}

}  // namespace
