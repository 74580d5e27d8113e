#include "journal/MissedRuns.h"

#include "core/Clock.h"
#include "core/Cp1252.h"
#include "journal/JournalFile.h"
#include "journal/LaunchSummary.h"

namespace tarvimo {

namespace {

bool IsScheduler(TLaunchTrigger trigger) {
    return trigger == TLaunchTrigger::Tick || trigger == TLaunchTrigger::CommandLine;
}

}  // namespace

std::string MissReasonText(TMissCause cause, bool schedulerWasOff, const std::optional<TLastHeard>& lastHeard,
                           TLaunchTrigger by) {
    switch (cause) {
        case TMissCause::FirstTick:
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

bool MissIsNotice(TMissCause cause, bool schedulerWasOff) {
    return cause == TMissCause::FirstTick || (cause == TMissCause::BetweenTicks && !schedulerWasOff);
}

TMissJournal::TMissJournal(std::shared_ptr<TLaunchRecorder> journal, const TClock& clock,
                           TLaunchTrigger trigger, std::optional<TLastHeard> lastHeard)
    : journal_(std::move(journal)), clock_(clock), trigger_(trigger), lastHeard_(std::move(lastHeard)) {}

bool TMissJournal::IsNotice(const TTickOutcome& outcome) const {
    return outcome.kind == TTickOutcome::Missed && MissIsNotice(outcome.missCause, switchedOff_);
}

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

}  // namespace tarvimo
