/*
 * Turns launch events into output for scripts and people, either as tab-separated lines or as one
 * JSON document. The line printers build a fixed list of fields and hand it to PrintFields,
 * leaving a field empty where the event has no value, so that later fields keep their place. The
 * JSON printer collects all events in a TJsonWriter and prints the text once at the end, with null
 * for what is absent. Both forms take the event's word from the same table, and a missed run gets
 * extra treatment in each.
 */
#include "cli/JournalLine.h"

#include <cstdio>
#include <string>

#include "cli/IsoTime.h"
#include "cli/JsonWriter.h"
#include "cli/Output.h"

namespace tarvimo::cli {

namespace {

// Indexed by the number of the TLaunchEventKind, so the order here must follow that enumeration. A
// new kind needs its word at the matching place, or the lookup reads past the end.
constexpr const char* kEventWords[] = {"start", "open", "fail", "end", "miss", "skip", "gap"};

// An absent number becomes an empty field rather than a 0, which could be taken for a real value.
std::string Optional(std::int64_t value, bool present) {
    return present ? std::to_string(value) : std::string();
}

}  // namespace

void PrintJournalEvent(const TLaunchEvent& event) {
    const bool ended = event.kind == TLaunchEventKind::Ended;
    // Both layouts have eleven fields, and the first eight mean the same apart from the reason
    // standing in for the outcome. A reader must look at the event word before using the last
    // three.
    if (event.kind == TLaunchEventKind::Missed) {
        // The first and last missed run and how many stand where a launch has its
        // duration and output.
        PrintFields({JournalTimeText(event.timeMs), "miss", std::string(TriggerName(event.trigger)),
                     Optional(event.row, event.row > 0), EscapeJournalField(event.description),
                     EscapeJournalField(event.program), EscapeJournalField(event.parameters),
                     EscapeJournalField(event.reason), std::to_string(event.missedCount),
                     JournalTimeText(event.dueMs), JournalTimeText(event.lastDueMs)});
        return;
    }
    // A duration of 0 is printed for a program that ended at once; a negative one, or any event
    // other than an end, leaves the field empty.
    PrintFields({JournalTimeText(event.timeMs), kEventWords[static_cast<int>(event.kind)],
                 event.kind == TLaunchEventKind::Gap ? std::string() : std::string(TriggerName(event.trigger)),
                 Optional(event.row, event.row > 0), EscapeJournalField(event.description),
                 EscapeJournalField(event.program), EscapeJournalField(event.parameters),
                 EscapeJournalField(OutcomeText(event)),
                 Optional(event.durationMs, ended && event.durationMs >= 0),
                 EscapeJournalField(event.stdoutTail), EscapeJournalField(event.stderrTail)});
}

void PrintJournalEventsJson(const std::vector<TLaunchEvent>& events) {
    TJsonWriter json;
    // This and the next helper write exactly one value, so each call must directly follow its Key.
    // Null keeps the member present in every event.
    const auto time = [&](std::int64_t ms, bool present) {
        if (present)
            json.String(IsoLocalTime(ms));
        else
            json.Null();
    };
    const auto number = [&](std::int64_t value, bool present) {
        if (present)
            json.Number(value);
        else
            json.Null();
    };
    json.BeginObject().Key("events").BeginArray();
    for (const TLaunchEvent& event : events) {
        const bool ended = event.kind == TLaunchEventKind::Ended;
        json.BeginObject().Key("event").String(kEventWords[static_cast<int>(event.kind)]);
        json.Key("time");
        time(event.timeMs, true);
        json.Key("due");
        // A time of 0 means that the event has none; without the test it would come out as a date
        // in 1899.
        time(event.dueMs, event.dueMs != 0);
        json.Key("started");
        time(event.startMs, event.startMs != 0);
        if (event.kind == TLaunchEventKind::Gap) {
            json.Key("trigger").Null();
            json.Key("via").Null();
        } else {
            json.Key("trigger").String(std::string(TriggerName(event.trigger)));
            json.Key("via").String(event.viaOpener ? "opener" : "program");
        }
        json.Key("row");
        number(event.row, event.row > 0);
        json.Key("pid");
        number(event.pid, event.pid > 0);
        json.Key("outcome").String(OutcomeText(event));
        json.Key("durationMs");
        number(event.durationMs, ended && event.durationMs >= 0);
        json.Key("description").String(event.description);
        json.Key("program").String(event.program);
        json.Key("parameters").String(event.parameters);
        json.Key("stdout").String(event.stdoutTail);
        json.Key("stderr").String(event.stderrTail);
        // firstDue repeats the value of due under a clearer name, but without the test for 0, as
        // do lastDue and its time.
        if (event.kind == TLaunchEventKind::Missed) {
            json.Key("firstDue");
            time(event.dueMs, true);
            json.Key("lastDue");
            time(event.lastDueMs, true);
            json.Key("count").Number(event.missedCount);
            json.Key("reason").String(event.reason);
        }
        json.EndObject();
    }
    json.EndArray().EndObject();
    std::printf("%s\n", json.Text().c_str());
}

// The kind is not looked at: the word is "end" for whatever event is passed, so callers must pass
// only ends.
void PrintProgramEnd(const std::string& clockText, const TLaunchEvent& event) {
    PrintFields({clockText, "end", Optional(event.row, event.row > 0), EscapeJournalField(event.program),
                 EscapeJournalField(OutcomeText(event)), Optional(event.durationMs, event.durationMs >= 0),
                 EscapeJournalField(event.stdoutTail), EscapeJournalField(event.stderrTail)});
}

}  // namespace tarvimo::cli
