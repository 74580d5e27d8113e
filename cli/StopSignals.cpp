/*
 * Turns SIGINT and SIGTERM into bytes in a non-blocking pipe, so that a once-a-second loop can
 * sleep on the read end. The handler finds the pipe through one file-wide descriptor, which the
 * constructor sets before it installs the handlers and the destructor clears after removing them.
 */
#include "cli/StopSignals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace tarvimo::cli {

namespace {

volatile sig_atomic_t gWakeFd = -1;

extern "C" void OnStopSignal(int signal) {
    // write may change errno under the code the signal interrupted, so the old value is put back.
    const int savedErrno = errno;
    const char byte = static_cast<char>(signal);
    if (gWakeFd >= 0) {
        const ssize_t written = write(gWakeFd, &byte, 1);
        (void)written;  // a full pipe already holds a wake-up
    }
    errno = savedErrno;
}

extern "C" void OnBrokenPipe(int) {}

void Install(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
}

}  // namespace

TStopSignals::TStopSignals() {
    if (pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("cannot create a pipe");
    gWakeFd = pipe_[1];
    Install(SIGINT, OnStopSignal);
    Install(SIGTERM, OnStopSignal);
    Install(SIGPIPE, OnBrokenPipe);
}

TStopSignals::~TStopSignals() {
    Install(SIGINT, SIG_DFL);
    Install(SIGTERM, SIG_DFL);
    Install(SIGPIPE, SIG_DFL);
    gWakeFd = -1;
    close(pipe_[0]);
    close(pipe_[1]);
}

bool TStopSignals::StopRequested() {
    // Reading empties the pipe, so stopped_ must remember the request for later calls.
    char buffer[16];
    while (read(pipe_[0], buffer, sizeof buffer) > 0) stopped_ = true;
    return stopped_;
}

bool TStopSignals::WaitForNextSecond() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const time_t target = now.tv_sec + 1;
    while (!StopRequested()) {
        clock_gettime(CLOCK_REALTIME, &now);
        // A clock set back by more than a second would otherwise keep us waiting for it.
        if (now.tv_sec >= target || now.tv_sec < target - 1) return true;
        // At 250 ms past the second this leaves 750,000,000 ns; exactly on it, a full second,
        // since 1,000,000,000 is no valid tv_nsec.
        const timespec remaining =
            now.tv_nsec == 0 ? timespec{1, 0} : timespec{0, 1'000'000'000L - now.tv_nsec};
        pollfd wake{pipe_[0], POLLIN, 0};
        ppoll(&wake, 1, &remaining, nullptr);
    }
    return false;
}

}  // namespace tarvimo::cli
