#pragma once
// How a row's last launch went, in the window's German words, and why a row never runs.
// Texts are UTF-8.

#include <cstdint>
#include <optional>
#include <string>

#include "core/LaunchEvent.h"
#include "core/RowPlan.h"

namespace tarvimo {

// "Zuletzt gestartet 16.12.2026 08:00:00, beendet mit 0 nach 3 s",
// "Zuletzt gestartet …, konnte nicht gestartet werden: Datei nicht gefunden",
// "läuft seit 08:00:00" (with the date when it started on another day than `nowMs`);
// a row run now says so behind its time: "Zuletzt gestartet 16.12.2026 08:00:00 (jetzt
// gestartet), beendet mit 0 nach 3 s", "läuft seit 08:00:00 (jetzt gestartet)".
// `last` is the row's newest event: its start, its failed start or its end.
std::string LastLaunchText(const TLaunchEvent& last, std::int64_t nowMs);

// The outcome alone, for a notice: "beendet mit 3", "abgebrochen durch Signal 9 (SIGKILL)",
// "konnte nicht gestartet werden: Datei nicht gefunden", "Zeitlimit überschritten,
// abgebrochen durch Signal 15 (SIGTERM)"; nullopt for a launch that went well.
std::optional<std::string> FailureText(const TLaunchEvent& event);

// Why a row never launches, in the words of `tarvimo-cli check` ("Keine Zykluseingabe",
// "Kein Wochentag im Zyklus: läuft nie", …); nullopt for a row that runs.
std::optional<std::string> NeverRunsText(TRowPlan plan);

// One launch's outcome as the history lists it: "gestartet", "an den Öffner übergeben",
// "nicht gestartet: Datei nicht gefunden", "beendet mit 0", "abgebrochen durch Signal 9
// (SIGKILL)", "geöffnet", "konnte nicht geöffnet werden: …"; a run stopped at its time limit
// says so first: "Zeitlimit überschritten, beendet mit 143". `event` is the launch's newest
// event.
std::string OutcomeWords(const TLaunchEvent& event);

// A miss line in words: "12 Läufe verpasst, 03.01.2027 08:00:00 bis 03.01.2027 08:11:00:
// Tarvimo lief nicht (seit …)"; one run: "1 Lauf verpasst, 03.01.2027 08:00:00: …".
std::string MissedText(const TLaunchEvent& miss);
// The tool tip's line of a row's newest miss: "Zuletzt verpasst 03.01.2027 08:11:00
// (12 Läufe): Tarvimo lief nicht (seit …)".
std::string LastMissedText(const TLaunchEvent& miss);

// What started a launch: "Zeitplan", "Sofort", "Kommandozeile", "Jetzt gestartet".
std::string TriggerWords(TLaunchTrigger trigger);

// "16.12.2026 08:00:00".
std::string LaunchTimeText(std::int64_t milliseconds);

// "3 s", "2 min 5 s", "1 h 2 min"; "unter 1 s" below a second.
std::string DurationText(std::int64_t milliseconds);

}  // namespace tarvimo
