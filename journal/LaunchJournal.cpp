#include "journal/LaunchJournal.h"

#include <pthread.h>

#include <csignal>

namespace tarvimo {

TLaunchJournal::TLaunchJournal(std::string path, std::size_t sizeLimit)
    : path_(std::move(path)), file_(path_, sizeLimit) {
    sigset_t all;
    sigset_t old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    thread_ = std::thread([this] { Run(); });
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

TLaunchJournal::~TLaunchJournal() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void TLaunchJournal::Record(TLaunchEvent event) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(event));
    }
    wake_.notify_one();
}

void TLaunchJournal::SetEventListener(TEventListener listener) {
    std::lock_guard lock(listenerMutex_);
    onEvent_ = std::move(listener);
}

void TLaunchJournal::SetFailureListener(TFailureListener listener) {
    std::lock_guard lock(listenerMutex_);
    onFailure_ = std::move(listener);
}

void TLaunchJournal::Flush() {
    std::unique_lock lock(mutex_);
    drained_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void TLaunchJournal::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        if (queue_.empty()) break;  // stopping, everything written
        TLaunchEvent event = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        lock.unlock();

        std::string error;
        const bool written = file_.Append(FormatJournalLine(event), &error);
        {
            std::lock_guard listeners(listenerMutex_);
            if (!written && !failing_ && onFailure_) onFailure_(error);
            failing_ = !written;
            if (onEvent_) onEvent_(event);
        }

        lock.lock();
        busy_ = false;
        if (queue_.empty()) drained_.notify_all();
    }
    busy_ = false;
    drained_.notify_all();
}

}  // namespace tarvimo
