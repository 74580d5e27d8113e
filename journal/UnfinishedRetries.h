#pragma once
// The retries a scheduler left to come when it stopped ("Wiederholen"), as its journal
// tells them: for each row (by its texts and number) the newest run of the schedule whose
// last word is a failure (a failed start, or an end with a status other than 0, of the run
// or of a retry of it), with how many retries it had. A later start of the row, or a miss
// of it (its next run came while no scheduler ran), ends the series; a retry whose end
// the journal does not hold (the scheduler was killed while it ran) is no failure and
// nothing is retried after it. Read once at a start; the next scheduler hands them to its
// retry plan (TRetryPlan::Resume), which looks at the row's options as they are now.

#include <string>
#include <vector>

#include "core/LaunchEvent.h"

namespace tarvimo {

class TRetryPlan;
class TScheduleTable;
struct TColumnMap;

struct TUnfinishedRetries {
    TLaunchEvent failure;  // the last failure: its time, due, trigger and texts
    int made = 0;          // retries of that run started so far
};

std::vector<TUnfinishedRetries> UnfinishedRetries(const std::vector<std::string>& lines);

// Each handed to `plan` for the table as it stands.
void ResumeRetries(TRetryPlan& plan, const TScheduleTable& table,
                   const std::vector<TUnfinishedRetries>& series);

}  // namespace tarvimo
