// Following the journal while others write it: each whole line exactly once, in order,
// across rotations, and never a wait on a journal that is no regular file.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "journal/JournalFile.h"
#include "journal/JournalFollower.h"

using namespace tarvimo;
namespace fs = std::filesystem;

namespace {

class JournalFollowerTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tarvimo-follower-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        path_ = (dir_ / "Tarvimo.cfg.journal").string();
    }
    void TearDown() override { fs::remove_all(dir_); }

    void AppendRaw(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
    }

    fs::path dir_;
    std::string path_;
};

std::string Line(int n) {
    return "line " + std::to_string(n) + std::string(30, 'x');
}

// Reads until nothing new comes, collecting everything.
void Collect(TJournalFollower& follower, std::vector<std::string>& seen) {
    for (const std::string& line : follower.ReadNew()) seen.push_back(line);
}

TEST_F(JournalFollowerTest, FirstReadTakesOlderThenCurrentAndLaterReadsOnlyWhatWasAppended) {
    AppendRaw(path_ + ".1", Line(1) + "\n" + Line(2) + "\n");
    AppendRaw(path_, Line(3) + "\n" + "half a li");
    TJournalFollower follower(path_);
    EXPECT_EQ(follower.ReadNew(), (std::vector<std::string>{Line(1), Line(2), Line(3)}));
    EXPECT_FALSE(follower.Changed());
    EXPECT_TRUE(follower.ReadNew().empty());

    AppendRaw(path_, "ne\n" + Line(4) + "\n");
    EXPECT_TRUE(follower.Changed());
    EXPECT_EQ(follower.ReadNew(), (std::vector<std::string>{"half a line", Line(4)}));
    EXPECT_FALSE(follower.Changed());
}

// Writers rotate at the limit between two reads, once or many times: every line written
// after the first read comes exactly once, in order, as long as it is still on disk.
TEST_F(JournalFollowerTest, FollowsAcrossRotations) {
    struct TCase {
        int linesBetweenReads;
    };
    for (const TCase c : {TCase{3}, TCase{12}, TCase{25}}) {
        SCOPED_TRACE(c.linesBetweenReads);
        fs::remove(path_);
        fs::remove(path_ + ".1");
        TJournalFile file(path_, 400);  // about ten lines a file
        std::string error;
        TJournalFollower follower(path_);
        std::vector<std::string> seen;
        Collect(follower, seen);
        int written = 0;
        for (int round = 0; round < 6; ++round) {
            for (int i = 0; i < c.linesBetweenReads; ++i)
                ASSERT_TRUE(file.Append(Line(++written) + "\n", &error)) << error;
            Collect(follower, seen);
        }
        // Lines that went further than ".1" before a read are lost with the file; the
        // others come once each, in order, ending with the last line written.
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back(), Line(written));
        int previous = 0;
        for (const std::string& line : seen) {
            const int n = std::stoi(line.substr(5));
            EXPECT_GT(n, previous) << line;
            previous = n;
        }
        if (c.linesBetweenReads < 10) {
            EXPECT_EQ(seen.size(), static_cast<std::size_t>(written));
        }
    }
}

TEST_F(JournalFollowerTest, ReadsAreBoundedAndStartOnAWholeLine) {
    for (int n = 1; n <= 100; ++n) AppendRaw(path_, Line(n) + "\n");
    TJournalFollower follower(path_, 500);
    const auto first = follower.ReadNew();
    ASSERT_FALSE(first.empty());
    EXPECT_LE(first.size(), 500 / Line(1).size());
    EXPECT_EQ(first.back(), Line(100));
    EXPECT_EQ(first.front(), Line(100 - static_cast<int>(first.size()) + 1));

    for (int n = 101; n <= 200; ++n) AppendRaw(path_, Line(n) + "\n");
    const auto later = follower.ReadNew();
    ASSERT_FALSE(later.empty());
    EXPECT_EQ(later.back(), Line(200));
    EXPECT_EQ(later.front(), Line(200 - static_cast<int>(later.size()) + 1));
}

TEST_F(JournalFollowerTest, AFileCutBackIsReadAgainFromItsStart) {
    AppendRaw(path_, Line(1) + "\n" + Line(2) + "\n");
    TJournalFollower follower(path_);
    follower.ReadNew();
    fs::resize_file(path_, 0);
    AppendRaw(path_, Line(3) + "\n");
    EXPECT_EQ(follower.ReadNew(), (std::vector<std::string>{Line(3)}));
}

// By hand, while a history window follows: the journal removed and written anew, replaced
// by another file (a copy, as an editor saves), or cut back. No line comes twice, and
// what is written after comes once.
TEST_F(JournalFollowerTest, AJournalRemovedReplacedOrCutBackGivesNoLineTwice) {
    enum class TChange { Removed, BothRemoved, ReplacedByACopy, CutBack, CutBackAndOlderRemoved };
    for (const TChange change : {TChange::Removed, TChange::BothRemoved, TChange::ReplacedByACopy,
                                 TChange::CutBack, TChange::CutBackAndOlderRemoved}) {
        SCOPED_TRACE(static_cast<int>(change));
        fs::remove(path_);
        fs::remove(path_ + ".1");
        AppendRaw(path_ + ".1", Line(1) + "\n" + Line(2) + "\n");
        AppendRaw(path_, Line(3) + "\n" + Line(4) + "\n");
        TJournalFollower follower(path_);
        ASSERT_EQ(follower.ReadNew(), (std::vector<std::string>{Line(1), Line(2), Line(3), Line(4)}));
        const std::string copy = (dir_ / "copy").string();
        switch (change) {
            case TChange::Removed:
                fs::remove(path_);
                break;
            case TChange::BothRemoved:
                fs::remove(path_);
                fs::remove(path_ + ".1");
                break;
            case TChange::ReplacedByACopy:
                fs::copy_file(path_, copy);
                fs::rename(copy, path_);
                break;
            case TChange::CutBack:
                fs::resize_file(path_, Line(3).size() + 1);
                break;
            case TChange::CutBackAndOlderRemoved:
                fs::resize_file(path_, Line(3).size() + 1);
                fs::remove(path_ + ".1");
                break;
        }
        EXPECT_TRUE(follower.ReadNew().empty());
        // The writer goes on, into the file that has the name now or a new one.
        TJournalFile file(path_);
        std::string error;
        ASSERT_TRUE(file.Append(Line(5) + "\n", &error)) << error;
        EXPECT_EQ(follower.ReadNew(), (std::vector<std::string>{Line(5)}));
        ASSERT_TRUE(file.Append(Line(6) + "\n", &error)) << error;
        EXPECT_EQ(follower.ReadNew(), (std::vector<std::string>{Line(6)}));
        // Put back as it was (a copy that was kept): nothing in it is new.
        if (change == TChange::Removed) {
            fs::remove(path_);
            AppendRaw(path_, Line(3) + "\n" + Line(4) + "\n");
            EXPECT_TRUE(follower.ReadNew().empty());
        }
    }
}

TEST_F(JournalFollowerTest, AJournalThatIsNoRegularFileGivesNothingWithoutWaiting) {
    ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0);
    TJournalFollower follower(path_);
    EXPECT_TRUE(follower.ReadNew().empty());
    EXPECT_NE(follower.Problem().find("keine gew\xC3\xB6hnliche Datei"), std::string::npos);

    fs::remove(path_);
    fs::create_directory(path_);
    EXPECT_TRUE(follower.ReadNew().empty());
    EXPECT_FALSE(follower.Problem().empty());

    fs::remove(path_);
    EXPECT_TRUE(follower.ReadNew().empty());
    EXPECT_TRUE(follower.Problem().empty());  // no journal yet is no problem
}

}  // namespace
