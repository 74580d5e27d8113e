// A child's time limit: when it has passed, the watcher's one thread sends SIGTERM to the
// child's process group, and SIGKILL kTimeLimitKillDelay later to one still there; the end
// says it was stopped. Real programs, real signals; how closely the end follows the limit
// is measured in bench/, not here.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "core/ChildProcess.h"
#include "core/ChildWatcher.h"
#include "tests/support/ProcessEnded.h"

using namespace tarvimo;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string Read(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class ChildTimeLimit : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tarvimo-limit-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs a shell script under `limit` and waits for its end.
    std::optional<TChildEnd> RunScript(const std::string& body, std::chrono::milliseconds limit) {
        const fs::path script = dir_ / "skript";
        std::ofstream(script) << "#!/bin/sh\n" << body;
        chmod(script.c_str(), 0755);
        TSpawnedChild child;
        if (SpawnChild(script, {"skript"}, true, &child) != 0) return std::nullopt;
        std::mutex mutex;
        std::condition_variable done;
        std::optional<TChildEnd> end;
        TChildWatcher::Instance().Watch(
            child,
            [&](const TChildEnd& seen) {
                std::lock_guard lock(mutex);
                end = seen;
                done.notify_all();
            },
            limit);
        std::unique_lock lock(mutex);
        done.wait_for(lock, limit + kTimeLimitKillDelay + 20s, [&] { return end.has_value(); });
        return end;
    }

    fs::path dir_;
};

TEST_F(ChildTimeLimit, AProgramThatObeysSigtermEndsByItWithWhatItStartedInItsGroup) {
    const fs::path pidFile = dir_ / "sleeper.pid";
    const auto end = RunScript("sleep 60 &\necho $! > '" + pidFile.string() + "'\nwait\n", 300ms);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->signal, SIGTERM);
    EXPECT_TRUE(end->timeLimit);
    EXPECT_GE(end->durationMs, 300);
    EXPECT_LT(end->durationMs, std::chrono::milliseconds(kTimeLimitKillDelay).count()) << "it got no SIGTERM";
    pid_t sleeper = 0;
    ASSERT_TRUE(std::ifstream(pidFile) >> sleeper);
    EXPECT_TRUE(tarvimo::test::ProcessEnded(sleeper)) << "the program's own child outlived the limit";
}

TEST_F(ChildTimeLimit, AProgramThatTrapsSigtermGetsSigkillAfterTheDelay) {
    const fs::path log = dir_ / "signale";
    const auto end = RunScript("trap 'echo TERM >> \"" + log.string() +
                                   "\"' TERM\ni=0\nwhile [ $i -lt 300 ]; do sleep 0.1; i=$((i + 1)); done\n",
                               300ms);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->signal, SIGKILL);
    EXPECT_TRUE(end->timeLimit);
    EXPECT_GE(end->durationMs, 300 + std::chrono::milliseconds(kTimeLimitKillDelay).count());
    // SIGTERM came first, once; SIGKILL cannot be caught.
    EXPECT_EQ(Read(log), "TERM\n");
}

TEST_F(ChildTimeLimit, AProgramThatEndsInTimeIsLeftAlone) {
    const auto start = std::chrono::steady_clock::now();
    const auto end = RunScript("exit 4\n", 5s);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->exitCode, 4);
    EXPECT_EQ(end->signal, 0);
    EXPECT_FALSE(end->timeLimit);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "its end waited for the limit";
}

}  // namespace
