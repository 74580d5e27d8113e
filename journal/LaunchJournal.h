#pragma once
// The launch journal as the launcher feeds it: events are queued from any thread in a
// few microseconds and written by one thread of the journal's own, so a slow, full or
// read-only disk never delays a launch, the tick or the reading of program output.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/LaunchEvent.h"
#include "core/LaunchRecorder.h"
#include "journal/JournalFile.h"

namespace tarvimo {

class TLaunchJournal final : public TLaunchRecorder {
public:
    // Every event, after its line was written (or not): on the journal's thread.
    using TEventListener = std::function<void(const TLaunchEvent&)>;
    // The file could not be written, with the system's reason: once, when writing starts
    // failing (again after a success); on the journal's thread.
    using TFailureListener = std::function<void(const std::string&)>;

    explicit TLaunchJournal(std::string path, std::size_t sizeLimit = kJournalSizeLimit);
    // Writes what is still queued, then stops its thread.
    ~TLaunchJournal();
    TLaunchJournal(const TLaunchJournal&) = delete;
    TLaunchJournal& operator=(const TLaunchJournal&) = delete;

    void Record(TLaunchEvent event) override;

    // Set before the first Record, or cleared (empty) by a listener going away.
    void SetEventListener(TEventListener listener);
    void SetFailureListener(TFailureListener listener);

    // Blocks until everything recorded so far was handled (tests, and a command ending).
    void Flush();

    const std::string& Path() const { return path_; }

private:
    void Run();

    const std::string path_;
    TJournalFile file_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable drained_;
    std::deque<TLaunchEvent> queue_;
    bool busy_ = false;
    bool stop_ = false;
    bool failing_ = false;
    TEventListener onEvent_;
    TFailureListener onFailure_;
    std::mutex listenerMutex_;
    std::thread thread_;
};

}  // namespace tarvimo
