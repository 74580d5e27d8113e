#include "cli/RunWake.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace tarvimo::cli {

namespace {

constexpr std::uint32_t kFileEvents =
    IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE | IN_DELETE;
// The folder itself going away or moving: its path no longer leads to the file.
constexpr std::uint32_t kFolderEvents = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_Q_OVERFLOW;

std::int64_t RealtimeSecondNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec;
}

}  // namespace

TRunWake::TRunWake(TStopSignals& stopSignals, const std::string& schedulePath) : stopSignals_(stopSignals) {
    const auto slash = schedulePath.rfind('/');
    folder_ = slash == std::string::npos ? "." : slash == 0 ? "/" : schedulePath.substr(0, slash);
    name_ = slash == std::string::npos ? schedulePath : schedulePath.substr(slash + 1);
    timer_ = timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK);
    notify_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (timer_ < 0 || notify_ < 0) {
        if (timer_ >= 0) close(timer_);
        if (notify_ >= 0) close(notify_);
        throw std::runtime_error(std::string("cannot create the scheduler's timer: ") + std::strerror(errno));
    }
    inotify_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    watching_ =
        inotify_ >= 0 && inotify_add_watch(inotify_, folder_.c_str(), kFileEvents | kFolderEvents) >= 0;
}

TRunWake::~TRunWake() {
    if (inotify_ >= 0) close(inotify_);
    close(timer_);
    close(notify_);
}

void TRunWake::Notify() {
    const std::uint64_t one = 1;
    const ssize_t written = write(notify_, &one, sizeof one);
    (void)written;  // a full counter already holds a wake-up
}

void TRunWake::ForgetFileChanges() {
    ReadFileEvents();
}

bool TRunWake::ReadFileEvents() {
    if (inotify_ < 0) return false;
    bool named = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t got = read(inotify_, buffer, sizeof buffer);
        if (got <= 0) break;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->mask & kFolderEvents) {
                // Lost events or a folder gone: from here on the file is looked at every second.
                watching_ = watching_ && (event->mask & IN_Q_OVERFLOW) != 0;
                named = true;
            } else if (event->len > 0 && name_ == event->name) {
                named = true;
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return named;
}

// Absolute on the realtime clock, cancelled when the clock is set: a clock set back does
// not keep the scheduler waiting for a time long gone, nor one set forward past its runs.
bool TRunWake::ArmAt(std::int64_t second) {
    itimerspec at{};
    at.it_value.tv_sec = static_cast<time_t>(second);
    return timerfd_settime(timer_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &at, nullptr) == 0;
}

bool TRunWake::WaitUntil(std::int64_t utcMs) {
    const std::int64_t nextSecond = RealtimeSecondNow() + 1;
    std::int64_t target = utcMs <= 0 ? nextSecond : (utcMs + 999) / 1000;
    if (target < nextSecond) target = nextSecond;
    bool armed = ArmAt(target);
    while (!stopSignals_.StopRequested()) {
        pollfd fds[4] = {{stopSignals_.WakeFd(), POLLIN, 0},
                         {timer_, POLLIN, 0},
                         {notify_, POLLIN, 0},
                         {inotify_, POLLIN, 0}};
        const nfds_t watched = inotify_ >= 0 ? 4 : 3;
        // Without a timer (it could not be set) a second at a time.
        const int ready = poll(fds, watched, armed ? -1 : 1000);
        // A wait that cannot be made at all: a second at a time, never a busy loop.
        if (ready < 0 && errno != EINTR) return stopSignals_.WaitForNextSecond();
        if (!armed && ready == 0 && RealtimeSecondNow() >= target) return true;
        bool soon = false;
        if (fds[1].revents & POLLIN) {
            std::uint64_t expirations = 0;
            if (read(timer_, &expirations, sizeof expirations) == sizeof expirations) {
                if (RealtimeSecondNow() >= target) return true;
                armed = ArmAt(target);
            } else {
                soon = errno == ECANCELED;  // the clock was set
            }
        }
        if (fds[2].revents & POLLIN) {
            std::uint64_t news = 0;
            soon = read(notify_, &news, sizeof news) == sizeof news || soon;
        }
        if (watched == 4 && (fds[3].revents & POLLIN)) soon = ReadFileEvents() || soon;
        if (soon) {
            target = std::min(target, RealtimeSecondNow() + 1);
            armed = ArmAt(target);
        }
    }
    return false;
}

}  // namespace tarvimo::cli
