#pragma once
// What a scheduler of the schedule (the window, tarvimo-cli run) keeps beside its tick:
// the launch journal, and on the launches' way there the retry plan ("Wiederholen") and
// the runs that still run ("Einzeln"); what the journal says was started already; the
// missed runs to make up ("Nachholen") and their journal lines. Both front ends wire it
// the same way, in the one order the watcher thread's events must take.

#include <cstdint>
#include <memory>
#include <optional>

#include "core/CatchUps.h"
#include "core/LaunchEvent.h"
#include "core/RetryPlan.h"
#include "journal/LaunchJournal.h"
#include "journal/MissedRuns.h"
#include "journal/RunningRuns.h"
#include "journal/StartedRuns.h"

namespace tarvimo {

class TClock;
class TDesktopLauncher;
class TScheduleTable;
class TSchedulerTick;

class TSchedulerRecord {
public:
    // `trigger`: how this scheduler's own launches and misses are journalled. The journal's
    // last line is read here, before this scheduler writes one: it tells since when
    // nothing ran.
    TSchedulerRecord(std::shared_ptr<TLaunchJournal> journal, const TClock& clock, TLaunchTrigger trigger);

    // The launcher's events pass the retry plan, then the running runs, then reach the
    // journal; the tick asks the started runs, the catch-ups and the retries.
    void Attach(TSchedulerTick& tick, TDesktopLauncher& launcher);

    // What a scheduler that stopped left to this one: a miss it had no time to make up,
    // retries still to come. Only for the scheduler that holds the file's lock.
    void TakeOverFrom(const TScheduleTable& table);

    // When the options' own launches want the next tick (a retry's time; at once for a run
    // to make up), for a scheduler that sleeps until it is needed; nullopt: none waits.
    std::optional<std::int64_t> NextExtraDueMs() const;

    const std::shared_ptr<TLaunchJournal>& Journal() const { return journal_; }
    TMissJournal& Misses() { return misses_; }

private:
    const TClock& clock_;
    TLaunchTrigger trigger_;
    std::shared_ptr<TLaunchJournal> journal_;
    std::shared_ptr<TRunningRuns> runningRuns_;
    TRetryPlan retries_;
    TCatchUps catchUps_;
    TJournalStartedRuns startedRuns_;
    TMissJournal misses_;
};

}  // namespace tarvimo
