#pragma once
// Runs the built tarvimo-cli as a separate process, the way a user or a service manager
// does, with its standard output and error captured.

#include <sys/types.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvimo::test {

inline constexpr auto kPatience = std::chrono::seconds(20);

struct TCliResult {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

struct TRunAs {
    uid_t uid;
    gid_t gid;
};

class TCliProcess {
public:
    // Starts `executable` (default: the built tarvimo-cli) with `args`, optionally as
    // another user (needs root). That user may not reach the build folder (a checkout in a
    // home folder of mode 700), so it then runs a copy from a folder of its own that it may
    // enter, removed with this object. A `standardOutput` path ("/dev/full") takes the
    // process's standard output in place of the pipe; Out() then stays empty.
    explicit TCliProcess(const std::vector<std::string>& args, std::optional<TRunAs> runAs = std::nullopt,
                         const std::string& executable = TARVIMO_CLI, const std::string& standardOutput = "");
    ~TCliProcess();  // kills a process still running
    TCliProcess(const TCliProcess&) = delete;
    TCliProcess& operator=(const TCliProcess&) = delete;

    // Reads output until standard output holds `text` or the patience runs out.
    bool WaitForOutput(const std::string& text, std::chrono::milliseconds patience = kPatience);
    void Signal(int signal);
    // Reads everything until the process ends; nullopt (and the process killed) after patience.
    std::optional<TCliResult> Finish(std::chrono::milliseconds patience = kPatience);
    const std::string& Out() const { return out_; }
    pid_t Pid() const { return pid_; }
    const std::string& Err() const { return err_; }

private:
    // Reads what is there, waiting at most `wait`. False when both streams are closed.
    bool Pump(std::chrono::milliseconds wait);

    std::filesystem::path copyFolder_;
    pid_t pid_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    std::string out_;
    std::string err_;
};

// Starts, waits and collects; a process that outlives kPatience fails the test with status -1.
TCliResult RunCli(const std::vector<std::string>& args, std::optional<TRunAs> runAs = std::nullopt,
                  const std::string& executable = TARVIMO_CLI);
// The same with standard output written to the file at `path` (opened for writing, not created).
TCliResult RunCliWritingTo(const std::string& path, const std::vector<std::string>& args);

// A fresh directory under /tmp, removed with everything in it.
class TTempDir {
public:
    TTempDir();
    ~TTempDir();
    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

void WriteBytes(const std::filesystem::path& path, const std::string& bytes);
std::optional<std::string> ReadBytes(const std::filesystem::path& path);

// A schedule file: the caption line, then one CR LF line per row, cells joined by tabs.
// Cells are Windows-1252 bytes.
std::string ScheduleBytes(const std::vector<std::vector<std::string>>& rows);

// The current minute as a next-run text ("16.12.2026 08:00"), waiting for the next minute when
// less than 15 seconds of this one are left, so a scheduler has time to start and tick in it.
std::string DueNowText();

// Every weekday, to follow a cycle's length in a row that runs each day.
inline constexpr const char* kAllDays = " Montag Dienstag Mittwoch Donnerstag Freitag Samstag Sonntag";

// How often `part` stands in `text` (overlaps counted): a row started twice shows twice.
std::size_t Count(const std::string& text, const std::string& part);

// Polls `done` every `step`; false when it still does not hold after `patience`.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds patience = kPatience,
               std::chrono::milliseconds step = std::chrono::milliseconds(20));

// A local time through strftime's `pattern`.
std::string LocalText(std::time_t at, const char* pattern);

}  // namespace tarvimo::test
