#pragma once
// The missed runs a row's "Nachholen" makes up. The tick notes every row it reports as
// missed, and only then are the row's options read; the next full tick makes the last
// missed run up, once, and the row goes on at its next run (the made-up run does not
// move it). A run lying further back than the option's bound ("innerhalb 2 Tagen",
// counted from the last missed run to the moment it would be made up) is not made up.
// Runs a roll-forward passed over because the next run already lay in the past when the
// scheduler first saw it (typed in, read, switched on so) were never due while it
// watched: nothing is made up for them.
//
// Whether the run was made up already (by another scheduler of the file, or this one
// before a restart) is the tick's question to its started runs (core/StartedRuns.h).

#include <cstdint>
#include <vector>

#include "core/ExtraRun.h"
#include "core/ScheduleTable.h"
#include "core/SchedulerTick.h"

namespace tarvimo {

class TClock;

class TCatchUps {
public:
    explicit TCatchUps(const TClock& clock) : clock_(clock) {}

    // A row the tick reported as missed, with its last missed run and why it was missed.
    // Kept when the row's options make runs up and the run lies within their bound; one
    // per row, a later note taking the place of an earlier one.
    void Note(const TScheduleTable& table, const TColumnMap& columns, int row, std::int64_t lastDueMs,
              TMissCause cause);
    // A miss noted by a scheduler that stopped before it could make it up (the journal
    // tells: journal/MissedRuns.h), noted before the first tick: made up at the second,
    // unless the first notes a later miss of the row, which takes its place.
    void NoteUnmade(const TScheduleTable& table, const TColumnMap& columns, int row, std::int64_t lastDueMs);

    // The runs to make up now, taken: those whose row still holds the launch noted (the
    // same program, parameters and description, and it runs) and that are still within
    // their bound. Costs the pending runs, nothing per row of the table.
    std::vector<TExtraRun> Take(const TScheduleTable& table, const TColumnMap& columns);

    bool Empty() const { return pending_.empty(); }

private:
    struct TPending {
        TExtraRun run;
        std::int64_t withinMs = 0;  // 0: no bound
        int passTakes = 0;          // takes it waits out
    };
    void Keep(const TScheduleTable& table, const TColumnMap& columns, int row, std::int64_t lastDueMs,
              int passTakes);
    bool WithinBound(const TPending& pending) const;

    const TClock& clock_;
    std::vector<TPending> pending_;
};

}  // namespace tarvimo
