#pragma once
// The launch journal as the launcher feeds it. What a launch records (the run about to
// begin, a start, an open, a failure) is written ahead, before Record returns, in one write: a crash right
// after a launch cannot leave it unrecorded. Everything that may wait (a lock held for longer, a rotation,
// ends, a gap line) is queued and written by one thread of the journal's own, so a slow, full or read-only
// disk never delays a launch, the tick or the reading of program output. Lines that could not be written
// leave one gap line (kind "gap": how many, since when) before the next line that can.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/LaunchEvent.h"
#include "core/LaunchRecorder.h"
#include "journal/JournalFile.h"

namespace tarvimo {

class TLaunchJournal final : public TLaunchRecorder {
public:
    // Every event but a begin, after its line was written (or not): on the journal's thread.
    using TEventListener = std::function<void(const TLaunchEvent&)>;
    // The file could not be written, with the system's reason: once, when writing starts
    // failing (again after a success); on the journal's thread.
    using TFailureListener = std::function<void(const std::string&)>;

    // How long the end of the journal waits for what is still queued.
    static constexpr std::chrono::milliseconds kEndPatience{1000};

    explicit TLaunchJournal(std::string path, std::size_t sizeLimit = kJournalSizeLimit);
    // Writes what is still queued, waiting for it at most kEndPatience: a file that holds
    // the writer (locked by someone else for good) must not hold the end of the program.
    // The writer is then called off and joined; what it has not written is lost.
    ~TLaunchJournal();
    TLaunchJournal(const TLaunchJournal&) = delete;
    TLaunchJournal& operator=(const TLaunchJournal&) = delete;

    void Record(TLaunchEvent event) override;

    // Set before the first Record, or cleared (empty) by a listener going away.
    void SetEventListener(TEventListener listener);
    void SetFailureListener(TFailureListener listener);

    // Waits until everything recorded so far was handled, or `limit` has passed; true
    // when it was handled. After a wait that ran out, the end waits no more.
    bool Flush(std::optional<std::chrono::milliseconds> limit = std::nullopt);

    const std::string& Path() const { return path_; }

private:
    // An event for the writer, with what the caller already did with its line.
    struct TQueued {
        TLaunchEvent event;
        TAppendNow ahead = TAppendNow::Deferred;
        std::string error;  // Failed: why
    };
    // What the writer thread shares with the callers.
    struct TShared {
        TShared(const std::string& path, std::size_t sizeLimit)
            : file(path, sizeLimit, &turns), ahead(path, sizeLimit, &turns) {}
        // The writer and the callers take turns at the file here, so a start written ahead
        // waits at most for one line of the writer's, never for a lock it gave up on.
        std::mutex turns;
        TJournalFile file;
        // The callers' own descriptor for lines written ahead (used in their turn only).
        TJournalFile ahead;
        // Lines are lost and no gap line was written yet: lines written ahead would come
        // before it, so they are left to the writer meanwhile.
        std::atomic<bool> gapPending{false};
        std::mutex mutex;
        std::condition_variable wake;
        std::condition_variable drained;
        std::deque<TQueued> queue;
        bool busy = false;
        bool stop = false;
        bool finished = false;
        std::atomic<bool> abandon{false};
        bool failing = false;
        // Lines not written since the last one that was, and the time of the first (the
        // writer thread's own).
        int lostLines = 0;
        std::int64_t lostSinceMs = 0;
        std::mutex listenerMutex;
        TEventListener onEvent;
        TFailureListener onFailure;
    };
    static void Run(TShared& s);
    // Writes the gap line when lines were lost, then the event's line; false with the
    // reason in `error` when they could not be written.
    static bool WriteWithGap(TShared& s, const TLaunchEvent& event, std::string* error);

    const std::string path_;
    TShared shared_;
    std::atomic<bool> waitedInVain_{false};
    std::thread thread_;
};

}  // namespace tarvimo
