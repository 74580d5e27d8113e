// Real processes throughout: recording scripts in a temporary directory, the real
// xdg-open and xdg-mime with a desktop set up in temporary XDG directories.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/DesktopLauncher.h"
#include "tests/support/GenericDesktop.h"

using namespace tarvimo;
namespace fs = std::filesystem;

namespace {

// Upper bound for the polling loops below. A passing test goes on as soon as its condition holds,
// so a generous value costs time in failing runs only.
constexpr auto kPatience = std::chrono::seconds(10);

// The temporary stream closes the file at the end of its statement, before chmod and before a test
// starts it; Linux refuses to execute a file that is still open for writing. chmod sets the exact
// mode, whatever the umask. A failed ASSERT leaves this helper, not the calling test.
void WriteFile(const fs::path& path, const std::string& text, mode_t mode) {
    std::ofstream(path, std::ios::binary) << text;
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

// An empty file gives an empty string, a file that cannot be opened gives nullopt. WaitForFile
// relies on that difference to tell "not there yet" from "there".
std::optional<std::string> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The recorder writes its record atomically, so a file that exists is complete.
std::optional<std::string> WaitForFile(const fs::path& path) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto text = ReadFile(path)) return text;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

// What one run of a recorder script reported. Session and pid stay text, since they are just
// compared with each other or put into a /proc path. A line missing from the record leaves its
// field empty.
struct TRecord {
    std::vector<std::string> args;
    std::string stdinTarget;
    std::string session;
    std::string pid;
};

// Reads line by line by prefix. A bare "arg:" yields an empty string, which is how an empty
// argument survives the round trip; an argument containing a line break would not.
TRecord ParseRecord(const std::string& text) {
    TRecord record;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.starts_with("arg:")) record.args.push_back(line.substr(4));
        if (line.starts_with("stdin:")) record.stdinTarget = line.substr(6);
        if (line.starts_with("session:")) record.session = line.substr(8);
        if (line.starts_with("pid:")) record.pid = line.substr(4);
    }
    return record;
}

// A script that records its arguments, standard input, session and pid into `out`.
std::string RecorderScript(const fs::path& out) {
    // Field 6 of /proc/PID/stat is the session id; counting by blanks works as long as the
    // script's own name has none. readlink inherits the shell's standard input, so its fd 0 shows
    // what the launcher set up. The quoted "$@" keeps blanks and empty arguments. The mv within
    // one directory is a rename, which makes the record appear whole. `out` sits in single quotes
    // and must not contain one.
    return "#!/bin/sh\n"
           "{\n"
           "  printf 'stdin:%s\\n' \"$(readlink /proc/self/fd/0)\"\n"
           "  printf 'session:%s\\n' \"$(cut -d' ' -f6 /proc/$$/stat)\"\n"
           "  printf 'pid:%s\\n' \"$$\"\n"
           "  for a in \"$@\"; do printf 'arg:%s\\n' \"$a\"; done\n"
           "} > '" +
           out.string() + ".tmp' && mv '" + out.string() + ".tmp' '" + out.string() + "'\n";
}

// Needs the process both finished and reaped, so a zombie runs into the time limit and gives
// false. So does an empty pid, because "/proc/" itself exists.
bool ProcessGone(const std::string& pid) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
        // A zombie keeps its /proc entry until its parent reaps it.
        if (!fs::exists("/proc/" + pid)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class DesktopLauncherTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tarvimo-launch-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        oldCwd_ = fs::current_path();
        // Built after dir_ is set, because it lives in that directory. Its viewer is a recorder
        // too, so viewer.out appearing is the proof that a document or URL reached the default
        // application.
        desktop_.emplace(dir_, RecorderScript(dir_ / "viewer.out"),
                         std::vector<std::string>{"text/plain", "x-scheme-handler/https"});
    }

    void TearDown() override {
        // The current directory belongs to the whole process and some tests move it into dir_. It
        // has to be put back before dir_ is removed, or later tests would start in a directory
        // that is gone.
        fs::current_path(oldCwd_);
        desktop_.reset();
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    fs::path dir_;
    fs::path oldCwd_;
    // Optional because it can be constructed only once SetUp has made dir_, and so that TearDown
    // can end it before the directory goes.
    std::optional<test::TGenericDesktop> desktop_;
    TDesktopLauncher launcher_;
};

TEST_F(DesktopLauncherTest, StartsProgramDetachedWithArgumentWordsAndLeavesNoZombie) {
    const fs::path program = dir_ / "record";
    WriteFile(program, RecorderScript(dir_ / "record.out"), 0755);

    EXPECT_TRUE(launcher_.IsExecutable(program.string()));
    // Our own standard input is a pipe here, so an inherited one would show.
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    // Standard input is swapped just for the launch and restored before the first assertion on its
    // result, so a failure cannot leave the test process reading from the pipe.
    const int savedStdin = dup(STDIN_FILENO);
    dup2(pipeFds[0], STDIN_FILENO);
    // Each word checks one rule of splitting: both kinds of quotes group, double quotes inside
    // single ones stay, backslashes are plain characters, "" is an empty argument, and $HOME and *
    // are not expanded as a shell would. The byte FC is Windows-1252 and arrives as UTF-8 C3 BC.
    const bool started = launcher_.LaunchProgram(
        program.string(), "-v \"zwei Worte\" 'sagt \"ja\"' D:\\Daten\\x \"\" f\xFCr $HOME *");
    dup2(savedStdin, STDIN_FILENO);
    close(savedStdin);
    close(pipeFds[0]);
    close(pipeFds[1]);
    ASSERT_TRUE(started);
    const auto text = WaitForFile(dir_ / "record.out");
    ASSERT_TRUE(text) << "the program did not run";
    const TRecord record = ParseRecord(*text);
    EXPECT_EQ(record.args, (std::vector<std::string>{"-v", "zwei Worte", "sagt \"ja\"", "D:\\Daten\\x", "",
                                                     "f\xC3\xBCr", "$HOME", "*"}));
    EXPECT_EQ(record.stdinTarget, "/dev/null");
    // A session leader's session id equals its own pid; a child that merely inherited our session
    // would show another number.
    EXPECT_EQ(record.session, record.pid) << "the program should lead a session of its own";
    EXPECT_TRUE(ProcessGone(record.pid)) << "the finished program was left as a zombie";
}

TEST_F(DesktopLauncherTest, BlanksAroundProgramTextAreKeptAroundParametersDropped) {
    const fs::path program = dir_ / "record";
    WriteFile(program, RecorderScript(dir_ / "record.out"), 0755);

    // " /tmp/..." and "/tmp/... " name files that do not exist.
    for (const std::string& text : {" " + program.string(), program.string() + " "}) {
        EXPECT_FALSE(launcher_.IsExecutable(text)) << "[" << text << "]";
        EXPECT_FALSE(launcher_.LaunchProgram(text, "")) << "[" << text << "]";
    }
    // Has to be checked before the valid launch below, which writes this very file.
    EXPECT_FALSE(fs::exists(dir_ / "record.out"));

    ASSERT_TRUE(launcher_.LaunchProgram(program.string(), "  eins  "));
    const auto text = WaitForFile(dir_ / "record.out");
    ASSERT_TRUE(text);
    EXPECT_EQ(ParseRecord(*text).args, std::vector<std::string>{"eins"});
}

// The recorder's loop over "$@" then runs zero times, so the record has no arg line at all, not
// one empty argument.
TEST_F(DesktopLauncherTest, RunAtOnceStartsWithoutParameters) {
    const fs::path program = dir_ / "record";
    WriteFile(program, RecorderScript(dir_ / "record.out"), 0755);
    ASSERT_TRUE(launcher_.RunAtOnce(program.string()));
    const auto text = WaitForFile(dir_ / "record.out");
    ASSERT_TRUE(text);
    EXPECT_TRUE(ParseRecord(*text).args.empty());
}

TEST_F(DesktopLauncherTest, ProgramUnderPathWithUmlautStarts) {
    fs::create_directories(dir_ / "B\xC3\xBCro");  // "Büro" in the file system's UTF-8
    WriteFile(dir_ / "B\xC3\xBCro/auf\xC3\xA4hme", RecorderScript(dir_ / "umlaut.out"), 0755);
    // Same file as above, but with one byte per umlaut (FC, E4) where the file system has two. The
    // launcher has to convert the path before looking for it, and the parameter likewise: E4
    // arrives as C3 A4.
    const std::string cell = dir_.string() + "/B\xFCro/auf\xE4hme";  // the cell's Windows-1252

    EXPECT_TRUE(launcher_.IsExecutable(cell));
    ASSERT_TRUE(launcher_.LaunchProgram(cell, "\xE4"));
    const auto text = WaitForFile(dir_ / "umlaut.out");
    ASSERT_TRUE(text);
    EXPECT_EQ(ParseRecord(*text).args, std::vector<std::string>{"\xC3\xA4"});
}

TEST_F(DesktopLauncherTest, FindsBareNameOnPathAndRelativePathAgainstCurrentDirectory) {
    // WriteFile makes no directories, so bin has to exist after SetUp, and it has to be on PATH
    // for the bare name to be found.
    WriteFile(dir_ / "bin/tarvimo-aufnahme", RecorderScript(dir_ / "path.out"), 0755);
    EXPECT_TRUE(launcher_.IsExecutable("tarvimo-aufnahme"));
    ASSERT_TRUE(launcher_.LaunchProgram("tarvimo-aufnahme", "a b"));
    auto text = WaitForFile(dir_ / "path.out");
    ASSERT_TRUE(text);
    EXPECT_EQ(ParseRecord(*text).args, (std::vector<std::string>{"a", "b"}));

    // "./relativ" contains a slash and so is resolved against the current directory, not looked up
    // on PATH.
    fs::current_path(dir_);
    WriteFile(dir_ / "relativ", RecorderScript(dir_ / "relative.out"), 0755);
    EXPECT_TRUE(launcher_.IsExecutable("./relativ"));
    ASSERT_TRUE(launcher_.LaunchProgram("./relativ", "c"));
    text = WaitForFile(dir_ / "relative.out");
    ASSERT_TRUE(text);
    EXPECT_EQ(ParseRecord(*text).args, std::vector<std::string>{"c"});
}

// Every one of these must fail at once, through the result, and run nothing.
TEST_F(DesktopLauncherTest, WhatCannotStartFails) {
    // Marker that the runnable-looking files below would create. It shows a script that ran even
    // though the launcher reported failure.
    const fs::path ran = dir_ / "ran";
    const std::string touch = "touch '" + ran.string() + "'\n";
    // A script without execute permission (root, too, needs an execute bit).
    WriteFile(dir_ / "ohne-recht", "#!/bin/sh\n" + touch, 0644);
    // Data with an execute bit, as on vfat: its text is a valid shell command, so a
    // /bin/sh retry (execvp, posix_spawnp) would run it.
    WriteFile(dir_ / "daten.dat", touch, 0755);
    // The length is given because the text begins with a zero byte, at which a plain C string
    // would end. 13 counts the 12 characters and the literal's closing zero.
    WriteFile(dir_ / "muell.bin", std::string("\x00\x01\x02\xFF garbage", 13), 0755);
    WriteFile(dir_ / "falscher-interpreter", "#!/nicht/da/sh\n" + touch, 0755);
    // The kernel takes the carriage return as part of the interpreter's name and looks for
    // "/bin/sh\r", which does not exist.
    WriteFile(dir_ / "crlf-skript", "#!/bin/sh\r\n" + touch, 0755);
    // Directories normally carry execute bits as well, so testing permission alone would take this
    // one for a program.
    fs::create_directories(dir_ / "ordner");
    // No program knows this type on our desktop.
    WriteFile(dir_ / "unbekannt.bin", std::string("\x00\x01\x02\xFF", 4), 0644);
    // Makes "ordner" and "." in the list name existing directories, so they fail for being
    // directories and not for being absent.
    fs::current_path(dir_);

    const std::vector<std::string> cases = {
        "",
        "   \t ",
        (dir_ / "fehlt").string(),
        "tarvimo-gibt-es-nicht",
        (dir_ / "ohne-recht").string(),
        (dir_ / "daten.dat").string(),
        (dir_ / "muell.bin").string(),
        (dir_ / "falscher-interpreter").string(),
        (dir_ / "crlf-skript").string(),
        (dir_ / "ordner").string(),
        "ordner",
        ".",
        (dir_ / "unbekannt.bin").string(),
        "ftp://example.org/x",
        "javascript:alert(1)",
    };
    for (const std::string& program : cases) {
        EXPECT_FALSE(launcher_.IsExecutable(program)) << "[" << program << "]";
        EXPECT_FALSE(launcher_.LaunchProgram(program, "x")) << "[" << program << "]";
        EXPECT_FALSE(launcher_.RunAtOnce(program)) << "[" << program << "]";
    }
    // A process started by mistake runs on its own and may need a moment to leave its trace.
    // Absence cannot be polled for, so the test waits a fixed time before looking.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(ran)) << "a file that must not run was run";
    EXPECT_FALSE(fs::exists(dir_ / "viewer.out")) << "the desktop opener was called";
}

TEST_F(DesktopLauncherTest, DocumentOpensInTheDesktopsDefaultApplication) {
    const fs::path document = dir_ / "Brief an M\xC3\xBCller.txt";
    WriteFile(document, "Sehr geehrter Herr M\xC3\xBCller,\n", 0644);
    const std::string cell = dir_.string() + "/Brief an M\xFCller.txt";

    // True although the file has mode 0644: a document with a default application counts as
    // startable. "unbekannt.bin" in the test above has the same mode but no application, and gives
    // false.
    EXPECT_TRUE(launcher_.IsExecutable(cell));
    // The opener takes the file as its one argument; parameters do not reach it.
    ASSERT_TRUE(launcher_.LaunchProgram(cell, "--nicht-weitergeben"));
    const auto text = WaitForFile(dir_ / "viewer.out");
    ASSERT_TRUE(text) << "xdg-open did not start the default application";
    // The path arrives as one argument despite its blanks, and in UTF-8 although the cell held
    // Windows-1252.
    EXPECT_EQ(ParseRecord(*text).args, std::vector<std::string>{document.string()});
}

// A window answers for documents itself: the launch asks its question, not the desktop.
TEST_F(DesktopLauncherTest, DocumentsAreAskedAboutThroughTheQuestionSet) {
    const fs::path document = dir_ / "Brief.txt";
    WriteFile(document, "Text\n", 0644);
    std::vector<std::string> asked;
    // Answering false makes LaunchProgram return false and keeps the opener from running. The
    // comparison with a one-element list below also checks that the question is put exactly once.
    // The launcher belongs to the fixture, which is new for each test, so the question does not
    // carry over.
    launcher_.SetDocumentQuestion([&](const std::string& path) {
        asked.push_back(path);
        return false;
    });
    EXPECT_FALSE(launcher_.LaunchProgram(document.string(), ""));
    EXPECT_EQ(asked, std::vector<std::string>{document.string()});
    EXPECT_FALSE(fs::exists(dir_ / "viewer.out"));
}

TEST_F(DesktopLauncherTest, UrlOpensInTheSchemesDefaultApplication) {
    const std::string url = "https://example.org/suche?q=a b&x='1'";
    // LaunchProgram still accepts the URL right after this, so a false here does not mean that a
    // launch would fail.
    EXPECT_FALSE(launcher_.IsExecutable(url)) << "a URL is no file";
    ASSERT_TRUE(launcher_.LaunchProgram(url, ""));
    const auto text = WaitForFile(dir_ / "viewer.out");
    ASSERT_TRUE(text) << "xdg-open did not start the scheme's application";
    // The blank, the ampersand and the quotes come through unchanged in a single argument; a shell
    // splitting the URL along the way would show up here.
    EXPECT_EQ(ParseRecord(*text).args, std::vector<std::string>{url});
}

}  // namespace
