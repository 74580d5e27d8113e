/*
 * Checks how runs that came due but were not made become journal lines in words, and how the next
 * scheduler finds and makes them up. The first tests hand built outcomes to a TMissJournal that
 * writes to an in-memory recorder, and read a small journal file back with LastHeardOf. The later
 * ones build events with RowLine, ask UnmadeMisses which misses still stand, and pass these
 * through NoteUnmadeMisses to the TCatchUps of a TSchedulerTick. Times come from fixed texts and a
 * manual clock, so the results do not depend on when the tests run.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "core/CatchUps.h"
#include "core/Clock.h"
#include "core/LaunchRecorder.h"
#include "core/SchedulerTick.h"
#include "journal/JournalFile.h"
#include "journal/LaunchSummary.h"
#include "journal/MissedRuns.h"
#include "journal/StartedRuns.h"
#include "tests/support/ScheduleTables.h"
#include "tests/support/TickFakes.h"
#include "tests/support/JournalLines.h"

using namespace tarvimo;

namespace {

// Keeps the events in the order they were recorded. The test shares it with the journal under
// test, so it can clear the list between cases and see exactly what one call wrote.
class TRecorded final : public TLaunchRecorder {
public:
    void Record(TLaunchEvent event) override { events.push_back(std::move(event)); }
    std::vector<TLaunchEvent> events;
};

// One outcome stands for a whole stretch of missed runs: runMs is the first and lastDueMs the
// last. From 08:00 to 08:12, a run a minute, both ends counted, makes 13, and nextRun is the
// minute after. Only the cause differs between calls, so differing texts come from the cause and
// the journal's state.
TTickOutcome Missed(TMissCause cause) {
    return {.kind = TTickOutcome::Missed,
            .row = 3,
            .program = "C:\\Programme\\x.exe",
            .parameters = "-q",
            .runMs = *ParseJournalTime("2027-01-04 08:00:00.000"),
            .nextRun = "04.01.2027 08:13",
            .lastDueMs = *ParseJournalTime("2027-01-04 08:12:00.000"),
            .missedCount = 13,
            .missCause = cause,
            .description = "T\xE4glich"};  // Windows-1252, as the table holds it
}

}  // namespace

TEST(MissJournal, WritesOneLineWithTheReasonInWords) {
    auto recorded = std::make_shared<TRecorded>();
    // 400 ms after the last missed run, so a line that took its time from a run instead of the
    // clock would show.
    TManualClock clock(FromMilliseconds(*ParseJournalTime("2027-01-04 08:12:00.400")));
    const std::int64_t lastLine = *ParseJournalTime("2027-01-03 22:10:05.123");
    // The window wrote last, and this is the window.
    TMissJournal journal(recorded, clock, TLaunchTrigger::Tick,
                         TLastHeard{lastLine, TLaunchTrigger::Tick, lastLine});

    // The two BetweenTicks cases differ only in switchedOff: the same gap is a notice when nobody
    // asked for it, and none when the scheduler had been switched off.
    struct TCase {
        TMissCause cause;
        bool switchedOff;
        const char* reason;
        bool notice;
    } cases[] = {
        {TMissCause::FirstTick, false, "Tarvimo lief nicht (seit 03.01.2027 22:10:05)", true},
        {TMissCause::BetweenTicks, false, "Rechner schlief oder Tarvimo war angehalten", true},
        {TMissCause::BetweenTicks, true, "Scheduler war deaktiviert", false},
        {TMissCause::HeldOff, false, "Takt angehalten, w\xC3\xA4hrend eine Zelle bearbeitet wurde", false},
        {TMissCause::AlreadyPast, false,
         "n\xC3\xA4"
         "chster Lauf lag schon zur\xC3\xBC"
         "ck",
         false},
    };
    // The cases run in order on one journal, so state left by one would show in the next: the
    // HeldOff case follows the switched-off one and must still give its own reason.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.reason);
        recorded->events.clear();
        if (c.switchedOff) journal.SchedulerSwitchedOff();
        // Asked before Take on purpose: asking must not use up the switch-off, because the reason
        // Take writes still depends on it.
        EXPECT_EQ(journal.IsNotice(Missed(c.cause)), c.notice);
        const auto event = journal.Take(Missed(c.cause));
        journal.TickDone();
        ASSERT_TRUE(event);
        // Thirteen missed runs make one line, not thirteen; the count and the two due times carry
        // the rest.
        ASSERT_EQ(recorded->events.size(), 1u);
        const TLaunchEvent& line = recorded->events[0];
        EXPECT_EQ(line.kind, TLaunchEventKind::Missed);
        EXPECT_EQ(line.reason, c.reason);
        EXPECT_EQ(line.missedCount, 13);
        EXPECT_EQ(line.dueMs, *ParseJournalTime("2027-01-04 08:00:00.000"));
        EXPECT_EQ(line.lastDueMs, *ParseJournalTime("2027-01-04 08:12:00.000"));
        EXPECT_EQ(line.timeMs, *ParseJournalTime("2027-01-04 08:12:00.400"));
        // The table holds the umlaut as the single byte E4; the journal line has it in UTF-8 as C3
        // A4.
        EXPECT_EQ(line.description, "T\xC3\xA4glich");
        EXPECT_EQ(line.parameters, "-q");
        EXPECT_EQ(line.row, 3);
    }
    // The switch counts for the tick after it only.
    EXPECT_TRUE(journal.IsNotice(Missed(TMissCause::BetweenTicks)));
    // Launches are not its business.
    TTickOutcome launch = Missed(TMissCause::FirstTick);
    // Only the kind changes and all other fields still describe a miss, so it must be the kind
    // that makes Take return nothing and record nothing.
    launch.kind = TTickOutcome::Launched;
    recorded->events.clear();
    EXPECT_FALSE(journal.Take(launch));
    EXPECT_TRUE(recorded->events.empty());

    // With no earlier line known there is no time to name, so the part in brackets is left out.
    EXPECT_EQ(MissReasonText(TMissCause::FirstTick, false, std::nullopt), "Tarvimo lief nicht");
    // Another scheduler wrote last: the first tick took over from it, and says so.
    const TLastHeard fromRun{*ParseJournalTime("2027-01-04 08:11:59.000"), TLaunchTrigger::CommandLine,
                             *ParseJournalTime("2027-01-04 08:11:58.500")};
    // Replaces what the constructor was told about the last line. The text then names the time of
    // the scheduler's own last line, 08:11:58.500 cut to 08:11:58, and not the newest line's
    // 08:11:59.
    journal.TookOver(fromRun);
    EXPECT_EQ(journal.Take(Missed(TMissCause::FirstTick))->reason,
              "\xC3\xBC"
              "bernommen von tarvimo-cli run (zuletzt 04.01.2027 08:11:58)");
    // The last argument is the scheduler that asks. Here it is of the same kind as the one that
    // wrote last, so nothing was taken over: the plain text comes back, with the newest line's
    // time, 08:11:59.
    EXPECT_EQ(MissReasonText(TMissCause::FirstTick, false, fromRun, TLaunchTrigger::CommandLine),
              "Tarvimo lief nicht (seit 04.01.2027 08:11:59)");
    // The other way round: the window wrote last and the command line asks, so it is a takeover
    // again, with the time from schedulerMs.
    EXPECT_EQ(MissReasonText(TMissCause::FirstTick, false,
                             TLastHeard{fromRun.timeMs, TLaunchTrigger::Tick, fromRun.schedulerMs},
                             TLaunchTrigger::CommandLine),
              "\xC3\xBC"
              "bernommen vom Fenster (zuletzt 04.01.2027 08:11:58)");
    EXPECT_EQ(MissedText(*journal.Take(Missed(TMissCause::HeldOff))),
              "13 L\xC3\xA4ufe verpasst, 04.01.2027 08:00:00 bis 04.01.2027 08:12:00: Takt angehalten, "
              "w\xC3\xA4hrend eine Zelle bearbeitet wurde");
    // Reads the event which the Take just above recorded, so these two checks must stay in this
    // order. This text names only the last due time, where MissedText gives the whole range.
    EXPECT_EQ(
        LastMissedText(recorded->events.back()),
        "Zuletzt verpasst 04.01.2027 08:12:00 (13 L\xC3\xA4ufe): Takt angehalten, w\xC3\xA4hrend eine Zelle "
        "bearbeitet wurde");
}

// Since when: the newest line that reads; from whom: the newest line a scheduler wrote.
TEST(MissJournal, SinceWhenIsTheJournalsNewestLineThatReads) {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char folder[] = "/tmp/tarvimo-miss-XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    const std::string path = std::string(folder) + "/Tarvimo.cfg.journal";
    // No journal file exists yet, which gives an empty answer.
    EXPECT_FALSE(LastHeardOf(path));
    TLaunchEvent start;
    start.trigger = TLaunchTrigger::CommandLine;
    start.timeMs = start.startMs = *ParseJournalTime("2027-01-03 22:10:05.123");
    TLaunchEvent earlier = start;
    // An older line from the other scheduler: it would show if the first scheduler line were taken
    // instead of the newest.
    earlier.trigger = TLaunchTrigger::Tick;
    earlier.timeMs = earlier.startMs = *ParseJournalTime("2027-01-03 21:00:00.000");
    TLaunchEvent atOnce = start;
    // Newer than both scheduler lines, but started by the button, so it must not count as a
    // scheduler's word.
    atOnce.trigger = TLaunchTrigger::Button;
    atOnce.timeMs = atOnce.startMs = *ParseJournalTime("2027-01-03 22:30:00.000");
    // The newest line that can be read. It moves the time on to 22:40 but does not say which
    // scheduler was running.
    TLaunchEvent gap;
    gap.kind = TLaunchEventKind::Gap;
    gap.timeMs = *ParseJournalTime("2027-01-03 22:40:00.000");
    gap.startMs = atOnce.timeMs;
    gap.lostLines = 2;
    {
        // The block closes the stream, so the lines are in the file before LastHeardOf opens it.
        // The torn line comes last, so the reader has to step back over it to the gap line.
        std::ofstream out(path, std::ios::binary);
        out << FormatJournalLine(earlier) << FormatJournalLine(start) << FormatJournalLine(atOnce)
            << FormatJournalLine(gap) << "end\t2027-01-04 torn\n";
    }
    const std::optional<TLastHeard> heard = LastHeardOf(path);
    ASSERT_TRUE(heard);
    EXPECT_EQ(heard->timeMs, gap.timeMs);
    EXPECT_EQ(heard->scheduler, TLaunchTrigger::CommandLine);
    EXPECT_EQ(heard->schedulerMs, start.timeMs);
    std::filesystem::remove_all(folder);
}

namespace {

// Takes the parsed value without a check, so the text must be a complete journal time with
// milliseconds.
std::int64_t At(const char* text) {
    return *ParseJournalTime(text);
}

// A line of row `row` ("/bin/backup", "Sicherung", no parameters) at `time`.
TLaunchEvent RowLine(TLaunchEventKind kind, int row, const char* time, const char* due,
                     TLaunchTrigger trigger = TLaunchTrigger::CommandLine) {
    TLaunchEvent event;
    event.kind = kind;
    event.trigger = trigger;
    event.timeMs = event.startMs = At(time);
    event.dueMs = At(due);
    event.row = row;
    event.description = "Sicherung";
    event.program = "/bin/backup";
    // A miss of a single run: first and last due time are the same and the count is 1. The reason
    // is filled in because UnmadeMisses looks at it too.
    if (kind == TLaunchEventKind::Missed) {
        event.lastDueMs = event.dueMs;
        event.missedCount = 1;
        event.reason = MissReasonText(TMissCause::FirstTick, false, std::nullopt);
    }
    return event;
}

}  // namespace

TEST(UnmadeMisses, OnlyARowsNewestMissNothingFollowedInTheJournalsLastMoments) {
    using K = TLaunchEventKind;
    const TLaunchEvent miss = RowLine(K::Missed, 1, "2027-01-04 08:00:00.100", "2027-01-04 07:00:00.000");
    // Differs from miss in its reason alone, so the case that uses it shows that the reason
    // decides: a run that was already past is not to be made up.
    TLaunchEvent pastMiss = miss;
    pastMiss.reason = MissReasonText(TMissCause::AlreadyPast, false, std::nullopt);
    const TLaunchEvent later = RowLine(K::Missed, 1, "2027-01-04 08:00:01.100", "2027-01-04 07:30:00.000");
    // Has the due time of the miss, 07:00, though it starts at 08:00:01: the due time tells which
    // run was made up.
    const TLaunchEvent madeUp =
        RowLine(K::Started, 1, "2027-01-04 08:00:01.000", "2027-01-04 07:00:00.000", TLaunchTrigger::CatchUp);
    const TLaunchEvent failed = RowLine(K::Failed, 1, "2027-01-04 08:00:01.000", "2027-01-04 07:00:00.000");
    const TLaunchEvent otherRow = RowLine(K::Ended, 2, "2027-01-04 08:00:01.500", "2027-01-04 07:00:00.000");
    // 4.9 seconds after the miss, where otherRow is only 1.4 seconds after it. The first means
    // that the scheduler went on working past the miss, the second still belongs to the same last
    // moments.
    const TLaunchEvent muchLater = RowLine(K::Ended, 2, "2027-01-04 08:00:05.000", "2027-01-04 07:00:00.000");
    struct TCase {
        const char* name;
        std::vector<TLaunchEvent> journal;
        std::optional<std::int64_t> unmadeDue;
    } cases[] = {
        {"the last line", {miss}, miss.lastDueMs},
        {"other rows' lines after it", {miss, otherRow}, miss.lastDueMs},
        {"made up", {miss, madeUp}, std::nullopt},
        {"failed to be made up", {miss, failed}, std::nullopt},
        {"a launch before it tells nothing", {madeUp, miss}, miss.lastDueMs},
        {"the scheduler ticked on", {miss, muchLater}, std::nullopt},
        {"a next run already past", {pastMiss}, std::nullopt},
        {"the newest miss of the row", {miss, later}, later.lastDueMs},
    };
    // The order of the lines counts, not their times: in the case with the launch before the miss,
    // madeUp carries the later time but stands first, and the miss is still reported.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<TLaunchEvent> unmade = UnmadeMisses(tarvimo::test::JournalLines(c.journal));
        ASSERT_EQ(unmade.size(), c.unmadeDue ? 1u : 0u);
        if (c.unmadeDue) {
            EXPECT_EQ(unmade[0].lastDueMs, *c.unmadeDue);
        }
    }
}

// A scheduler killed between a miss and making it up: the next one makes it up at its
// second tick, once; a run made up already, by whoever, is not made up again.
TEST(UnmadeMisses, TheNextSchedulerMakesItUpOnce) {
    char folder[] = "/tmp/tarvimo-unmade-XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    const std::string path = std::string(folder) + "/Tarvimo.cfg.journal";
    using K = TLaunchEventKind;
    const TLaunchEvent miss = RowLine(K::Missed, 1, "2027-01-04 08:00:00.100", "2027-01-04 07:00:00.000");
    // Stands before the miss in the file, so UnmadeMisses still reports the miss. It is the
    // started runs given to the tick that must keep this run from being made twice.
    const TLaunchEvent madeUpElsewhere =
        RowLine(K::Started, 1, "2027-01-04 07:59:59.000", "2027-01-04 07:00:00.000", TLaunchTrigger::CatchUp);
    for (const bool startedAlready : {false, true}) {
        SCOPED_TRACE(startedAlready);
        {
            // Truncates, so the second pass does not see the first pass's lines; the block closes
            // the file before it is read below.
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            if (startedAlready) out << FormatJournalLine(madeUpElsewhere);
            out << FormatJournalLine(miss);
        }
        // The next run is tomorrow at 07:00 while the clock stands at 08:10 today, so the row has
        // nothing due of its own and any launch must be a catch-up.
        TScheduleTable table = test::ScheduleWithRows(
            {{"", "Sicherung", "/bin/backup", "05.01.2027 07:00",
              "1 Tag Montag Dienstag Mittwoch Donnerstag Freitag Samstag Sonntag", ""}});
        table.SetColCount(7);
        table.SetCell(6, 0, kCaptionOptions);
        table.SetCell(6, 1, "Nachholen");
        TManualClock clock(FromMilliseconds(At("2027-01-04 08:10:00.000")));
        test::TRecordingLauncher launcher;
        test::TNullStatus status;
        TSchedulerTick tick(table, clock, launcher, status);
        tick.HoldOffTicks = 0;
        TJournalStartedRuns started(path);
        TCatchUps catchUps(clock);
        tick.SetStartedRuns(&started);
        tick.SetCatchUps(&catchUps);
        // Noted before the first tick, as a scheduler would at its start. The table goes along
        // because a journal line has to be matched to a row of today's table.
        NoteUnmadeMisses(catchUps, table, UnmadeMisses(ReadJournalLines(path)));
        tick.Tick();
        EXPECT_TRUE(launcher.launches.empty()) << "the first tick may note a later miss";
        // Three more ticks where one would do, so a run made up twice would show in the count.
        for (int i = 0; i < 3; ++i) tick.Tick();
        if (startedAlready) {
            EXPECT_TRUE(launcher.launches.empty());
            continue;
        }
        ASSERT_EQ(launcher.launches.size(), 1u);
        EXPECT_EQ(launcher.launches[0].trigger, TLaunchTrigger::CatchUp);
        // The launch carries the due time of the missed run, 07:00, and not the 08:10 at which it
        // is made. That is what lets a later reader see that this run is done.
        EXPECT_EQ(launcher.launches[0].dueMs, miss.lastDueMs);
        // Making up a run leaves the row's planned next run as it was.
        EXPECT_EQ(table.GetCell(scNextRun, 1), "05.01.2027 07:00");
    }
    std::filesystem::remove_all(folder);
}
