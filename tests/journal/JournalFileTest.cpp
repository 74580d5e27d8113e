// The journal's file: rotation at the size limit, and several processes appending at
// once without a torn or lost line.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "journal/JournalFile.h"
#include "storage/ProgramPlaces.h"

using namespace tarvimo;
namespace fs = std::filesystem;

namespace {

class JournalFileTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tarvimo-journalfile-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        path_ = (dir_ / "Tarvimo.cfg.journal").string();
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
    std::string path_;
};

std::string Line(const std::string& writer, int n) {
    return writer + "\t" + std::to_string(n) + "\t" + std::string(40 + n % 50, 'x') + "\n";
}

TEST_F(JournalFileTest, RotatesOnceAtTheLimitKeepingTheNewestLines) {
    TJournalFile file(path_, 1000);
    std::string error;
    for (int n = 0; n < 100; ++n) ASSERT_TRUE(file.Append(Line("a", n), &error)) << error;

    EXPECT_LE(fs::file_size(path_), 1000u);
    EXPECT_LE(fs::file_size(path_ + ".1"), 1000u);
    EXPECT_FALSE(fs::exists(path_ + ".2"));
    const auto lines = ReadJournalLines(path_);
    ASSERT_GE(lines.size(), 10u);
    // Oldest first, consecutive, ending with the last line written.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int n = 100 - static_cast<int>(lines.size()) + static_cast<int>(i);
        EXPECT_EQ(lines[i] + "\n", Line("a", n));
    }
}

TEST_F(JournalFileTest, ReadingIsBoundedAndStartsOnAWholeLine) {
    TJournalFile file(path_, 100000);
    std::string error;
    for (int n = 0; n < 500; ++n) ASSERT_TRUE(file.Append(Line("a", n), &error));
    const auto lines = ReadJournalLines(path_, 2000);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back() + "\n", Line("a", 499));
    for (const std::string& line : lines) EXPECT_TRUE(line.starts_with("a\t")) << line;
}

// Two processes, as the window and tarvimo-cli run on one schedule, with rotations
// in between: every line arrives whole, in each writer's order.
TEST_F(JournalFileTest, ConcurrentWritersNeverTearALine) {
    constexpr int kLines = 3000;
    const auto writer = [&](const std::string& name) {
        TJournalFile file(path_, 64 * 1024);
        std::string error;
        for (int n = 0; n < kLines; ++n)
            if (!file.Append(Line(name, n), &error)) return 1;
        return 0;
    };
    std::vector<pid_t> children;
    for (const char* name : {"fenster", "kommandozeile"}) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) _exit(writer(name));
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::map<std::string, int> last;
    std::size_t count = 0;
    for (const std::string& line : ReadJournalLines(path_)) {
        const std::size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        const std::string name = line.substr(0, tab);
        const int n = std::stoi(line.substr(tab + 1));
        EXPECT_EQ(line + "\n", Line(name, n)) << "torn line";
        // What is kept is the newest part of one common order: no gap, no repeat.
        if (last.count(name)) {
            EXPECT_EQ(n, last[name] + 1) << name;
        }
        last[name] = n;
        ++count;
    }
    EXPECT_TRUE(last["fenster"] == kLines - 1 || last["kommandozeile"] == kLines - 1);
    EXPECT_GT(count, 200u);
    EXPECT_LE(fs::file_size(path_), 64u * 1024);
}

// Only a regular file is a journal: a FIFO would hold the writer (and every reader) for as
// long as nobody is at its other end, a device would swallow the lines.
TEST_F(JournalFileTest, RefusesAnythingButARegularFileAtOnce) {
    const fs::path fifo = dir_ / "fifo", folder = dir_ / "ordner", device = dir_ / "geraet";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A reader at the other end: the FIFO would take a line if the writer let it.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    fs::create_directories(folder);
    fs::create_symlink("/dev/null", device);
    for (const fs::path& path : {fifo, folder, device}) {
        TJournalFile file(path.string());
        std::string error;
        EXPECT_FALSE(file.Append("start\n", &error)) << path;
        EXPECT_EQ(error, path.string() + ": not a regular file") << path;
        std::string readError;
        EXPECT_TRUE(ReadJournalLines(path.string(), kJournalSizeLimit, &readError).empty()) << path;
        EXPECT_EQ(readError, path.string() + ": not a regular file") << path;
    }
    char taken[8];
    EXPECT_LE(read(reader, taken, sizeof taken), 0) << "a line went into the FIFO";
    close(reader);

    // No journal yet is no error.
    std::string error;
    EXPECT_TRUE(ReadJournalLines(path_, kJournalSizeLimit, &error).empty());
    EXPECT_EQ(error, "");
}

// Whatever the file ends with (a writer killed half way, random bytes), a new line
// starts on a line of its own.
TEST_F(JournalFileTest, ANewLineNeverGluesOntoAnUnendedOne) {
    std::ofstream(path_, std::ios::binary) << "start\tabgerissen";
    TJournalFile file(path_);
    std::string error;
    ASSERT_TRUE(file.Append(Line("a", 1), &error)) << error;
    ASSERT_TRUE(file.Append(Line("a", 2), &error)) << error;
    const auto lines = ReadJournalLines(path_);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "start\tabgerissen");
    EXPECT_EQ(lines[1] + "\n", Line("a", 1));
    EXPECT_EQ(lines[2] + "\n", Line("a", 2));
}

TEST_F(JournalFileTest, LivesBesideAPortableScheduleAndInTheStateFolderOfAnInstalledOne) {
    const std::string schedule = (dir_ / "Tarvimo.cfg").string();
    fs::create_symlink(schedule, dir_ / "link.cfg");
    TProgramPlaces portable;
    EXPECT_EQ(JournalPathIn(portable, schedule), schedule + ".journal");
    TProgramPlaces installed;
    installed.installed = true;
    installed.stateDirectory = "/home/anna/.local/state/tarvimo/";
    EXPECT_EQ(JournalPathIn(installed, schedule), "/home/anna/.local/state/tarvimo/Tarvimo.cfg.journal");
    // A link is followed to the file it names, as the scheduler lock does.
    std::ofstream(schedule) << "";
    EXPECT_EQ(JournalPathIn(portable, (dir_ / "link.cfg").string()), schedule + ".journal");
    EXPECT_EQ(JournalPathIn(installed, (dir_ / "link.cfg").string()),
              "/home/anna/.local/state/tarvimo/Tarvimo.cfg.journal");
}

}  // namespace
