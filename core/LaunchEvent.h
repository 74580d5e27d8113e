#pragma once
// One line of the launch journal: what was started, by what, and how it went.
// A line is UTF-8 with tab-separated fields, so grep and cut work on it:
//   event  time  due  started  trigger  via  row  pid  outcome  duration-ms
//   description  program  parameters  stdout-tail  stderr-tail
// Times are local "yyyy-mm-dd hh:mm:ss.zzz"; fields a line has no value for are empty.
// A "miss" line (runs a roll-forward passed over) keeps the first missed run in due, the
// last in started, how many in duration-ms and why in outcome; it has no pid. A reader
// that does not know an event word skips the line, so older readers pass over it.
// An end stopped at the row's time limit says so first in its outcome ("Zeitlimit, signal 15
// (SIGTERM)"), so a reader that does not know the word still finds a failure there.
// An end without a duration was noticed late (its process was stopped meanwhile): its
// time is when it was noticed, the latest the program can have ended.
// A "gap" line stands for lines that could not be written: its started field is the
// time of the first of them, its outcome says how many.
// Backslash, tab, newline and carriage return inside a field are written \\ \t \n \r,
// bytes that are not UTF-8 (and other control bytes) as \xHH, so a line stays one line.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvimo {

enum class TLaunchEventKind {
    Started,  // "start": a program runs, with its pid
    Opened,   // "open": a document or URL went to the desktop's opener (its pid)
    Failed,   // "fail": nothing started; outcome says why
    Ended,    // "end": a started program or the opener ended; outcome and duration
    Missed,   // "miss": a row's next run rolled past runs that did not launch
    Skipped,  // "skip": a due run not launched, started already; outcome says by whom and when
    Gap,      // "gap": lines lost (a full disk) since startMs; written once writing works
};

enum class TLaunchTrigger {
    Tick,         // "tick": the window's scheduler
    Button,       // "button": the run-at-once command
    CommandLine,  // "cli": tarvimo-cli run
    RunNow,       // "now": a row run at once as scheduled (its menu's run, tarvimo-cli start)
    CatchUp,      // "catchup": a missed run made up (the row's option "Nachholen")
    Retry,        // "retry": a failed run started again (the row's option "Wiederholen")
};

struct TLaunchEvent {
    TLaunchEventKind kind = TLaunchEventKind::Started;
    TLaunchTrigger trigger = TLaunchTrigger::Tick;
    bool viaOpener = false;   // "opener" (no output is kept) or "program"
    std::int64_t timeMs = 0;  // local milliseconds (as TClock counts them) of this event
    std::int64_t dueMs = 0;   // the row's next run that made it due (Missed: the first); 0 for none
    std::int64_t startMs = 0;
    int row = 0;
    int pid = 0;
    std::string
        reason;  // Failed, Missed, Skipped: the reason in words; Started: kStartedWithoutOutput or empty
    int exitCode = -1;             // Ended: the exit status, or -1
    int signal = 0;                // Ended: the signal that ended it, or 0
    bool timeLimit = false;        // Ended: stopped as it outlived the row's time limit
    std::int64_t durationMs = -1;  // Ended: -1 when the end was noticed late
    std::int64_t lastDueMs = 0;    // Missed: the last missed run
    std::int64_t missedCount = 0;  // Missed: how many runs
    int lostLines = 0;             // Gap: how many lines were lost
    std::string description;       // UTF-8 texts as handed over
    std::string program;
    std::string parameters;
    std::string stdoutTail;  // raw bytes, at most the last 4 KB
    std::string stderrTail;

    // A failed start, or an end with a status other than 0, by a signal or at the time limit.
    bool IsFailure() const;
};

// A program started while open files ran short: it runs, but its output is not read.
inline constexpr const char* kStartedWithoutOutput = "ohne Ausgabe: zu viele offene Dateien";

// What an end's outcome begins with when the run was stopped at its time limit.
inline constexpr const char* kTimeLimitOutcome = "Zeitlimit";

// The outcome field: empty for open and for a start (kStartedWithoutOutput for one
// without its output), the reason for fail, miss and skip, "exit N" or "signal N (NAME)" for end
// ("unbekannt" when the status was lost), after "Zeitlimit, " for a run stopped at its time
// limit (kTimeLimitOutcome), "N Zeilen verloren seit <time>" for a gap.
std::string OutcomeText(const TLaunchEvent& event);

// The trigger field's word: "tick", "button", "cli", "now", "catchup", "retry".
std::string_view TriggerName(TLaunchTrigger trigger);

// The line, ending in '\n'. Texts longer than a few kilobytes are cut, so a line stays
// small enough to be written in one piece.
std::string FormatJournalLine(const TLaunchEvent& event);
// nullopt for anything that is not a journal line (a torn or foreign line, or one of a kind
// this reader does not know: readers pass over such lines).
std::optional<TLaunchEvent> ParseJournalLine(std::string_view line);

// "yyyy-mm-dd hh:mm:ss.zzz" and back.
std::string JournalTimeText(std::int64_t milliseconds);
std::optional<std::int64_t> ParseJournalTime(std::string_view text);

// A field's escaped form and back.
std::string EscapeJournalField(std::string_view bytes);
std::string UnescapeJournalField(std::string_view text);

}  // namespace tarvimo
