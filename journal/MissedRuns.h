#pragma once
// The one place a front end (the window, tarvimo-cli run) turns the tick's missed runs
// into a "miss" line of the journal, with the reason in words: what the tick saw, and
// what only the front end knows (that the scheduler switch was off; since when the
// program was not running, from the journal's last line).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/LaunchEvent.h"
#include "core/LaunchRecorder.h"
#include "core/SchedulerTick.h"

namespace tarvimo {

class TCatchUps;
class TClock;
class TScheduleTable;

// What the journal's end tells of who ran before: the time of its newest line, and the
// scheduler (the window's Tick or tarvimo-cli run's CommandLine) that wrote the newest of
// the lines that name one, with that line's time.
struct TLastHeard {
    std::int64_t timeMs = 0;
    std::optional<TLaunchTrigger> scheduler;
    std::int64_t schedulerMs = 0;
};

// The reasons, UTF-8, for a miss by the scheduler `by`: at its first tick
// "Tarvimo lief nicht (seit 16.12.2026 08:00:00)" (without the time when the journal tells
// none), or "übernommen von tarvimo-cli run (zuletzt 16.12.2026 08:00:00)" ("vom Fenster")
// when another scheduler wrote last; "Rechner schlief oder Tarvimo war angehalten",
// "Scheduler war deaktiviert", "Takt angehalten, während eine Zelle bearbeitet wurde",
// "nächster Lauf lag schon zurück".
std::string MissReasonText(TMissCause cause, bool schedulerWasOff, const std::optional<TLastHeard>& lastHeard,
                           TLaunchTrigger by = TLaunchTrigger::Tick);

// The journal's end, if it has any line that reads.
std::optional<TLastHeard> LastHeardOf(const std::string& journalPath);

class TMissJournal {
public:
    // Lines go to `journal` (null: nowhere) as made by `trigger`, with times from `clock`;
    // `lastHeard` is the journal's end before the start (LastHeardOf).
    TMissJournal(std::shared_ptr<TLaunchRecorder> journal, const TClock& clock, TLaunchTrigger trigger,
                 std::optional<TLastHeard> lastHeard);

    // The scheduler takes over from another that held the schedule until now: the journal's
    // end as it is now tells since when and from whom.
    void TookOver(std::optional<TLastHeard> lastHeard) { lastHeard_ = std::move(lastHeard); }

    // The scheduler switch was off: the next tick's misses between ticks are its doing.
    void SchedulerSwitchedOff() { switchedOff_ = true; }
    // After every full tick.
    void TickDone() { switchedOff_ = false; }

    // A Missed outcome of the tick: its line is recorded and returned; nothing for others.
    std::optional<TLaunchEvent> Take(const TTickOutcome& outcome);
    // Whether the miss is news for a notice (MissIsNotice).
    bool IsNotice(const TTickOutcome& outcome) const;

private:
    std::shared_ptr<TLaunchRecorder> journal_;
    const TClock& clock_;
    TLaunchTrigger trigger_;
    std::optional<TLastHeard> lastHeard_;
    bool switchedOff_ = false;
};

// Whether a miss is news for a notice: at the start and after the clock jumped, not
// what the user did (the switch, an edit, a next run typed in the past).
bool MissIsNotice(TMissCause cause, bool schedulerWasOff);

// How long before the journal's newest line a miss may have been noted to count as one
// its scheduler stopped before making it up: a run is made up at the tick after its miss.
inline constexpr std::int64_t kUnmadeMissMs = 2000;

// The misses among the journal's `lines` (oldest first) that a scheduler noted in its last
// moments and stopped before it could make up ("Nachholen"): the newest miss line of a
// row (by its texts and number) that no launch of that row followed, noted at most
// kUnmadeMissMs before the newest line, for a reason that makes runs up (not a next run
// that already lay past). A scheduler that went on ticking after a miss made it up if the
// row asked for it, so older misses tell nothing.
std::vector<TLaunchEvent> UnmadeMisses(const std::vector<std::string>& lines);

// Hands each to `catchUps` for the row of `table` that holds it under the same number with
// the same texts (the table as that scheduler left it); the row's options decide.
void NoteUnmadeMisses(TCatchUps& catchUps, const TScheduleTable& table,
                      const std::vector<TLaunchEvent>& misses);

}  // namespace tarvimo
