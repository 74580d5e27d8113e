/*
 * Passes launch events from the callers to one writer thread through a queue guarded by a mutex.
 * The urgent kinds are first tried on the caller's own thread, and the result of that attempt
 * travels with the event. The writer therefore appends only what is still marked Deferred, but
 * does the loss count and the listener calls for every event it takes. The destructor gives the
 * queue a limited time to drain before it calls the writer off.
 */
#include "journal/LaunchJournal.h"

#include <pthread.h>

#include <csignal>

namespace tarvimo {

TLaunchJournal::TLaunchJournal(std::string path, std::size_t sizeLimit)
    : path_(std::move(path)), shared_(path_, sizeLimit) {
    // A new thread inherits the signal mask of its creator, so signals are blocked just around the
    // construction: the writer starts with them blocked, and the caller gets its old mask back.
    sigset_t all;
    sigset_t old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    thread_ = std::thread([this] { Run(shared_); });
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

TLaunchJournal::~TLaunchJournal() {
    std::unique_lock lock(shared_.mutex);
    shared_.stop = true;
    shared_.wake.notify_one();
    // With zero patience wait_for still tests the predicate, so a writer that has already finished
    // is not abandoned.
    const auto patience = waitedInVain_ ? std::chrono::milliseconds(0) : kEndPatience;
    const bool finished = shared_.drained.wait_for(lock, patience, [this] { return shared_.finished; });
    lock.unlock();
    if (!finished) {
        // The writer waits for a lock it may never get: it gives up at its next look.
        shared_.abandon = true;
        shared_.wake.notify_one();
    }
    thread_.join();
}

namespace {

// What a launch records at once; an end may wait for the writer.
bool WrittenAhead(const TLaunchEvent& event) {
    return event.kind == TLaunchEventKind::Begun || event.kind == TLaunchEventKind::Started ||
           event.kind == TLaunchEventKind::Opened || event.kind == TLaunchEventKind::Failed;
}

}  // namespace

void TLaunchJournal::Record(TLaunchEvent event) {
    TQueued queued{std::move(event), TAppendNow::Deferred, {}};
    // Only a Deferred line is appended by the writer later. One that Failed here is not tried
    // again: Run counts it as lost.
    if (WrittenAhead(queued.event) && !shared_.gapPending)
        queued.ahead = shared_.ahead.AppendNow(FormatJournalLine(queued.event), &queued.error);
    {
        std::lock_guard lock(shared_.mutex);
        shared_.queue.push_back(std::move(queued));
    }
    shared_.wake.notify_one();
}

void TLaunchJournal::SetEventListener(TEventListener listener) {
    std::lock_guard lock(shared_.listenerMutex);
    shared_.onEvent = std::move(listener);
}

void TLaunchJournal::SetFailureListener(TFailureListener listener) {
    std::lock_guard lock(shared_.listenerMutex);
    shared_.onFailure = std::move(listener);
}

bool TLaunchJournal::Flush(std::optional<std::chrono::milliseconds> limit) {
    std::unique_lock lock(shared_.mutex);
    // An empty queue is not enough: Run pops an event before it writes it, and `busy` covers that
    // time.
    const auto handled = [this] { return shared_.queue.empty() && !shared_.busy; };
    if (!limit) {
        shared_.drained.wait(lock, handled);
        return true;
    }
    if (shared_.drained.wait_for(lock, *limit, handled)) return true;
    waitedInVain_ = true;
    return false;
}

bool TLaunchJournal::WriteWithGap(TShared& s, const TLaunchEvent& event, std::string* error) {
    const auto giveUp = [&s] { return s.abandon.load(); };
    if (s.lostLines > 0) {
        TLaunchEvent gap;
        gap.kind = TLaunchEventKind::Gap;
        gap.timeMs = event.timeMs;
        gap.startMs = s.lostSinceMs;
        gap.lostLines = s.lostLines;
        // Returning before the reset keeps the count for the next try. With 2 lines lost and a
        // failing gap line, Run adds this event and the next gap line says 3.
        if (!s.file.Append(FormatJournalLine(gap), error, giveUp)) return false;
        s.lostLines = 0;
        s.gapPending = false;
    }
    return s.file.Append(FormatJournalLine(event), error, giveUp);
}

void TLaunchJournal::Run(TShared& s) {
    std::unique_lock lock(s.mutex);
    for (;;) {
        s.wake.wait(lock, [&s] { return s.stop || !s.queue.empty(); });
        if (s.queue.empty() || s.abandon) break;  // stopping: everything written, or given up
        TQueued queued = std::move(s.queue.front());
        s.queue.pop_front();
        s.busy = true;
        lock.unlock();

        const TLaunchEvent& event = queued.event;
        std::string error = std::move(queued.error);
        bool written = queued.ahead == TAppendNow::Written;
        if (queued.ahead == TAppendNow::Deferred) written = WriteWithGap(s, event, &error);
        if (!written) {
            if (s.lostLines++ == 0) s.lostSinceMs = event.timeMs;
            s.gapPending = true;
        }
        {
            // Held during the calls, so clearing a listener from another thread waits until a
            // running call has returned. A listener must not set or clear listeners itself, as it
            // would wait for its own lock.
            std::lock_guard listeners(s.listenerMutex);
            if (!written && !s.failing && s.onFailure) s.onFailure(error);
            s.failing = !written;
            // A begin line is the journal's own bookkeeping; its start, open or fail follows.
            if (s.onEvent && event.kind != TLaunchEventKind::Begun) s.onEvent(event);
        }

        lock.lock();
        s.busy = false;
        if (s.queue.empty()) s.drained.notify_all();
    }
    s.busy = false;
    s.finished = true;
    s.drained.notify_all();
}

}  // namespace tarvimo
