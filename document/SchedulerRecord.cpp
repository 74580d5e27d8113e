/*
 * Builds the launch options' helpers around one shared journal, lends them to the tick and
 * launcher, and refills the catch-ups and retries from recent journal lines; the next due time
 * comes from those same two.
 */
#include "document/SchedulerRecord.h"

#include <string>
#include <utility>
#include <vector>

#include "core/Clock.h"
#include "core/DesktopLauncher.h"
#include "core/SchedulerTick.h"
#include "journal/JournalFile.h"
#include "journal/RowLaunches.h"
#include "journal/UnfinishedRetries.h"

namespace tarvimo {

// The parameter is empty once moved, so later members read journal_, which must stay declared
// before them.
TSchedulerRecord::TSchedulerRecord(std::shared_ptr<TLaunchJournal> journal, const TClock& clock,
                                   TLaunchTrigger trigger)
    : clock_(clock),
      trigger_(trigger),
      journal_(std::move(journal)),
      runningRuns_(std::make_shared<TRunningRuns>(journal_)),
      retries_(clock, RowOfLaunch),
      catchUps_(clock),
      startedRuns_(journal_->Path(), runningRuns_.get()),
      misses_(journal_, clock, trigger, LastHeardOf(journal_->Path())) {}

void TSchedulerRecord::Attach(TSchedulerTick& tick, TDesktopLauncher& launcher) {
    // Launcher and tick get addresses of members here, so this object must outlive their use of
    // them.
    launcher.SetJournal(retries_.Watching(runningRuns_), &clock_, trigger_);
    tick.SetStartedRuns(&startedRuns_);
    tick.SetCatchUps(&catchUps_);
    tick.SetRetries(&retries_);
}

void TSchedulerRecord::TakeOverFrom(const TScheduleTable& table) {
    // Reads at most the newest 1 MiB of both journal files together; anything left behind before
    // that is not resumed.
    const std::vector<std::string> recent = ReadJournalLines(journal_->Path(), kJournalSizeLimit);
    NoteUnmadeMisses(catchUps_, table, UnmadeMisses(recent));
    ResumeRetries(retries_, table, UnfinishedRetries(recent));
}

std::optional<std::int64_t> TSchedulerRecord::NextExtraDueMs() const {
    // A waiting catch-up wins over any retry: at 1000 with a retry due at 5000, the answer is
    // 1000.
    if (!catchUps_.Empty()) return clock_.CurrentMilliseconds();
    return retries_.NextDueMs();
}

}  // namespace tarvimo
