#pragma once
// The journal's answer to "was this row's run started already?" (core/StartedRuns.h): the
// start lines of every scheduler on this schedule file, read once at first and then only
// when the journal changed, and kept in memory as the last start of each row (its program,
// description, parameters and number). A row belongs to a launch by the one rule of
// journal/RowLaunches.h. A row that is not due is never asked about, and a due one costs a
// stat of the journal and a lookup by its due time; the rule is only worked out when some
// start was made for that due time.
//
// Starts count that the schedulers made (the window's tick and tarvimo-cli run) with the
// run they were made for; run-at-once launches are no run of the schedule, failed launches
// started nothing.
//
// Whether a row's run still runs (the option "Einzeln") counts every launch of the row,
// run at once too: the scheduler's own from memory (journal/RunningRuns.h), every other
// from the journal's starts without an end whose process still lives.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/StartedRuns.h"
#include "journal/JournalFollower.h"
#include "journal/RunningRuns.h"

namespace tarvimo {

class TJournalStartedRuns final : public TStartedRuns {
public:
    // `own`: this scheduler's runs still running (null: only the journal tells).
    explicit TJournalStartedRuns(std::string journalPath, const TRunningRuns* own = nullptr);

    std::optional<TStartedRun> StartedBefore(const TScheduleTable& table, const TColumnMap& columns, int row,
                                             std::int64_t dueMs) override;
    std::optional<TStartedRun> StillRunning(const TScheduleTable& table, const TColumnMap& columns,
                                            int row) override;

private:
    void ReadNew();
    void Note(const TLaunchEvent& event);

    TJournalFollower follower_;
    // The last start of each row, by its texts and number; and the keys by due time.
    std::unordered_map<std::string, TLaunchEvent> lastStart_;
    std::unordered_map<std::int64_t, std::vector<std::string>> byDue_;
    const TRunningRuns* own_ = nullptr;
    // Starts and opens without an end yet, by pid and start.
    std::map<std::pair<int, std::int64_t>, TLaunchEvent> unended_;
};

}  // namespace tarvimo
