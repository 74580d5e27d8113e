/*
 * Turns launch events, misses, times and durations into German phrases. EndText words a finished
 * run for OutcomeWords, FailureText and LastLaunchText, which add what their place needs, such as
 * the start time or a late notice. Literals with Windows-1252 bytes must pass through U before
 * they are joined to other text, while an event's `reason` is appended unchanged.
 */
#include "journal/LaunchSummary.h"

#include <cstdio>

#include "core/Cp1252.h"
#include "core/DateTime.h"

namespace tarvimo {

namespace {

// The program's own words are Windows-1252 literals; the texts here are UTF-8.
std::string U(std::string_view cp1252) {
    return Cp1252ToUtf8(cp1252);
}

std::string ClockText(std::int64_t ms) {
    const TDateTimeParts p = DecodeMilliseconds(ms);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", p.hour, p.minute, p.second);
    return text;
}

// Compares calendar dates, not elapsed time: 23:59 and 00:01 are different days though only two
// minutes apart.
bool SameDay(std::int64_t a, std::int64_t b) {
    const TDateTimeParts x = DecodeMilliseconds(a);
    const TDateTimeParts y = DecodeMilliseconds(b);
    return x.year == y.year && x.month == y.month && x.day == y.day;
}

// xdg-open's documented exit statuses.
std::string OpenerFailure(int exitCode) {
    switch (exitCode) {
        case 2:
            return "Datei nicht gefunden";
        case 3:
            return U("Kein Programm f\xFCr dieses Dokument");
        case 4:
            // The literal is split because a hex escape takes in every hex digit behind it, and
            // the f of the next letters would be one. The other split literals here have the same
            // reason.
            return U(
                "\xD6"
                "ffnen fehlgeschlagen");
        default:
            return U("Der \xD6"
                     "ffner endete mit ") +
                   std::to_string(exitCode);
    }
}

std::string EndText(const TLaunchEvent& end);

// The end without the time limit's part, as it would read had the run ended by itself.
std::string StatusText(const TLaunchEvent& end) {
    // Clearing the flag on a copy ends the mutual recursion: EndText calls this for a run with a
    // time limit, and the second EndText can no longer take that branch.
    if (!end.timeLimit) return EndText(end);
    TLaunchEvent status = end;
    status.timeLimit = false;
    return EndText(status);
}

// The order of the tests decides the words: time limit first, then the opener's results, then a
// signal, then the exit code. A negative exit code without a signal gives the bare "beendet".
std::string EndText(const TLaunchEvent& end) {
    if (end.timeLimit)
        return U("Zeitlimit \xFC"
                 "berschritten, ") +
               StatusText(end);
    if (end.viaOpener) {
        if (end.exitCode == 0)
            return U(
                "ge\xF6"
                "ffnet");
        if (end.signal != 0)
            return U("konnte nicht ge\xF6"
                     "ffnet werden: ") +
                   OutcomeText(end);
        return U("konnte nicht ge\xF6"
                 "ffnet werden: ") +
               OpenerFailure(end.exitCode);
    }
    // Cuts the first seven bytes off OutcomeText's result, so the German prefix fits only while
    // that text starts with exactly seven bytes to drop. A result shorter than that would make
    // substr throw.
    if (end.signal != 0) return "abgebrochen durch Signal " + OutcomeText(end).substr(7);
    if (end.exitCode >= 0) return "beendet mit " + std::to_string(end.exitCode);
    return "beendet";
}

}  // namespace

std::string LaunchTimeText(std::int64_t ms) {
    const TDateTimeParts p = DecodeMilliseconds(ms);
    char text[40];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d", p.day, p.month, p.year, p.hour,
                  p.minute, p.second);
    return text;
}

std::string OutcomeWords(const TLaunchEvent& event) {
    switch (event.kind) {
        case TLaunchEventKind::Started:
            return "gestartet";
        case TLaunchEventKind::Opened:
            return U(
                "an den \xD6"
                "ffner \xFC"
                "bergeben");
        case TLaunchEventKind::Failed:
            return "nicht gestartet: " + event.reason;
        case TLaunchEventKind::Missed:
            return MissedText(event);
        case TLaunchEventKind::Skipped:
            return U("\xFC"
                     "bersprungen: ") +
                   event.reason;
        // An end is worded below the switch, where the late notice can be added to it.
        case TLaunchEventKind::Ended:
            break;
        case TLaunchEventKind::Gap:
            return OutcomeText(event);
    }
    if (event.durationMs < 0) return EndText(event) + U(", sp\xE4t bemerkt");
    return EndText(event);
}

namespace {

std::string RunsText(std::int64_t count) {
    // Only exactly 1 takes the singular; 0 reads "0 Läufe".
    return std::to_string(count) + (count == 1 ? U(" Lauf") : U(" L\xE4ufe"));
}

}  // namespace

std::string MissedText(const TLaunchEvent& miss) {
    std::string text = RunsText(miss.missedCount) + " verpasst, " + LaunchTimeText(miss.dueMs);
    // A single missed run has no range, so its one due time stands alone.
    if (miss.missedCount > 1) text += " bis " + LaunchTimeText(miss.lastDueMs);
    return text + ": " + miss.reason;
}

std::string LastMissedText(const TLaunchEvent& miss) {
    return "Zuletzt verpasst " + LaunchTimeText(miss.lastDueMs) + " (" + RunsText(miss.missedCount) +
           "): " + miss.reason;
}

std::string TriggerWords(TLaunchTrigger trigger) {
    switch (trigger) {
        case TLaunchTrigger::Tick:
            return "Zeitplan";
        case TLaunchTrigger::Button:
            return "Sofort";
        case TLaunchTrigger::CommandLine:
            return "Kommandozeile";
        case TLaunchTrigger::RunNow:
            return "Jetzt gestartet";
        case TLaunchTrigger::CatchUp:
            return "Nachgeholt";
        case TLaunchTrigger::Retry:
            return "Wiederholung";
    }
    // A trigger without a case above gives an empty text.
    return {};
}

// Cuts off rather than rounds, and leaves out a smaller unit that is zero. 59999 ms gives "59 s",
// 120000 ms "2 min". From one hour on the seconds are dropped: 3725000 ms is 3725 s, then 62 min,
// so "1 h 2 min".
std::string DurationText(std::int64_t ms) {
    if (ms < 1000) return "unter 1 s";
    const std::int64_t seconds = ms / 1000;
    if (seconds < 60) return std::to_string(seconds) + " s";
    if (seconds < 3600) {
        return std::to_string(seconds / 60) + " min" +
               (seconds % 60 ? " " + std::to_string(seconds % 60) + " s" : std::string());
    }
    const std::int64_t minutes = seconds / 60;
    return std::to_string(minutes / 60) + " h" +
           (minutes % 60 ? " " + std::to_string(minutes % 60) + " min" : std::string());
}

// IsFailure alone decides whether there is a text. A launch that never started has only its reason
// to tell; other failures are worded by EndText, without duration or late notice.
std::optional<std::string> FailureText(const TLaunchEvent& event) {
    if (!event.IsFailure()) return std::nullopt;
    if (event.kind == TLaunchEventKind::Failed) return "konnte nicht gestartet werden: " + event.reason;
    return EndText(event);
}

std::string LastLaunchText(const TLaunchEvent& last, std::int64_t nowMs) {
    // A run now looks like the scheduled one it copies; the row says it was not.
    const std::string byHand = last.trigger == TLaunchTrigger::RunNow ? " (jetzt gestartet)" : "";
    // When the newest event is still a start or an open, no end is known, so the text speaks of a
    // run in progress and gives no outcome.
    if (last.kind == TLaunchEventKind::Started || last.kind == TLaunchEventKind::Opened) {
        const std::string since =
            SameDay(last.startMs, nowMs) ? ClockText(last.startMs) : LaunchTimeText(last.startMs);
        return (last.viaOpener ? U("wird ge\xF6"
                                   "ffnet seit ")
                               : U("l\xE4uft seit ")) +
               since + byHand;
    }
    std::string text = "Zuletzt gestartet " + LaunchTimeText(last.startMs) + byHand + ", ";
    if (last.kind == TLaunchEventKind::Failed) return text + "konnte nicht gestartet werden: " + last.reason;
    text += EndText(last);
    // How long the opener took says nothing about the document.
    if (last.durationMs < 0) return text + U(", sp\xE4t bemerkt");
    if (!last.viaOpener) text += " nach " + DurationText(last.durationMs);
    return text;
}

std::optional<std::string> NeverRunsText(TRowPlan plan) {
    if (plan == rpRuns) return std::nullopt;
    // U is applied here because RowPlanReason's words are Windows-1252 as well.
    return U(RowPlanReason(plan));
}

}  // namespace tarvimo
