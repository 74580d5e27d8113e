// Journal lines: every field survives the trip through the file, whatever bytes it held,
// and a line is always one line.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/DateTime.h"
#include "core/LaunchEvent.h"

using namespace tarvimo;

namespace {

// The date must exist, because the result of EncodeDate is dereferenced unchecked. The 1000LL
// factor makes the multiplication 64-bit; 08:00:00.250 adds 28,800,250 ms to midnight.
std::int64_t Ms(int year, int month, int day, int hour, int minute, int second, int ms) {
    return ToMilliseconds(*EncodeDate(year, month, day)) + ((hour * 60 + minute) * 60 + second) * 1000LL + ms;
}

// Base event that the tests copy and vary. Its texts hold what could break a tab-separated line:
// tabs, line ends, quotes, a backslash and multi-byte characters. Due, start and end times all
// differ, so swapped columns would show.
TLaunchEvent EndEvent() {
    TLaunchEvent event;
    event.kind = TLaunchEventKind::Ended;
    event.trigger = TLaunchTrigger::CommandLine;
    event.startMs = Ms(2026, 12, 16, 8, 0, 0, 250);
    event.durationMs = 3125;
    // An end is stamped start plus duration: 08:00:00.250 + 3125 ms = 08:00:03.375, the second
    // column of the expected line.
    event.timeMs = event.startMs + event.durationMs;
    event.dueMs = Ms(2026, 12, 16, 8, 0, 0, 0);
    event.row = 12;
    event.pid = 4711;
    event.exitCode = 3;
    event.description = "Sicherung f\xC3\xBCr M\xC3\xBCller";
    event.program = "/usr/local/bin/sicherung";
    event.parameters = "--ziel \"/mnt/platte 2\"";
    event.stdoutTail = "Zeile 1\nZeile\t2\r\n";
    event.stderrTail = "Fehler \\ mit Backslash\n";
    return event;
}

TEST(LaunchEvent, LineHasFifteenFieldsInTheDocumentedOrder) {
    const std::string line = FormatJournalLine(EndEvent());
    // Real tabs separate the columns, while a tab or line end inside a captured output is written
    // as a backslash and a letter. Splitting at tabs thus stays unambiguous. A backslash in the
    // text is itself doubled, so it cannot be taken for the start of such an escape.
    EXPECT_EQ(
        line,
        "end\t2026-12-16 08:00:03.375\t2026-12-16 08:00:00.000\t2026-12-16 08:00:00.250\tcli\tprogram\t12\t"
        "4711\texit 3\t3125\tSicherung f\xC3\xBCr M\xC3\xBCller\t/usr/local/bin/sicherung\t--ziel "
        "\"/mnt/platte 2\"\tZeile 1\\nZeile\\t2\\r\\n\tFehler \\\\ mit Backslash\\n\n");
}

TEST(LaunchEvent, EveryKindRoundTrips) {
    std::vector<TLaunchEvent> events;
    events.push_back(EndEvent());
    // The later cases are copied from earlier ones, so the order of the changes matters: failed,
    // runNow and skipped inherit the missing exit code, the missing duration and the empty outputs
    // set here.
    TLaunchEvent started = EndEvent();
    started.kind = TLaunchEventKind::Started;
    // -1 stands for no exit code, since 0 is a real one.
    started.exitCode = -1;
    started.durationMs = -1;
    started.stdoutTail.clear();
    started.stderrTail.clear();
    started.timeMs = started.startMs;
    events.push_back(started);
    TLaunchEvent failed = started;
    failed.kind = TLaunchEventKind::Failed;
    failed.pid = 0;
    failed.reason = "Datei nicht gefunden";
    failed.trigger = TLaunchTrigger::Button;
    // No due time: a launch by button has none, and the 0 must come back as 0.
    failed.dueMs = 0;
    events.push_back(failed);
    TLaunchEvent signalled = EndEvent();
    // An end by signal carries no exit code, so the outcome column has to give back the signal and
    // leave the exit code at -1.
    signalled.exitCode = -1;
    signalled.signal = 15;
    events.push_back(signalled);
    TLaunchEvent runNow = started;
    runNow.trigger = TLaunchTrigger::RunNow;
    runNow.dueMs = 0;
    events.push_back(runNow);
    TLaunchEvent opener = EndEvent();
    opener.viaOpener = true;
    opener.exitCode = 4;
    opener.stdoutTail.clear();
    opener.stderrTail.clear();
    opener.trigger = TLaunchTrigger::Tick;
    events.push_back(opener);
    TLaunchEvent skipped = started;
    skipped.kind = TLaunchEventKind::Skipped;
    skipped.pid = 0;
    // The reason holds a timestamp and brackets of its own, and must come back as plain text.
    skipped.reason = "bereits gestartet um 2027-01-04 08:02:00.250 (Fenster)";
    events.push_back(skipped);

    for (const TLaunchEvent& event : events) {
        const std::string line = FormatJournalLine(event);
        // The first newline being the last character proves both that the line is terminated and
        // that no newline from a field got through.
        EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
        const auto back = ParseJournalLine(line);
        ASSERT_TRUE(back) << line;
        // Formatting the parsed event again also covers the fields not compared one by one below,
        // such as row, pid, program and the times.
        EXPECT_EQ(FormatJournalLine(*back), line);
        EXPECT_EQ(back->kind, event.kind);
        EXPECT_EQ(back->trigger, event.trigger);
        EXPECT_EQ(back->viaOpener, event.viaOpener);
        // Only an end has an exit code in its outcome column; for the other kinds the parser must
        // leave -1.
        EXPECT_EQ(back->exitCode, event.kind == TLaunchEventKind::Ended ? event.exitCode : -1);
        EXPECT_EQ(back->signal, event.signal);
        // Failed and skipped launches put their reason where an end has its outcome, so for the
        // other kinds the reason comes back empty.
        const bool hasReason =
            event.kind == TLaunchEventKind::Failed || event.kind == TLaunchEventKind::Skipped;
        EXPECT_EQ(back->reason, hasReason ? event.reason : "");
        EXPECT_EQ(back->stdoutTail, event.stdoutTail);
        EXPECT_EQ(back->dueMs, event.dueMs);
        // IsFailure must give the same answer for the restored event, so the line has to keep what
        // it judges by.
        EXPECT_EQ(back->IsFailure(), event.IsFailure());
    }
    EXPECT_EQ(OutcomeText(signalled), "signal 15 (SIGTERM)");
}

// Stopped at its time limit: the outcome says so first and the rest reads as any end, so
// a reader without the word still sees no clean exit; a program that trapped SIGTERM and
// exited 0 still failed.
TEST(LaunchEvent, AnEndAtTheTimeLimitSaysSoFirstAndIsAFailure) {
    // Each case pairs an exit code and a signal with the expected text. With neither of them (-1
    // and 0) the outcome reads "unbekannt", yet the time limit is still named.
    const struct {
        int exitCode;
        int signal;
        std::string outcome;
    } cases[] = {
        {-1, 15, "Zeitlimit, signal 15 (SIGTERM)"},
        {-1, 9, "Zeitlimit, signal 9 (SIGKILL)"},
        {0, 0, "Zeitlimit, exit 0"},
        {-1, 0, "Zeitlimit, unbekannt"},
    };
    for (const auto& c : cases) {
        TLaunchEvent event = EndEvent();
        event.exitCode = c.exitCode;
        event.signal = c.signal;
        event.timeLimit = true;
        EXPECT_EQ(OutcomeText(event), c.outcome);
        EXPECT_TRUE(event.IsFailure()) << c.outcome;
        const std::string line = FormatJournalLine(event);
        const auto back = ParseJournalLine(line);
        ASSERT_TRUE(back) << line;
        EXPECT_TRUE(back->timeLimit) << line;
        // The exit code and signal have to be read from the text behind the "Zeitlimit, " prefix;
        // {-1, 15} must not come back as a bare time limit.
        EXPECT_EQ(back->exitCode, c.exitCode) << line;
        EXPECT_EQ(back->signal, c.signal) << line;
        EXPECT_EQ(FormatJournalLine(*back), line);
    }
    // Counterpart to the {0, 0} case: the same exit code 0 without the time limit is no failure,
    // so it is the flag alone that decides there.
    TLaunchEvent clean = EndEvent();
    clean.exitCode = 0;
    EXPECT_FALSE(ParseJournalLine(FormatJournalLine(clean))->timeLimit);
    EXPECT_FALSE(clean.IsFailure());
}

TEST(LaunchEvent, BytesThatAreNoUtf8AreEscapedAndComeBack) {
    // The first tail needs its explicit length of 16, as a plain literal would end at the zero
    // byte after ten. The text starting with a backslash and x41 must not come back as "A", which
    // holds only if its backslash is escaped too.
    const std::vector<std::string> tails = {
        std::string("\xFF\xFE binary \x00\x01 end", 16),
        "\xC3",               // a sequence cut at the 4 KB boundary
        "\xE2\x82\xAC Euro",  // valid three-byte sequence stays as it is
        "\xED\xA0\x80",       // a surrogate is no UTF-8
        "\xC0\xAF",           // overlong slash
        "\\x41 is not an escape",
        "\x1B[31mrot\x1B[0m",
    };
    for (const std::string& tail : tails) {
        TLaunchEvent event = EndEvent();
        event.stdoutTail = tail;
        const std::string line = FormatJournalLine(event);
        EXPECT_EQ(line.find('\n'), line.size() - 1);
        const auto back = ParseJournalLine(line);
        ASSERT_TRUE(back) << line;
        // Compared byte for byte: escaping must lose nothing, even where the tail is no valid
        // text.
        EXPECT_EQ(back->stdoutTail, tail);
    }
    EXPECT_EQ(EscapeJournalField("\xE2\x82\xAC"), "\xE2\x82\xAC");
    // One invalid byte becomes four characters, a backslash, an x and two lower-case hex digits.
    EXPECT_EQ(EscapeJournalField("\xFF"), "\\xff");
}

TEST(LaunchEvent, HugeCellIsCutWithAMark) {
    TLaunchEvent event = EndEvent();
    event.parameters = std::string(1'000'000, 'p');
    const auto back = ParseJournalLine(FormatJournalLine(event));
    ASSERT_TRUE(back);
    // The limit includes the mark itself. Of a million characters fewer than 4096 bytes come back,
    // so such a cell does not survive the round trip whole.
    EXPECT_LT(back->parameters.size(), 4096u);
    // The three bytes after the last p are the UTF-8 form of the ellipsis character, by which a
    // reader can tell a cut cell from a complete one.
    EXPECT_TRUE(back->parameters.ends_with("p\xE2\x80\xA6"));
}

TEST(LaunchEvent, ForeignOrTornLinesAreRejected) {
    const std::string good = FormatJournalLine(EndEvent());
    // Most of these differ from a good line in one place. "begin" replaces the three letters of
    // "end"; the bad date replaces the 23 characters of the first timestamp, which starts at
    // offset 4 behind "end" and its tab. Month 13 must fail the line rather than roll into the
    // next year.
    const std::vector<std::string> bad = {
        "",
        "hello world",
        good.substr(0, good.size() / 2),
        "begin" + good.substr(3),
        good.substr(0, 4) + "2026-13-16 08:00:03.375" + good.substr(4 + 23),
        // A trigger of a later version: passed over, never read as another one.
        std::string(good).replace(good.find("\tcli\t"), 5, "\tlater\t"),
    };
    for (const std::string& line : bad) EXPECT_FALSE(ParseJournalLine(line)) << line;
}

TEST(LaunchEvent, JournalTimeTextRoundTrips) {
    for (const std::int64_t ms :
         {Ms(2026, 12, 16, 8, 0, 0, 0), Ms(2024, 2, 29, 23, 59, 59, 999), Ms(1999, 1, 1, 0, 0, 0, 1)}) {
        // The samples cover midnight, the last millisecond of a leap day and a single millisecond,
        // where a lost leading zero would change the value.
        EXPECT_EQ(ParseJournalTime(JournalTimeText(ms)), ms) << JournalTimeText(ms);
    }
    EXPECT_EQ(JournalTimeText(Ms(2026, 12, 16, 8, 5, 9, 7)), "2026-12-16 08:05:09.007");
    // Impossible dates and hour 24 are refused, not carried over into the next day.
    EXPECT_FALSE(ParseJournalTime("2026-02-30 08:00:00.000"));
    EXPECT_FALSE(ParseJournalTime("2026-12-16 24:00:00.000"));
}

}  // namespace

// A miss keeps its runs in fields a launch has too, so the line stays fifteen fields and
// an older reader, which knows no "miss", passes over it as over any foreign line.
TEST(LaunchEvent, MissLineKeepsFirstLastCountAndReason) {
    TLaunchEvent miss;
    miss.kind = TLaunchEventKind::Missed;
    miss.trigger = TLaunchTrigger::CommandLine;
    miss.timeMs = *ParseJournalTime("2027-01-04 08:12:00.400");
    miss.dueMs = *ParseJournalTime("2027-01-04 08:00:00.000");
    // For a miss, due and last due are the first and last run passed over. One run a minute from
    // 08:00 to 08:12, both included, makes the 13 set below.
    miss.lastDueMs = *ParseJournalTime("2027-01-04 08:12:00.000");
    miss.missedCount = 13;
    miss.row = 2;
    miss.reason = "Tarvimo lief nicht (seit 03.01.2027 22:10:05)";
    miss.description = "Sicherung";
    miss.program = "/bin/true";
    const std::string line = FormatJournalLine(miss);
    // The last due time stands in the start column, the reason in the outcome column and the count
    // in the duration column. No process existed, so the pid is empty and two tabs meet after the
    // row.
    EXPECT_EQ(
        line,
        "miss\t2027-01-04 08:12:00.400\t2027-01-04 08:00:00.000\t2027-01-04 08:12:00.000\tcli\tprogram\t2\t\t"
        "Tarvimo lief nicht (seit 03.01.2027 22:10:05)\t13\tSicherung\t/bin/true\t\t\t\n");
    const auto back = ParseJournalLine(line);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->kind, TLaunchEventKind::Missed);
    EXPECT_EQ(back->dueMs, miss.dueMs);
    EXPECT_EQ(back->lastDueMs, miss.lastDueMs);
    // The event word decides how the fourth column is read: here it fills lastDueMs, and startMs
    // must stay 0.
    EXPECT_EQ(back->startMs, 0);
    EXPECT_EQ(back->missedCount, 13);
    EXPECT_EQ(back->reason, miss.reason);
    EXPECT_FALSE(back->IsFailure());
    EXPECT_EQ(FormatJournalLine(*back), line);

    // Without its count or its first run it is no miss line.
    for (const std::string& torn :
         {std::string(line).replace(line.find("\t13\t"), 4, "\t\t"),
          std::string(line).replace(line.find("\t13\t"), 4, "\t0\t"),
          std::string(line).replace(line.find("\t2027-01-04 08:00:00.000"), 24, "\t")})
        EXPECT_FALSE(ParseJournalLine(torn)) << torn;
    // An event word this reader does not know (as a miss is to an older one) is passed over.
    EXPECT_FALSE(ParseJournalLine("pend" + line.substr(4)));
}
