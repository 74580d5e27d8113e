/*
 * Records scheduled runs that did not happen, with the reason, and later finds those still to be
 * made up. LastHeardOf reads from the journal who ran the schedule last and when, and TMissJournal
 * uses that to word a miss and record it. UnmadeMisses picks the open misses out of journal lines,
 * and NoteUnmadeMisses hands those that still fit the table to TCatchUps. Table texts are
 * Windows-1252 and journal texts UTF-8, so cells are converted before they are stored or compared.
 */
#include "journal/MissedRuns.h"

#include <algorithm>
#include <unordered_map>

#include "core/CatchUps.h"
#include "core/Clock.h"
#include "core/Cp1252.h"
#include "core/ScheduleRow.h"
#include "core/ScheduleTable.h"
#include "journal/JournalFile.h"
#include "journal/LaunchSummary.h"

namespace tarvimo {

namespace {

// Only these two triggers tell which scheduler was at work. A launch by hand, a catch-up or a
// retry does not.
bool IsScheduler(TLaunchTrigger trigger) {
    return trigger == TLaunchTrigger::Tick || trigger == TLaunchTrigger::CommandLine;
}

}  // namespace

std::string MissReasonText(TMissCause cause, bool schedulerWasOff, const std::optional<TLastHeard>& lastHeard,
                           TLaunchTrigger by) {
    switch (cause) {
        case TMissCause::FirstTick:
            // A takeover is reported only when the last scheduler heard is known and is not the
            // one asking. It gives `schedulerMs`, since the newest line, whose time is `timeMs`,
            // may come from another trigger.
            if (lastHeard && lastHeard->scheduler && *lastHeard->scheduler != by)
                return Cp1252ToUtf8(
                           "\xFC"
                           "bernommen ") +
                       (*lastHeard->scheduler == TLaunchTrigger::CommandLine ? "von tarvimo-cli run"
                                                                             : "vom Fenster") +
                       " (zuletzt " + LaunchTimeText(lastHeard->schedulerMs) + ")";
            return lastHeard ? "Tarvimo lief nicht (seit " + LaunchTimeText(lastHeard->timeMs) + ")"
                             : std::string("Tarvimo lief nicht");
        case TMissCause::BetweenTicks:
            return schedulerWasOff ? "Scheduler war deaktiviert"
                                   : "Rechner schlief oder Tarvimo war angehalten";
        case TMissCause::HeldOff:
            return Cp1252ToUtf8("Takt angehalten, w\xE4hrend eine Zelle bearbeitet wurde");
        case TMissCause::AlreadyPast:
        default:
            return Cp1252ToUtf8(
                "n\xE4"
                "chster Lauf lag schon zur\xFC"
                "ck");
    }
}

std::optional<TLastHeard> LastHeardOf(const std::string& journalPath) {
    // The end of the journal is enough: its newest lines are there.
    const std::vector<std::string> lines = ReadJournalLines(journalPath, 256 * 1024);
    std::optional<TLastHeard> heard;
    // Goes from the newest line back. The first line that parses sets `timeMs`; the search then
    // continues to the newest line of a scheduler. If the part read has none, `scheduler` stays
    // empty.
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        const auto event = ParseJournalLine(*line, TBeginLines::Read);
        if (!event) continue;
        if (!heard) heard = TLastHeard{event->timeMs, {}, 0};
        // A gap line is nobody's.
        if (event->kind != TLaunchEventKind::Gap && IsScheduler(event->trigger)) {
            heard->scheduler = event->trigger;
            heard->schedulerMs = event->timeMs;
            break;
        }
    }
    return heard;
}

// A miss at the first tick is always a notice, one between ticks only if the scheduler was not
// switched off. The other causes are never one.
bool MissIsNotice(TMissCause cause, bool schedulerWasOff) {
    return cause == TMissCause::FirstTick || (cause == TMissCause::BetweenTicks && !schedulerWasOff);
}

TMissJournal::TMissJournal(std::shared_ptr<TLaunchRecorder> journal, const TClock& clock,
                           TLaunchTrigger trigger, std::optional<TLastHeard> lastHeard)
    : journal_(std::move(journal)), clock_(clock), trigger_(trigger), lastHeard_(std::move(lastHeard)) {}

bool TMissJournal::IsNotice(const TTickOutcome& outcome) const {
    return outcome.kind == TTickOutcome::Missed && MissIsNotice(outcome.missCause, switchedOff_);
}

// The event is returned even without a journal to record it in. `dueMs` and `lastDueMs` bound the
// missed runs, while `timeMs` is the moment the miss is noted.
std::optional<TLaunchEvent> TMissJournal::Take(const TTickOutcome& outcome) {
    if (outcome.kind != TTickOutcome::Missed || outcome.missedCount <= 0) return std::nullopt;
    TLaunchEvent event;
    event.kind = TLaunchEventKind::Missed;
    event.trigger = trigger_;
    event.timeMs = clock_.CurrentMilliseconds();
    event.dueMs = outcome.runMs;
    event.lastDueMs = outcome.lastDueMs;
    event.missedCount = outcome.missedCount;
    event.row = outcome.row;
    event.reason = MissReasonText(outcome.missCause, switchedOff_, lastHeard_, trigger_);
    event.description = Cp1252ToUtf8(outcome.description);
    event.program = Cp1252ToUtf8(outcome.program);
    event.parameters = Cp1252ToUtf8(outcome.parameters);
    if (journal_) journal_->Record(event);
    return event;
}

namespace {

// The zero bytes keep the fields apart, so "ab" with "c" and "a" with "bc" give different keys.
// The row number separates rows with the same texts.
std::string RowKey(const TLaunchEvent& event) {
    return event.program + '\0' + event.description + '\0' + event.parameters + '\0' +
           std::to_string(event.row);
}

}  // namespace

// The lines must come oldest first, because a launch counts as following a miss only by its place
// in the list.
std::vector<TLaunchEvent> UnmadeMisses(const std::vector<std::string>& lines) {
    // The newest miss of each row, and whether a launch of the row came after it.
    struct TNewest {
        TLaunchEvent miss;
        bool followed = false;
    };
    std::unordered_map<std::string, TNewest> newest;
    std::int64_t lastMs = 0;
    for (const std::string& line : lines) {
        std::optional<TLaunchEvent> event = ParseJournalLine(line);
        if (!event) continue;
        lastMs = std::max(lastMs, event->timeMs);
        if (event->kind == TLaunchEventKind::Missed) {
            std::string key = RowKey(*event);
            event->stdoutTail.clear();
            // A newer miss replaces the older one and clears `followed`: miss, start, miss leaves
            // the row open again. The key is built beforehand because the event is moved from
            // here.
            newest.insert_or_assign(std::move(key), TNewest{std::move(*event), false});
        } else if (event->kind == TLaunchEventKind::Started || event->kind == TLaunchEventKind::Opened ||
                   event->kind == TLaunchEventKind::Failed) {
            if (newest.empty()) continue;
            const auto it = newest.find(RowKey(*event));
            if (it != newest.end()) it->second.followed = true;
        }
    }
    // Such misses are recognised by their text alone, so after a change of the wording in
    // MissReasonText, lines written with the old words would no longer be left out.
    const std::string alreadyPast = MissReasonText(TMissCause::AlreadyPast, false, std::nullopt);
    std::vector<TLaunchEvent> unmade;
    // Age is measured from the latest time in the journal, not from the clock, and a miss exactly
    // kUnmadeMissMs old still counts. The map gives the result no particular order.
    for (auto& [key, entry] : newest)
        if (!entry.followed && entry.miss.timeMs >= lastMs - kUnmadeMissMs &&
            entry.miss.reason != alreadyPast)
            unmade.push_back(std::move(entry.miss));
    return unmade;
}

void NoteUnmadeMisses(TCatchUps& catchUps, const TScheduleTable& table,
                      const std::vector<TLaunchEvent>& misses) {
    if (misses.empty()) return;
    const TColumnMap columns = ResolveColumns(table);
    if (columns.options < 0) return;
    for (const TLaunchEvent& miss : misses) {
        // The row number comes from the journal and the table may have shrunk since, so it is
        // checked before any cell is read.
        if (miss.row < 1 || miss.row >= table.RowCount()) continue;
        bool same = false;
        {
            // The inner block ends the life of `cells` before NoteUnmade is given the table. All
            // three texts must match: if another row was inserted above, the old number now points
            // at different texts and the miss is dropped.
            const auto cells = table.ReadCells();
            const TScheduleRow row = ReadScheduleRow(cells, columns, miss.row);
            same = Cp1252ToUtf8(row.program) == miss.program &&
                   Cp1252ToUtf8(row.description) == miss.description &&
                   Cp1252ToUtf8(row.LaunchParameters()) == miss.parameters;
        }
        // One call stands for the whole miss: of 12 missed runs only the last due time is passed
        // on.
        if (same) catchUps.NoteUnmade(table, columns, miss.row, miss.lastDueMs);
    }
}

}  // namespace tarvimo
