// tarvimo-cli and files it must not destroy: a file it cannot read whole, a file another
// program is still writing, a save in place that was interrupted, a folder where the
// lock file cannot be made, and a file with two names (hard links).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "storage/SaveRecovery.h"
#include "tests/cli/CliProcess.h"

using namespace tarvimo::test;
namespace fs = std::filesystem;

namespace {

constexpr tarvimo::test::TRunAs kNobody{65534, 65534};

std::string MakeRecorder(const TTempDir& dir) {
    const fs::path script = dir / "rec.sh";
    WriteBytes(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$0.out\"\n");
    chmod(script.c_str(), 0755);
    return script;
}

std::vector<std::string> Entries(const TTempDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.Path())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Ten data rows, the first due now; a NUL byte in the third.
std::string TenRowsWithNul(const std::string& program) {
    std::vector<std::vector<std::string>> rows;
    for (int i = 1; i <= 10; ++i)
        rows.push_back({"", "Aufgabe " + std::to_string(i), program,
                        i == 1 ? DueNowText() : "01.01.2099 10:00", std::string("1 Tag") + kAllDays, ""});
    std::string bytes = ScheduleBytes(rows);
    bytes[bytes.find("Aufgabe 3") + 3] = '\0';
    return bytes;
}

// The file that came apart in use: ten rows, a NUL in the third. Nothing may write it.
TEST(CliWholeFile, NoCommandWritesAFileItCannotReadWhole) {
    TTempDir dir;
    const std::string file = dir / "Tarvimo.cfg";
    const std::string recorder = MakeRecorder(dir);
    const std::string bytes = TenRowsWithNul(recorder);
    WriteBytes(file, bytes);

    const TCliResult run = RunCli({"run", "--file", file});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("cannot read schedule file \"" + file +
                           "\" whole: reading stops in row 3 at a NUL byte"),
              std::string::npos)
        << run.err;

    const TCliResult tick = RunCli({"tick", "--at", "01.01.2099 10:00:00.500", "--write", "--file", file});
    EXPECT_EQ(tick.status, 2);
    EXPECT_NE(tick.err.find("row 3 at a NUL byte"), std::string::npos) << tick.err;

    const TCliResult check = RunCli({"check", "--file", file});
    EXPECT_EQ(check.status, 1);
    EXPECT_NE(check.out.find("Lesen endet in Zeile 3: Nullbyte an Byte "), std::string::npos) << check.out;

    EXPECT_EQ(ReadBytes(file), bytes);
    EXPECT_EQ(Entries(dir), (std::vector<std::string>{"Tarvimo.cfg", "rec.sh"}))
        << "nothing started, nothing written";
}

// A program rewrites the schedule in place, slowly, one row at a time, each line's end
// written only with the next row. run must neither take the half-written file nor save
// over it: every row of the writer ends up in the file, and the row due now starts once.
TEST(CliWholeFile, RunWaitsForAWriterAndKeepsAllItsRows) {
    TTempDir dir;
    const std::string file = dir / "Tarvimo.cfg";
    const std::string recorder = MakeRecorder(dir);
    WriteBytes(
        file,
        ScheduleBytes({{"", "alt", "/bin/true", "01.01.2099 10:00", std::string("1 Tag") + kAllDays, ""}}));
    TCliProcess scheduler({"run", "--file", file});
    ASSERT_TRUE(scheduler.WaitForOutput("Zeitplaner l\xC3\xA4uft")) << scheduler.Err();

    const std::string due = DueNowText();
    std::vector<std::string> lines{"\tBeschreibung\tProgramm\tAusf\xFChrung\tZyklus\tParameter"};
    lines.push_back(std::string("\tjetzt\t") + recorder + "\t" + due + "\t1 Tag" + kAllDays + "\tneu");
    for (int i = 1; i <= 8; ++i)
        lines.push_back("\tZeile " + std::to_string(i) + "\t/bin/true\t01.01.2099 10:00\t1 Tag" + kAllDays +
                        "\t");
    const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string piece = (i ? "\r\n" : "") + lines[i];
        ASSERT_EQ(::write(fd, piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }
    ASSERT_EQ(::write(fd, "\r\n", 2), 2);
    ::close(fd);

    ASSERT_TRUE(scheduler.WaitForOutput("\tlaunch\t1\t" + recorder + "\tok\n")) << scheduler.Out();
    ASSERT_TRUE(scheduler.WaitForOutput("Zeitplan neu gelesen (9 Zeilen)")) << scheduler.Out();
    // The launch's next run is saved into the writer's file, all of its rows kept.
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (ReadBytes(file)->find("\tjetzt\t" + recorder + "\t" + due) != std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::string saved = *ReadBytes(file);
    EXPECT_EQ(saved.find("\tjetzt\t" + recorder + "\t" + due), std::string::npos) << "next run not saved";
    for (int i = 1; i <= 8; ++i)
        EXPECT_NE(saved.find("\tZeile " + std::to_string(i) + "\t"), std::string::npos) << saved;
    scheduler.Signal(SIGTERM);
    const auto result = scheduler.Finish();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 0);
    EXPECT_EQ(result->out.find("Zeitplan neu gelesen (2 Zeilen)"), std::string::npos)
        << "took a half-written file";
    EXPECT_EQ(*ReadBytes(recorder + ".out"), "neu\n");
}

// A generator that writes the schedule with whole lines, 200 of them, pausing now and
// then for less than the settle time ("slow-generator > Tarvimo.cfg"). Its first row's
// next run is long past, so a scheduler that takes any part of it saves at once.
std::string MakeSlowGenerator(const TTempDir& dir) {
    const fs::path script = dir / "slow-generator.py";
    WriteBytes(script,
               "import sys, time\n"
               "days = ' Montag Dienstag Mittwoch Donnerstag Freitag Samstag Sonntag'\n"
               "with open(sys.argv[1], 'wb') as out:\n"
               "    out.write(b'\\tBeschreibung\\tProgramm\\tAusf\\xfchrung\\tZyklus\\tParameter\\r\\n')\n"
               "    for i in range(1, 201):\n"
               "        due = '01.01.2020 10:00' if i == 1 else '01.01.2099 10:00'\n"
               "        line = '\\tZeile %d\\t/bin/true\\t%s\\t1 Tag%s\\t\\r\\n' % (i, due, days)\n"
               "        out.write(line.encode('cp1252'))\n"
               "        out.flush()\n"
               "        time.sleep(1.2 if i % 50 == 0 else 0.02)\n");
    return script;
}

class CliSlowWriter : public ::testing::TestWithParam<bool> {};

// run started before the generator, or while it writes: it takes no part of the file and
// saves over none; once the file stood still it takes all 200 rows and saves its moved
// next run into them. That it waits for a file that keeps changing it says once.
TEST_P(CliSlowWriter, RunTakesTheFileOnlyOnceItStoodStillAndKeepsAllRows) {
    const bool runFirst = GetParam();
    TTempDir dir;
    const std::string file = dir / "Tarvimo.cfg";
    WriteBytes(
        file,
        ScheduleBytes({{"", "alt", "/bin/true", "01.01.2099 10:00", std::string("1 Tag") + kAllDays, ""}}));
    const std::vector<std::string> generate{MakeSlowGenerator(dir), file};
    std::unique_ptr<TCliProcess> scheduler;
    std::unique_ptr<TCliProcess> generator;
    if (runFirst) {
        scheduler = std::make_unique<TCliProcess>(std::vector<std::string>{"run", "--file", file});
        ASSERT_TRUE(scheduler->WaitForOutput("Zeitplaner l\xC3\xA4uft")) << scheduler->Err();
        generator = std::make_unique<TCliProcess>(generate, std::nullopt, "/usr/bin/python3");
    } else {
        generator = std::make_unique<TCliProcess>(generate, std::nullopt, "/usr/bin/python3");
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (Count(ReadBytes(file).value_or(""), "\tZeile ") < 10 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        scheduler = std::make_unique<TCliProcess>(std::vector<std::string>{"run", "--file", file});
    }
    const auto generated = generator->Finish();
    ASSERT_TRUE(generated);
    ASSERT_EQ(generated->status, 0) << generated->err;

    const std::string taken = runFirst ? "\tinfo\tZeitplan neu gelesen (200 Zeilen)\n"
                                       : "\tinfo\tZeitplaner l\xC3\xA4uft: " + file + " (200 Zeilen)\n";
    ASSERT_TRUE(scheduler->WaitForOutput(taken)) << scheduler->Out() << scheduler->Err();
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (ReadBytes(file)->find("\t01.01.2020 10:00\t") != std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::string saved = *ReadBytes(file);
    EXPECT_EQ(saved.find("\t01.01.2020 10:00\t"), std::string::npos) << "the moved next run is not saved";
    EXPECT_EQ(Count(saved, "\r\n"), 201u) << saved;
    for (int i = 1; i <= 200; ++i) EXPECT_EQ(Count(saved, "\tZeile " + std::to_string(i) + "\t"), 1u) << i;

    scheduler->Signal(SIGTERM);
    const auto result = scheduler->Finish();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 0) << result->err;
    EXPECT_EQ(Count(result->out, " Zeilen)\n"), runFirst ? 2u : 1u)
        << "took a part of the file: " << result->out;
    EXPECT_EQ(Count(result->out, "\tinfo\tnot taking \"" + file +
                                     "\" yet: it keeps changing; it is read once it has "
                                     "stood still for 2 s\n"),
              1u)
        << result->out;
}

INSTANTIATE_TEST_SUITE_P(Cli, CliSlowWriter, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "RunFirst" : "WriterFirst"; });

// At start, too, a file whose last line is still open is not taken at once.
TEST(CliWholeFile, RunStartsOnlyWithASettledFile) {
    TTempDir dir;
    const std::string file = dir / "Tarvimo.cfg";
    std::string bytes = ScheduleBytes({{"", "eins", "/bin/true", "01.01.2099 10:00", "1 Tag Montag", ""}});
    WriteBytes(file, bytes + "\tzwei\t/bin/tr");
    TCliProcess scheduler({"run", "--file", file});
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    WriteBytes(dir / "whole.cfg",
               bytes + "\tzwei\t/bin/true\t01.01.2099 10:00\t1 Tag Montag\t\r\n\tdrei\t\r\n");
    fs::rename(dir / "whole.cfg", file);
    ASSERT_TRUE(scheduler.WaitForOutput("Zeitplaner l\xC3\xA4uft")) << scheduler.Err();
    EXPECT_NE(scheduler.Out().find("Zeitplaner l\xC3\xA4uft: " + file + " (3 Zeilen)"), std::string::npos)
        << scheduler.Out();
    scheduler.Signal(SIGTERM);
    ASSERT_TRUE(scheduler.Finish());
}

// A save in place that was killed left its copy in the state folder: the next command
// puts the old bytes back and says so.
TEST(CliRecovery, CommandsRestoreAnInterruptedSaveInPlace) {
    TTempDir state;
    ::setenv("XDG_STATE_HOME", state.Path().c_str(), 1);
    TTempDir dir;
    const std::string file = dir / "Tarvimo.cfg";
    const std::string old = ScheduleBytes({{"", "alt", "/bin/true", "01.01.2099 10:00", "1 Tag Montag", ""}});
    const std::string fresh =
        ScheduleBytes({{"", "neu und l\xE4nger", "/bin/true", "01.01.2099 10:00", "1 Tag Montag", ""}});
    { tarvimo::TRecoveryCopy copy(file, old, fresh); }
    WriteBytes(file, fresh.substr(0, 60) + old.substr(60));

    const TCliResult check = RunCli({"check", "--file", file});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_NE(check.err.find("a save of \"" + file + "\" was interrupted; its old content is restored"),
              std::string::npos)
        << check.err;
    EXPECT_EQ(ReadBytes(file), old);
    EXPECT_TRUE(fs::is_empty(state / "tarvimo"));

    { tarvimo::TRecoveryCopy copy(file, old, fresh); }
    WriteBytes(file, fresh.substr(0, 70) + old.substr(70));
    TCliProcess scheduler({"run", "--file", file});
    ASSERT_TRUE(scheduler.WaitForOutput("Zeitplaner l\xC3\xA4uft")) << scheduler.Err();
    EXPECT_NE(scheduler.Out().find("\tinfo\ta save of \"" + file + "\" was interrupted"), std::string::npos)
        << scheduler.Out();
    EXPECT_EQ(ReadBytes(file), old);
    scheduler.Signal(SIGTERM);
    ASSERT_TRUE(scheduler.Finish());
    ::unsetenv("XDG_STATE_HOME");
}

// Where no lock file can be made, what can be locked is: a second run still refuses.
TEST(CliLock, SecondRunRefusedWithoutALockFile) {
    for (const bool readOnlyFolder : {false, true}) {
        SCOPED_TRACE(readOnlyFolder ? "read-only folder" : "a directory named like the lock file");
        TTempDir state;
        // As root, a run made as "nobody" must reach its state folder.
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(state.Path().c_str(), kNobody.uid, kNobody.gid), 0);
        }
        ::setenv("XDG_STATE_HOME", state.Path().c_str(), 1);
        TTempDir dir;
        const std::string file = dir / "Tarvimo.cfg";
        WriteBytes(file,
                   ScheduleBytes({{"", "sp\xE4ter", "/bin/true", "01.01.2099 10:00", "1 Tag Montag", ""}}));
        ::chmod(file.c_str(), 0666);
        std::optional<TRunAs> as;
        if (readOnlyFolder) {
            ::chmod(dir.Path().c_str(), 0555);
            if (::geteuid() == 0) as = kNobody;
        } else {
            fs::create_directory(dir / "Tarvimo.cfg.lock");
        }
        TCliProcess first({"run", "--file", file}, as);
        ASSERT_TRUE(first.WaitForOutput("Zeitplaner l\xC3\xA4uft")) << first.Err();
        const TCliResult second = RunCli({"run", "--file", file}, as);
        EXPECT_EQ(second.status, 75);
        EXPECT_NE(second.err.find("another scheduler is already running"), std::string::npos) << second.err;
        first.Signal(SIGTERM);
        ASSERT_TRUE(first.Finish());
        ::chmod(dir.Path().c_str(), 0755);
        ::unsetenv("XDG_STATE_HOME");
    }
}

// A hard link gives the schedule a second name in another folder, with its own lock file
// beside it: a scheduler on that name is refused all the same, and a save through either
// name leaves one file that both show.
TEST(CliHardLink, OneSchedulerAndOneFileForBothNames) {
    TTempDir state;
    ::setenv("XDG_STATE_HOME", state.Path().c_str(), 1);
    TTempDir a;
    TTempDir b;
    const std::string file = a / "Tarvimo.cfg";
    const std::string other = b / "Tarvimo.cfg";
    WriteBytes(file, ScheduleBytes({{"", "sp\xE4ter", "/bin/true", "01.01.2099 10:00",
                                     std::string("1 Tag") + kAllDays, ""}}));
    ASSERT_EQ(::link(file.c_str(), other.c_str()), 0);

    TCliProcess first({"run", "--file", file});
    ASSERT_TRUE(first.WaitForOutput("Zeitplaner l\xC3\xA4uft")) << first.Err();
    const TCliResult second = RunCli({"run", "--file", other});
    EXPECT_EQ(second.status, 75);
    EXPECT_NE(second.err.find("another scheduler is already running"), std::string::npos) << second.err;
    first.Signal(SIGTERM);
    ASSERT_TRUE(first.Finish());

    const TCliResult tick = RunCli({"tick", "--at", "01.01.2099 10:00:00.500", "--write", "--file", other});
    ASSERT_EQ(tick.status, 0) << tick.err;
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_nlink, 2u);
    EXPECT_NE(ReadBytes(file)->find("02.01.2099 10:00"), std::string::npos) << *ReadBytes(file);
    EXPECT_EQ(ReadBytes(file), ReadBytes(other));
    ::unsetenv("XDG_STATE_HOME");
}

}  // namespace
