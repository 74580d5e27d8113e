// The window's words for a row's last launch, as a table of cases.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/DateTime.h"
#include "journal/LaunchSummary.h"

using namespace tarvimo;

namespace {

// Only the day is checked by EncodeDate, whose result is dereferenced at once, so it must be a
// real day of December. The time of day is added to that day's midnight: Ms(16, 8, 0, 0) adds (8 *
// 60 + 0) * 60 + 0 = 28,800 seconds, or 28,800,000 ms.
std::int64_t Ms(int day, int hour, int minute, int second) {
    return ToMilliseconds(*EncodeDate(2026, 12, day)) + ((hour * 60 + minute) * 60 + second) * 1000LL;
}

// Event time and start time are set equal, and fields not set here keep the defaults of
// TLaunchEvent. The builders below start from this and change only what their case is about.
TLaunchEvent Event(TLaunchEventKind kind, std::int64_t startMs) {
    TLaunchEvent event;
    event.kind = kind;
    event.startMs = event.timeMs = startMs;
    return event;
}

// A row run now, rather than by its schedule.
TLaunchEvent RunNow(TLaunchEvent event) {
    // The event is a copy, so the table can hold `failed` both plain and passed through here. The
    // trigger alone adds "(jetzt gestartet)" to the expected text.
    event.trigger = TLaunchTrigger::RunNow;
    return event;
}

// An exit code of -1 stands for no exit status: with a signal the text names the signal, without
// one it says just "beendet". A duration of -1 means unknown and gives "spät bemerkt" in place of
// a time. timeMs stays at the start and is not moved on by the duration.
TLaunchEvent Ended(int exitCode, int signal, std::int64_t durationMs, bool viaOpener = false) {
    TLaunchEvent event = Event(TLaunchEventKind::Ended, Ms(16, 8, 0, 0));
    event.exitCode = exitCode;
    event.signal = signal;
    event.durationMs = durationMs;
    event.viaOpener = viaOpener;
    return event;
}

// The fixed 60,000 ms show up as "nach 1 min" in the last-launch text; the failure and history
// words leave the duration out.
TLaunchEvent Limited(int exitCode, int signal) {
    TLaunchEvent event = Ended(exitCode, signal, 60'000);
    event.timeLimit = true;
    return event;
}

TEST(LaunchSummary, LastLaunchTexts) {
    TLaunchEvent failed = Event(TLaunchEventKind::Failed, Ms(16, 8, 0, 0));
    failed.reason = "Datei nicht gefunden";
    TLaunchEvent opened = Event(TLaunchEventKind::Opened, Ms(16, 8, 0, 0));
    opened.viaOpener = true;
    // Decides how a running start is shown. A start at 00:00:00 on the 16th shares the day with
    // this moment and gets the time alone; one second earlier it is the 15th, and the date is
    // added, though less than ten hours have passed.
    const std::int64_t now = Ms(16, 9, 30, 0);
    // Durations drop fractions of a second and zero parts: 3,400 ms gives "3 s", 7,260,000 ms
    // gives "2 h 1 min". Some literals are split after an escaped umlaut because a hex escape
    // takes in every hex digit that follows: in "\xBC" before "berschritten", the b and e would
    // become part of the escape.
    const struct {
        TLaunchEvent event;
        std::int64_t now;
        std::string text;
    } cases[] = {
        {Ended(0, 0, 3400), now, "Zuletzt gestartet 16.12.2026 08:00:00, beendet mit 0 nach 3 s"},
        {Ended(3, 0, 125'000), now, "Zuletzt gestartet 16.12.2026 08:00:00, beendet mit 3 nach 2 min 5 s"},
        {Ended(-1, 9, 7'260'000), now,
         "Zuletzt gestartet 16.12.2026 08:00:00, abgebrochen durch Signal 9 (SIGKILL) nach 2 h 1 min"},
        {Ended(-1, 0, 10), now, "Zuletzt gestartet 16.12.2026 08:00:00, beendet nach unter 1 s"},
        {Limited(-1, 15), now,
         "Zuletzt gestartet 16.12.2026 08:00:00, Zeitlimit \xC3\xBC"
         "berschritten, abgebrochen durch Signal 15 (SIGTERM) nach 1 min"},
        // Seen only after the scheduler was stopped: no duration to tell.
        {Ended(0, 0, -1), now, "Zuletzt gestartet 16.12.2026 08:00:00, beendet mit 0, sp\xC3\xA4t bemerkt"},
        {failed, now,
         "Zuletzt gestartet 16.12.2026 08:00:00, konnte nicht gestartet werden: Datei nicht gefunden"},
        {Event(TLaunchEventKind::Started, Ms(16, 8, 0, 0)), now, "l\xC3\xA4uft seit 08:00:00"},
        {Event(TLaunchEventKind::Started, Ms(15, 23, 59, 59)), now, "l\xC3\xA4uft seit 15.12.2026 23:59:59"},
        {Event(TLaunchEventKind::Started, Ms(16, 0, 0, 0)), now, "l\xC3\xA4uft seit 00:00:00"},
        {opened, now,
         "wird ge\xC3\xB6"
         "ffnet seit 08:00:00"},
        {Ended(0, 0, 200, true), now,
         "Zuletzt gestartet 16.12.2026 08:00:00, ge\xC3\xB6"
         "ffnet"},
        {Ended(3, 0, 200, true), now,
         "Zuletzt gestartet 16.12.2026 08:00:00, konnte nicht ge\xC3\xB6"
         "ffnet werden: Kein Programm f\xC3\xBC"
         "r dieses Dokument"},
        {Ended(4, 0, 1200, true), now,
         "Zuletzt gestartet 16.12.2026 08:00:00, konnte nicht ge\xC3\xB6"
         "ffnet werden: \xC3\x96"
         "ffnen "
         "fehlgeschlagen"},
        {RunNow(Ended(3, 0, 3400)), now,
         "Zuletzt gestartet 16.12.2026 08:00:00 (jetzt gestartet), beendet mit 3 nach 3 s"},
        {RunNow(failed), now,
         "Zuletzt gestartet 16.12.2026 08:00:00 (jetzt gestartet), konnte nicht gestartet werden: Datei "
         "nicht gefunden"},
        {RunNow(Event(TLaunchEventKind::Started, Ms(16, 8, 0, 0))), now,
         "l\xC3\xA4uft seit 08:00:00 (jetzt gestartet)"},
    };
    for (const auto& c : cases) EXPECT_EQ(LastLaunchText(c.event, c.now), c.text);
}

// A failure text carries neither start time nor duration, so the 10 ms passed here must not
// appear. No value at all is the answer for a clean end and for a program still running.
TEST(LaunchSummary, FailureTextOnlyForFailures) {
    EXPECT_FALSE(FailureText(Ended(0, 0, 10)));
    EXPECT_FALSE(FailureText(Event(TLaunchEventKind::Started, 0)));
    EXPECT_EQ(FailureText(Ended(1, 0, 10)), "beendet mit 1");
    EXPECT_EQ(FailureText(Ended(-1, 15, 10)), "abgebrochen durch Signal 15 (SIGTERM)");
    // A program that ended cleanly on SIGTERM was still stopped.
    EXPECT_EQ(FailureText(Limited(0, 0)),
              "Zeitlimit \xC3\xBC"
              "berschritten, beendet mit 0");
    TLaunchEvent failed = Event(TLaunchEventKind::Failed, 0);
    failed.reason = "Keine Berechtigung";
    EXPECT_EQ(FailureText(failed), "konnte nicht gestartet werden: Keine Berechtigung");
}

// The history words leave out the launch's start time; only a gap names a moment, the start of the
// loss, with milliseconds. For an opener the exit code is turned into a reason: 2 gives "Datei
// nicht gefunden" here, as 3 and 4 give theirs in the last-launch table.
TEST(LaunchSummary, OutcomeWordsOfTheHistory) {
    TLaunchEvent gap = Event(TLaunchEventKind::Gap, Ms(16, 8, 0, 0));
    gap.lostLines = 3;
    TLaunchEvent failed = Event(TLaunchEventKind::Failed, 0);
    failed.reason = "Datei nicht gefunden";
    TLaunchEvent opened = Event(TLaunchEventKind::Opened, 0);
    opened.viaOpener = true;
    const struct {
        TLaunchEvent event;
        std::string words;
    } cases[] = {
        {Event(TLaunchEventKind::Started, 0), "gestartet"},
        {opened,
         "an den \xC3\x96"
         "ffner \xC3\xBC"
         "bergeben"},
        {failed, "nicht gestartet: Datei nicht gefunden"},
        {Ended(0, 0, 10), "beendet mit 0"},
        {Ended(3, 0, 10), "beendet mit 3"},
        {Ended(-1, 9, 10), "abgebrochen durch Signal 9 (SIGKILL)"},
        {Limited(-1, 15),
         "Zeitlimit \xC3\xBC"
         "berschritten, abgebrochen durch Signal 15 (SIGTERM)"},
        {Limited(143, 0),
         "Zeitlimit \xC3\xBC"
         "berschritten, beendet mit 143"},
        {Ended(0, 0, -1), "beendet mit 0, sp\xC3\xA4t bemerkt"},
        {gap, "3 Zeilen verloren seit 2026-12-16 08:00:00.000"},
        {Ended(2, 0, 10, true),
         "konnte nicht ge\xC3\xB6"
         "ffnet werden: Datei nicht gefunden"},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run shows every wrong row.
    for (const auto& c : cases) EXPECT_EQ(OutcomeWords(c.event), c.words);
    EXPECT_EQ(TriggerWords(TLaunchTrigger::Tick), "Zeitplan");
    EXPECT_EQ(TriggerWords(TLaunchTrigger::Button), "Sofort");
    EXPECT_EQ(TriggerWords(TLaunchTrigger::CommandLine), "Kommandozeile");
    EXPECT_EQ(TriggerWords(TLaunchTrigger::RunNow), "Jetzt gestartet");
}

// A row that does run yields no text. Two causes both end in "läuft nie" but must stay distinct: a
// cycle without any weekday, and a cycle that never meets an allowed one.
TEST(LaunchSummary, NeverRunsTextsAreThoseOfCheck) {
    EXPECT_FALSE(NeverRunsText(rpRuns));
    EXPECT_EQ(NeverRunsText(rpNoCycle), "Keine Zykluseingabe");
    EXPECT_EQ(NeverRunsText(rpInvalidCycle), "Ung\xC3\xBCltige Zykluseingabe");
    EXPECT_EQ(NeverRunsText(rpNoWeekday), "Kein Wochentag im Zyklus: l\xC3\xA4uft nie");
    EXPECT_EQ(NeverRunsText(rpNeverOnAllowedDay),
              "Zyklus trifft keinen erlaubten Wochentag: l\xC3\xA4uft nie");
    EXPECT_EQ(NeverRunsText(rpInvalidDate), "Ung\xC3\xBCltiges Datum");
}

}  // namespace
