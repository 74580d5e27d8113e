#pragma once
// The failures that end tarvimo-cli early, with the exit status they give.

#include <stdexcept>
#include <string>

namespace tarvimo::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitProblems = 1;  // check found rows that will not run
inline constexpr int kExitFailure = 2;   // bad usage, a file that cannot be read or written
inline constexpr int kExitBusy = 75;     // another scheduler ticks the file: try again later

// Bad usage: main adds a pointer to --help.
class TUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Anything else that stops the command before it did its work: unreadable file, held lock.
class TCommandError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// `run` refused because another scheduler holds the file: not a fault of the schedule, so
// a service manager may well try again once the other has ended.
class TSchedulerBusyError : public TCommandError {
public:
    using TCommandError::TCommandError;
};

}  // namespace tarvimo::cli
