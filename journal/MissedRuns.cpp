#include "journal/MissedRuns.h"

#include "core/Clock.h"
#include "core/Cp1252.h"
#include "journal/JournalFile.h"
#include "journal/LaunchSummary.h"

namespace tarvimo {

std::string MissReasonText(TMissCause cause, bool schedulerWasOff,
                           std::optional<std::int64_t> notRunningSinceMs) {
    switch (cause) {
        case TMissCause::FirstTick:
            return notRunningSinceMs ? "Tarvimo lief nicht (seit " + LaunchTimeText(*notRunningSinceMs) + ")"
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

std::optional<std::int64_t> LastJournalTime(const std::string& journalPath) {
    // The end of the journal is enough: its newest line is there.
    const std::vector<std::string> lines = ReadJournalLines(journalPath, 256 * 1024);
    for (auto line = lines.rbegin(); line != lines.rend(); ++line)
        if (const auto event = ParseJournalLine(*line)) return event->timeMs;
    return std::nullopt;
}

bool MissIsNotice(TMissCause cause, bool schedulerWasOff) {
    return cause == TMissCause::FirstTick || (cause == TMissCause::BetweenTicks && !schedulerWasOff);
}

TMissJournal::TMissJournal(std::shared_ptr<TLaunchRecorder> journal, const TClock& clock,
                           TLaunchTrigger trigger, std::optional<std::int64_t> lastJournalMs)
    : journal_(std::move(journal)), clock_(clock), trigger_(trigger), lastJournalMs_(lastJournalMs) {}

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
    event.reason = MissReasonText(outcome.missCause, switchedOff_, lastJournalMs_);
    event.description = Cp1252ToUtf8(outcome.description);
    event.program = Cp1252ToUtf8(outcome.program);
    event.parameters = Cp1252ToUtf8(outcome.parameters);
    if (journal_) journal_->Record(event);
    return event;
}

}  // namespace tarvimo
