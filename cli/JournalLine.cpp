#include "cli/JournalLine.h"

#include <string>

#include "cli/Output.h"

namespace tarvimo::cli {

namespace {

constexpr const char* kEventWords[] = {"start", "open", "fail", "end"};
constexpr const char* kTriggerWords[] = {"tick", "button", "cli"};

std::string Optional(std::int64_t value, bool present) {
    return present ? std::to_string(value) : std::string();
}

}  // namespace

void PrintJournalEvent(const TLaunchEvent& event) {
    const bool ended = event.kind == TLaunchEventKind::Ended;
    PrintFields({JournalTimeText(event.timeMs), kEventWords[static_cast<int>(event.kind)],
                 kTriggerWords[static_cast<int>(event.trigger)], Optional(event.row, event.row > 0),
                 EscapeJournalField(event.description), EscapeJournalField(event.program),
                 EscapeJournalField(event.parameters), EscapeJournalField(OutcomeText(event)),
                 Optional(event.durationMs, ended && event.durationMs >= 0),
                 EscapeJournalField(event.stdoutTail), EscapeJournalField(event.stderrTail)});
}

void PrintProgramEnd(const std::string& clockText, const TLaunchEvent& event) {
    PrintFields({clockText, "end", Optional(event.row, event.row > 0), EscapeJournalField(event.program),
                 EscapeJournalField(OutcomeText(event)), std::to_string(event.durationMs),
                 EscapeJournalField(event.stdoutTail), EscapeJournalField(event.stderrTail)});
}

}  // namespace tarvimo::cli
