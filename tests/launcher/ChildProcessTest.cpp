// The helper runner must return for every helper, whatever it does: the window thread
// waits for it.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/ChildProcess.h"
#include "tests/support/ProcessEnded.h"

using namespace tarvimo;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

TEST(RunForOutput, GivesTheOutputOfASuccessfulRunOnly) {
    EXPECT_EQ(RunForOutput("/bin/echo", {"echo", "zwei Worte", "$HOME"}, 5s), "zwei Worte $HOME\n");
    EXPECT_EQ(RunForOutput("/bin/false", {"false"}, 5s), std::nullopt);
    EXPECT_EQ(RunForOutput("/nicht/vorhanden", {"x"}, 5s), std::nullopt);
    // No PATH search: a bare name is a file in the current directory, and there is none.
    EXPECT_EQ(RunForOutput("echo", {"echo", "x"}, 5s), std::nullopt);
}

// Two ways to hang: holding the output pipe open through a background child, and
// closing the output but never exiting.
class HangingHelperTest : public testing::TestWithParam<const char*> {};

TEST_P(HangingHelperTest, IsKilledWithEverythingItStarted) {
    char pattern[] = "/tmp/tarvimo-child-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    const fs::path pidFile = dir / "sleeper.pid";
    const fs::path script = dir / "haengt";
    std::ofstream(script) << "#!/bin/sh\n"
                          << GetParam() << "\necho $! > '" << pidFile.string() << "'\nexec >&-\nwait\n";
    ASSERT_EQ(chmod(script.c_str(), 0755), 0);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RunForOutput(script, {"haengt"}, 300ms), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << "the runner waited past its bound";

    std::ifstream pidIn(pidFile);
    pid_t sleeper = 0;
    ASSERT_TRUE(pidIn >> sleeper);
    EXPECT_TRUE(tarvimo::test::ProcessEnded(sleeper)) << "the helper's own child outlived the timeout";
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(RunForOutput, HangingHelperTest,
                         testing::Values("sleep 60 &", "sleep 60 >/dev/null &"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return info.index == 0 ? std::string("HoldsOutputOpen")
                                                    : std::string("ClosesOutputAndLingers");
                         });

}  // namespace
