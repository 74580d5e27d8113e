#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/Clock.h"
#include "core/Cycle.h"
#include "core/Launcher.h"
#include "core/RunOptions.h"
#include "core/ScheduleTable.h"
#include "core/SchedulerTick.h"
#include "core/StartedRuns.h"
#include "tests/support/TickFakes.h"

using namespace tarvimo;

namespace {

// Names every day, so the weekday does not stop a launch in tests that are about something else.
constexpr const char* kAllDays = "Montag Dienstag Mittwoch Donnerstag Freitag Samstag Sonntag";

// Counts from day 0 of EncodeDate, 30.12.1899, in integers, so that window edges can be set to the
// exact millisecond. The date must be a real one, because the result is dereferenced directly.
std::int64_t Ms(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0) {
    const std::int64_t days = static_cast<std::int64_t>(*EncodeDate(year, month, day));
    return days * kMillisecondsPerDay + ((hour * 60 + minute) * 60 + second) * std::int64_t{1000} + ms;
}
// Built from whole milliseconds instead of adding up fractions of a day, so that no rounding of
// its own creeps in.
double At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0) {
    return FromMilliseconds(Ms(year, month, day, hour, minute, second, ms));
}

using Launch = test::TRecordedLaunch;

// Members are built in the order they are declared, so the table, clock, launcher and sink exist
// before the tick that works on them. Keep the tick last.
class TickTest : public ::testing::Test {
protected:
    TickTest() {
        table.WriteCaptions();
        // Switches the start-up hold-off off, so the first Tick call already works through the
        // rows.
        tick.HoldOffTicks = 0;
    }
    // Appends a row and returns its index.
    int AddRow(std::string_view nextRun, std::string_view cycle, std::string_view program = "/bin/true",
               std::string_view parameters = "", std::string_view marker = "") {
        // The old row count is the index of the new last row. The table has to grow before the
        // cells are set, because SetCell ignores writes outside it.
        const int row = table.RowCount();
        table.SetRowCount(row + 1);
        table.SetCell(scMarker, row, marker);
        table.SetCell(scDescription, row, "Aufgabe");
        table.SetCell(scProgram, row, program);
        table.SetCell(scNextRun, row, nextRun);
        table.SetCell(scCycle, row, cycle);
        table.SetCell(scParameters, row, parameters);
        return row;
    }
    std::string NextRun(int row) const { return std::string(table.GetCell(scNextRun, row)); }

    // Starts with the header row alone, so the first AddRow returns 1.
    TScheduleTable table{kScheduleColumnCount, 1};
    TManualClock clock;
    test::TRecordingLauncher launcher{&table};
    test::TRecordingStatus sink;
    TSchedulerTick tick{table, clock, launcher, sink};
};

}  // namespace

TEST_F(TickTest, FirstThreeTicksAreHeldOffCompletely) {
    tick.HoldOffTicks = 3;
    clock.Set(At(2004, 12, 14, 13, 5, 0, 400));
    const int row = AddRow("14.12.2004 13:05", "2 Stunden Dienstag");
    for (int i = 0; i < 3; ++i) {
        // A held-off tick returns false and touches neither panels nor rows; it counts
        // HoldOffTicks down by one.
        EXPECT_FALSE(tick.Tick());
        EXPECT_EQ(sink.writes, 0);
        EXPECT_EQ(NextRun(row), "14.12.2004 13:05");
        EXPECT_TRUE(launcher.launches.empty());
    }
    EXPECT_EQ(tick.HoldOffTicks, 0);
    EXPECT_TRUE(tick.Tick());
    // The clock panel separates the time with dots, unlike the colon in the next run cells.
    EXPECT_EQ(sink.panels[0], "14.12.2004 13.05.00");
    EXPECT_EQ(sink.panels[1], "");
    ASSERT_EQ(launcher.launches.size(), 1u);
    EXPECT_EQ(NextRun(row), "14.12.2004 15:05");
}

TEST_F(TickTest, HeaderOnlyTableShowsClockAndEmptiesMessage) {
    clock.Set(At(2004, 12, 15));  // midnight: the date alone
    // True means that the tick ran, not that something started.
    EXPECT_TRUE(tick.Tick());
    EXPECT_EQ(sink.panels[0], "15.12.2004");
    EXPECT_EQ(sink.panels[1], "");
}

TEST_F(TickTest, DueRowIsLaunchedWithStarMarkerAndRolledOneCycle) {
    // 13.12.2004 was a Monday.
    clock.Set(At(2004, 12, 13, 8, 0, 0, 500));
    // Due half a second ago, on a day the cycle names. The x is neither of the marker texts, * and
    // #, that hold a row back.
    const int row = AddRow("13.12.2004 08:00", "2 Stunden Montag", " /usr/bin/prog ", "  -v --id=1 \t", "x");
    tick.Tick();
    ASSERT_EQ(launcher.launches.size(), 1u);
    EXPECT_EQ(launcher.launches[0].program, " /usr/bin/prog ") << "the program goes untrimmed";
    EXPECT_EQ(launcher.launches[0].parameters, "-v --id=1") << "the parameters go trimmed";
    EXPECT_EQ(launcher.launches[0].markerDuringLaunch, "*");
    EXPECT_EQ(table.GetCell(scMarker, row), "") << "any other marker text counts as active and is emptied";
    EXPECT_EQ(NextRun(row), "13.12.2004 10:00");
    // Rolling a row on is not an edit, so the flag stays down.
    EXPECT_FALSE(table.Modified());

    tick.Tick();
    EXPECT_EQ(launcher.launches.size(), 1u) << "at most once: the value already lies after now";
}

TEST_F(TickTest, DueOnADayNotNamedRollsForwardWithoutLaunch) {
    clock.Set(At(2004, 12, 14, 8, 0, 0, 500));  // Tuesday
    const int row = AddRow("14.12.2004 08:00", "2 Stunden Montag");
    tick.Tick();
    EXPECT_TRUE(launcher.launches.empty());
    // The step is the two-hour cycle, not a jump to the next Monday; the row keeps moving until a
    // due time falls on a named day.
    EXPECT_EQ(NextRun(row), "14.12.2004 10:00");
}

TEST_F(TickTest, LaunchWindowIsOneMinuteStrictAndInclusiveAtNow) {
    struct Case {
        int agoMs;  // how long before the value now is; negative: the value lies ahead
        bool launched;
        const char* after;
    };
    // A row starts while now minus its next run is from 0 to 59999 ms. From 0 upwards the row
    // moves on by five minutes whether launched or not; one millisecond early leaves it alone.
    for (const Case& c : {Case{0, true, "14.12.2004 13:10"},
                          {59'999, true, "14.12.2004 13:10"},
                          {60'000, false, "14.12.2004 13:10"},  // exactly one minute: not due
                          {60'001, false, "14.12.2004 13:10"},
                          {-1, false, "14.12.2004 13:05"}}) {
        // Fresh objects for each case, so no launch or rolled time carries over to the next.
        TScheduleTable t;
        t.WriteCaptions();
        t.SetCell(scProgram, 1, "/bin/true");
        t.SetCell(scNextRun, 1, "14.12.2004 13:05");
        t.SetCell(scCycle, 1, "5 Minuten Dienstag");
        TManualClock c1(FromMilliseconds(Ms(2004, 12, 14, 13, 5) + c.agoMs));
        test::TRecordingLauncher l(&t);
        test::TRecordingStatus s;
        TSchedulerTick k(t, c1, l, s);
        k.HoldOffTicks = 0;
        k.Tick();
        EXPECT_EQ(l.launches.size(), c.launched ? 1u : 0u) << c.agoMs;
        EXPECT_EQ(t.GetCell(scNextRun, 1), c.after) << c.agoMs;
    }
}

TEST_F(TickTest, WeekdayIsTheClocksNotTheValues) {
    // Due Monday 23:59:30, first seen Tuesday 00:00:10.
    clock.Set(At(2004, 12, 14, 0, 0, 10));
    // Both rows are 40 seconds late, inside the window, and their cycles differ in the day alone,
    // so the weekday decides.
    const int monday = AddRow("13.12.2004 23:59:30", "1 Minute Montag", "/bin/monday");
    const int tuesday = AddRow("13.12.2004 23:59:30", "1 Minute Dienstag", "/bin/tuesday");
    tick.Tick();
    ASSERT_EQ(launcher.launches.size(), 1u);
    EXPECT_EQ(launcher.launches[0].program, "/bin/tuesday");
    // Both roll to 00:00:30, written without its seconds.
    EXPECT_EQ(NextRun(monday), "14.12.2004 00:00");
    EXPECT_EQ(NextRun(tuesday), "14.12.2004 00:00");
}

TEST_F(TickTest, StaleRowsRollForwardSilentlyByWholeCycles) {
    clock.Set(At(2004, 12, 14, 13, 5));
    // Two days on is 12:35 today, already past at 13:05, so it takes three.
    const int daily = AddRow("12.12.2004 12:35", std::string("1 Tag ") + kAllDays);
    // 11:00 plus two cycles is 12:30, plus three is 13:15, the first time after now.
    const int minutes = AddRow("14.12.2004 11:00", "45 Minuten");
    const int old = AddRow("13:05", "1 Minute Dienstag");  // a time alone: 30.12.1899
    tick.Tick();
    EXPECT_TRUE(launcher.launches.empty());
    EXPECT_EQ(NextRun(daily), "15.12.2004 12:35");
    EXPECT_EQ(NextRun(minutes), "14.12.2004 13:15");
    // More than a century of one-minute steps ends at 13:06, not 13:05, because a value equal to
    // now still moves on.
    EXPECT_EQ(NextRun(old), "14.12.2004 13:06");
    EXPECT_EQ(sink.panels[1], "");

    // 45 Minuten names no day: never launched, yet it keeps moving.
    clock.Set(At(2004, 12, 14, 13, 15, 0, 1));
    tick.Tick();
    EXPECT_TRUE(launcher.launches.empty());
    // 13:15 was reached one millisecond ago, so the row goes on by its 45 minutes.
    EXPECT_EQ(NextRun(minutes), "14.12.2004 14:00");

    // A clock set back an hour leaves future times where they are.
    clock.Set(At(2004, 12, 14, 12, 15));
    tick.Tick();
    EXPECT_EQ(NextRun(minutes), "14.12.2004 14:00");
    EXPECT_EQ(NextRun(daily), "15.12.2004 12:35");
}

TEST_F(TickTest, FutureRowsAreRewrittenInCanonicalForm) {
    clock.Set(At(2004, 12, 14, 13, 5));
    const int seconds = AddRow("1.2.2005 9:00:30", "1 Tag Montag");
    const int midnight = AddRow("15.12.2004 00:00", "1 Tag Montag");
    const int blanks = AddRow("  15.12.2004  8:05 ", "1 Tag Montag");
    // Hooked up after the rows are filled, so it counts only what is written from here on.
    int changes = 0;
    table.SetCellObserver([&](int, int) { ++changes; });
    tick.Tick();
    // The seconds are dropped, midnight becomes the date alone, and stray blanks and a missing
    // zero are put right: one write for each row.
    EXPECT_EQ(NextRun(seconds), "01.02.2005 09:00");
    EXPECT_EQ(NextRun(midnight), "15.12.2004");
    EXPECT_EQ(NextRun(blanks), "15.12.2004 08:05");
    EXPECT_EQ(changes, 3);
    // The cells now hold the very text the tick would write, and SetCell does not report an equal
    // text.
    tick.Tick();
    EXPECT_EQ(changes, 3) << "a canonical row costs no change notification";
    EXPECT_FALSE(table.Modified());
}

TEST_F(TickTest, MessagesNameTheLastProblemRow) {
    clock.Set(At(2004, 12, 14, 13, 5));
    AddRow("15.12.2004 10:00", "1 Tag Montag");
    AddRow("32.01.2005 10:00", "1 Tag Montag");
    AddRow("15.12.2004 10:00", "1 Tag Montag");
    AddRow("15.12.2004 10:00", "1 Tag Montag");
    AddRow("15.12.2004 10:00", " \t ");
    tick.Tick();
    // Row 2 has a bad date as well, but rows are taken from the top and a later message replaces
    // an earlier one.
    EXPECT_EQ(sink.panels[1], "Keine Zykluseingabe in Zeile 5");

    table.SetCell(scCycle, 5, "1 Tag Montag");
    tick.Tick();
    // The cell's text goes in front with no separator. The byte \xFC is ü in Latin-1, so these
    // texts are not UTF-8.
    EXPECT_EQ(sink.panels[1], "32.01.2005 10:00Ung\xFCltiges Datum in Zeile 2");

    table.SetCell(scNextRun, 2, " 31.02.2005 ");
    table.SetCell(scCycle, 3, "zwei Stunden Montag");
    tick.Tick();
    // Row 2 is still unreadable; the message for row 3 wins because it comes later.
    EXPECT_EQ(sink.panels[1], "Ung\xFCltige Zykluseingabe in Zeile 3");
    EXPECT_EQ(NextRun(2), " 31.02.2005 ") << "a row that cannot be read is left as it is";
    EXPECT_EQ(table.GetCell(scCycle, 3), "zwei Stunden Montag");

    for (int row = 1; row <= 5; ++row) table.SetCell(scCycle, row, "1 Tag Montag");
    table.SetCell(scNextRun, 2, "15.12.2004 10:00");
    tick.Tick();
    EXPECT_EQ(sink.panels[1], "") << "messages do not outlive the tick that wrote them";

    table.SetCell(scCycle, 4, "1 Tag Montag");
    table.SetCell(scNextRun, 4, "31.02.2005 10:00");
    table.SetCell(scNextRun, 2, "30.12.1899");  // value 0: no next run, no message
    // A date before day 0 gives a negative value, which is passed over like 0, neither rolled
    // forward nor reported.
    table.SetCell(scNextRun, 3, "01.01.1800");
    tick.Tick();
    EXPECT_EQ(sink.panels[1], "31.02.2005 10:00Ung\xFCltiges Datum in Zeile 4");
    EXPECT_EQ(NextRun(2), "30.12.1899");
    EXPECT_EQ(NextRun(3), "01.01.1800");
}

TEST_F(TickTest, SilentlySkippedRows) {
    clock.Set(At(2004, 12, 14, 13, 5));
    // The time is due and the day allowed, but the # holds the row back, and its cycle of zero
    // brings no message either.
    const int off = AddRow("14.12.2004 13:05", "0 Minuten Dienstag", "/bin/true", "", "#");
    // An empty cycle would bring a message and a date in 2000 would be rolled forward; the *
    // prevents both.
    const int running = AddRow("1.1.2000", "", "/bin/true", "", "*");
    // A blank program leaves even a due row unmoved, so its next run is still there once a program
    // is entered.
    const int noProgram = AddRow("14.12.2004 13:05", "1 Minute Dienstag", "  ");
    // The cycle cannot be read, yet no message follows, because a row without a next run is passed
    // over first.
    const int noNextRun = AddRow(" ", "bad");
    tick.Tick();
    EXPECT_TRUE(launcher.launches.empty());
    EXPECT_EQ(sink.panels[1], "");
    EXPECT_EQ(NextRun(off), "14.12.2004 13:05");
    EXPECT_EQ(NextRun(running), "1.1.2000");
    EXPECT_EQ(NextRun(noProgram), "14.12.2004 13:05");
    EXPECT_EQ(NextRun(noNextRun), " ");
    // Only the exact marker texts count.
    table.SetCell(scMarker, off, " #");
    // The row counts as active now, so it also needs a cycle that can be read.
    table.SetCell(scCycle, off, "1 Minute Dienstag");
    tick.Tick();
    EXPECT_EQ(launcher.launches.size(), 1u);
}

TEST_F(TickTest, FailedLaunchReportsAndStillMovesOn) {
    clock.Set(At(2004, 12, 14, 13, 5, 0, 400));
    // Two quiet rows ahead put the failing one in row 3, so the message must carry its real index.
    AddRow("15.12.2004 10:00", "1 Tag Montag");
    AddRow("15.12.2004 10:00", "1 Tag Montag");
    const int row = AddRow("14.12.2004 13:05", std::string("1 Stunde ") + kAllDays, "/no/such/program");
    launcher.result = false;
    tick.Tick();
    ASSERT_EQ(launcher.launches.size(), 1u);
    EXPECT_EQ(sink.panels[1], "Konnte Programm in Zeile 3 nicht starten");
    // A failure uses up this run: the row moves one cycle on as if it had started, so the next
    // tick does not try it again.
    EXPECT_EQ(NextRun(row), "14.12.2004 14:05");
    EXPECT_EQ(table.GetCell(scMarker, row), "");

    // A launcher that throws counts as a failed launch; nothing leaves the tick.
    clock.Set(At(2004, 12, 14, 14, 5, 0, 10));
    launcher.during = [] { throw std::runtime_error("boom"); };
    EXPECT_NO_THROW(tick.Tick());
    // The text must come from this tick, since a message does not last into the next one.
    EXPECT_EQ(sink.panels[1], "Konnte Programm in Zeile 3 nicht starten");
    EXPECT_EQ(table.GetCell(scMarker, row), "");
}

// Beside the panel texts the tick says what it did with each row, in the order it did it,
// with the launch's own row and the panel's text where it wrote one.
TEST_F(TickTest, ReportsEachLaunchAndProblemRowAsAnOutcome) {
    clock.Set(At(2004, 12, 14, 13, 5, 0, 400));
    const std::string hourly = std::string("1 Stunde ") + kAllDays;
    AddRow("32.01.2005 10:00", hourly);
    AddRow("14.12.2004 13:05", hourly, "/bin/ok", " -v ");
    AddRow("15.12.2004 10:00", "1 Tag Montag");  // in the future: nothing to say
    AddRow("14.12.2004 13:05", hourly, "/bin/fails");
    AddRow("15.12.2004 10:00", " ");
    AddRow("15.12.2004 10:00", "1 Stunde");  // never runs, but the tick has no word for it
    // The answer depends on the program, so one tick has both a good and a failed launch.
    launcher.answer = [](std::string_view program) { return program != "/bin/fails"; };
    tick.Tick();

    using O = TTickOutcome;
    // Six rows give four outcomes; the future row and the one that names no day stay out.
    ASSERT_EQ(sink.outcomes.size(), 4u);
    // A failed start still has the plan rpRuns: the plan says what the row called for, the kind
    // says what came of it.
    const struct {
        O::TKind kind;
        int row;
        TRowPlan plan;
        const char* message;
    } expected[] = {
        {O::RowProblem, 1, rpInvalidDate, "32.01.2005 10:00Ung\xFCltiges Datum in Zeile 1"},
        {O::Launched, 2, rpRuns, ""},
        {O::LaunchFailed, 4, rpRuns, "Konnte Programm in Zeile 4 nicht starten"},
        {O::RowProblem, 5, rpNoCycle, "Keine Zykluseingabe in Zeile 5"},
    };
    for (std::size_t i = 0; i < sink.outcomes.size(); ++i) {
        EXPECT_EQ(sink.outcomes[i].kind, expected[i].kind) << i;
        EXPECT_EQ(sink.outcomes[i].row, expected[i].row) << i;
        EXPECT_EQ(sink.outcomes[i].plan, expected[i].plan) << i;
        EXPECT_EQ(sink.outcomes[i].message, expected[i].message) << i;
    }
    ASSERT_EQ(launcher.launches.size(), 2u);
    EXPECT_EQ(launcher.launches[0].row, 2);
    EXPECT_EQ(launcher.launches[0].parameters, "-v");
    // The panel holds just the last of the three messages, while the outcomes keep them all.
    EXPECT_EQ(sink.panels[1], "Keine Zykluseingabe in Zeile 5");
}

TEST_F(TickTest, ClockIsReadAgainAfterALongLaunch) {
    clock.Set(At(2004, 12, 14, 13, 5, 0, 100));
    const int row = AddRow("14.12.2004 13:05", std::string("1 Minute ") + kAllDays);
    launcher.during = [&] { clock.AdvanceMilliseconds(3 * 60'000); };  // the launch takes three minutes
    tick.Tick();
    EXPECT_EQ(launcher.launches.size(), 1u);
    // The launch ends at 13:08:00.1, so the first minute after it is 13:09. Rolled by the time the
    // tick began, it would be 13:06 and already past.
    EXPECT_EQ(NextRun(row), "14.12.2004 13:09");
}

// Rows due when the tick began still start when the launches before them take longer
// than the one-minute window; a row already stale at the start stays missed.
TEST_F(TickTest, SlowLaunchesDoNotDropRowsDueAtTheTicksStart) {
    clock.Set(At(2004, 12, 14, 23, 59, 55));  // a Tuesday
    const std::string hourly = std::string("1 Stunde ") + kAllDays;
    // 65 seconds old at the start, so just outside the window.
    const int stale = AddRow("14.12.2004 23:58:50", hourly, "/bin/stale");
    std::vector<int> due;
    for (const char* program : {"/bin/a", "/bin/b", "/bin/c", "/bin/d"})
        due.push_back(AddRow("14.12.2004 23:59:30", hourly, program));
    // Allowed on Tuesday only; the launches before it carry the clock into Wednesday.
    const int lastMinute = AddRow("14.12.2004 23:59:50", "1 Stunde Dienstag", "/bin/tuesday");
    // Four launches carry the clock to 00:02:35 on Wednesday before the last row's turn, when that
    // row is 165 s old. It must be judged by the time the tick began, for the window as well as
    // for the weekday.
    launcher.during = [&] { clock.AdvanceMilliseconds(40'000); };  // each launch takes 40 s
    tick.Tick();

    std::vector<std::string> started;
    for (const Launch& launch : launcher.launches) started.push_back(launch.program);
    EXPECT_EQ(started, (std::vector<std::string>{"/bin/a", "/bin/b", "/bin/c", "/bin/d", "/bin/tuesday"}));
    for (int row : due) {
        EXPECT_EQ(table.GetCell(scMarker, row), "");
        // 23:59:30 plus an hour is 00:59:30, written without its seconds.
        EXPECT_EQ(NextRun(row), "15.12.2004 00:59");  // one cycle on
    }
    EXPECT_EQ(NextRun(lastMinute), "15.12.2004 00:59");
    EXPECT_EQ(NextRun(stale), "15.12.2004 00:58");

    launcher.during = nullptr;
    // The clock stands at 00:03:15, and the next runs lie ahead of it.
    tick.Tick();
    EXPECT_EQ(launcher.launches.size(), 5u) << "nothing starts twice";
}

TEST_F(TickTest, MovedColumnsAreFoundByCaption) {
    clock.Set(At(2004, 12, 14, 13, 5, 0, 100));
    const int row = AddRow("14.12.2004 13:05", std::string("1 Stunde ") + kAllDays, "/bin/prog", "-x");
    table.MoveColumn(scCycle, scProgram);  // "Zyklus" dragged to position 2
    table.MoveColumn(5, 1);                // "Parameter" dragged to position 1
    // The order is now marker, parameters, description, cycle, program, next run.
    tick.Tick();
    ASSERT_EQ(launcher.launches.size(), 1u);
    EXPECT_EQ(launcher.launches[0].program, "/bin/prog");
    EXPECT_EQ(launcher.launches[0].parameters, "-x");
    // Looked up by caption, because NextRun reads a fixed column and that one holds the cycle now.
    EXPECT_EQ(table.GetCell(table.FindColumnByCaption(kCaptionNextRun), row), "14.12.2004 14:05");
    EXPECT_EQ(table.GetCell(table.FindColumnByCaption(kCaptionCycle), row),
              std::string("1 Stunde ") + kAllDays);
}

TEST_F(TickTest, WithoutTheFiveCaptionsColumnsAreTakenByPosition) {
    clock.Set(At(2004, 12, 14, 13, 5, 0, 100));
    AddRow("14.12.2004 13:05", std::string("1 Stunde ") + kAllDays, "/bin/prog", "-x");
    table.SetCell(scDescription, 0, "Notiz");  // an unknown caption
    // No column was moved, so the fixed positions are right and the row runs as usual.
    tick.Tick();
    ASSERT_EQ(launcher.launches.size(), 1u);
    EXPECT_EQ(launcher.launches[0].program, "/bin/prog");
    EXPECT_EQ(NextRun(1), "14.12.2004 14:05");
}

namespace {

// Answers "started already" for the rows and due times it was given; counts each question.
class TStartedBefore final : public TStartedRuns {
public:
    std::optional<TStartedRun> StartedBefore(const TScheduleTable&, const TColumnMap&, int row,
                                             std::int64_t dueMs) override {
        asked.push_back(row);
        for (const auto& [startedRow, startedDue] : started) {
            if (startedRow == row && startedDue == dueMs)
                return TStartedRun{startMs, TLaunchTrigger::CommandLine};
        }
        return std::nullopt;
    }
    std::optional<TStartedRun> StillRunning(const TScheduleTable&, const TColumnMap&, int row) override {
        askedRunning.push_back(row);
        if (std::find(running.begin(), running.end(), row) == running.end()) return std::nullopt;
        return TStartedRun{startMs, TLaunchTrigger::Tick};
    }
    std::vector<std::pair<int, std::int64_t>> started;
    std::vector<int> running;
    std::int64_t startMs = 0;
    std::vector<int> asked;
    std::vector<int> askedRunning;
};

}  // namespace

TEST_F(TickTest, ARunStartedAlreadyIsSkippedRolledForwardAndReported) {
    TStartedBefore startedRuns;
    tick.SetStartedRuns(&startedRuns);
    clock.Set(At(2027, 1, 4, 8, 2, 8));
    const int started = AddRow("04.01.2027 08:02", "10 Minuten " + std::string(kAllDays), "/bin/started");
    const int due = AddRow("04.01.2027 08:02", "10 Minuten " + std::string(kAllDays), "/bin/due");
    AddRow("04.01.2027 09:00", "10 Minuten " + std::string(kAllDays));
    // Started for this run, and for an earlier one of the other row (that tells nothing now).
    startedRuns.started = {{started, Ms(2027, 1, 4, 8, 2)}, {due, Ms(2027, 1, 4, 7, 52)}};
    startedRuns.startMs = Ms(2027, 1, 4, 8, 2, 0, 250);

    tick.Tick();
    ASSERT_EQ(launcher.launches.size(), 1u);
    EXPECT_EQ(launcher.launches[0].program, "/bin/due");
    ASSERT_EQ(launcher.skips.size(), 1u);
    EXPECT_EQ(launcher.skips[0].row, started);
    EXPECT_EQ(launcher.skips[0].dueMs, Ms(2027, 1, 4, 8, 2));
    EXPECT_EQ(launcher.skips[0].reason, "bereits gestartet um 2027-01-04 08:02:00.250 (tarvimo-cli run)");
    EXPECT_EQ(NextRun(started), "04.01.2027 08:12");
    EXPECT_EQ(NextRun(due), "04.01.2027 08:12");
    EXPECT_EQ(table.GetCell(scMarker, started), "");
    // Only due rows are asked about.
    EXPECT_EQ(startedRuns.asked, (std::vector<int>{started, due}));
    ASSERT_EQ(sink.outcomes.size(), 2u);
    EXPECT_EQ(sink.outcomes[0].kind, TTickOutcome::Skipped);
    EXPECT_EQ(sink.outcomes[0].row, started);
    EXPECT_EQ(sink.outcomes[0].message, launcher.skips[0].reason);
    EXPECT_EQ(sink.outcomes[1].kind, TTickOutcome::Launched);
    // A skip is no problem of the row's: the status bar's message stays empty.
    EXPECT_EQ(sink.panels[1], "");
}

// "Einzeln": a due row whose run still runs is skipped and rolled forward as for a launch;
// only such rows are asked, and only when due. "Höchstens" goes with the launch.
TEST_F(TickTest, ARowRunOnlyOnceAtATimeIsSkippedWhileItsRunRuns) {
    TStartedBefore startedRuns;
    tick.SetStartedRuns(&startedRuns);
    clock.Set(At(2027, 1, 4, 8, 2, 8));
    const std::string cycle = "1 Minute " + std::string(kAllDays);
    const int running = AddRow("04.01.2027 08:02", cycle, "/bin/running");
    const int limited = AddRow("04.01.2027 08:02", cycle, "/bin/limited");
    const int plain = AddRow("04.01.2027 08:02", cycle, "/bin/plain");
    const int later = AddRow("04.01.2027 09:00", cycle, "/bin/later");
    const int options = EnsureOptionsColumn(table);
    table.SetCell(options, running, "Einzeln");
    table.SetCell(options, limited,
                  "einzeln, H\xF6"
                  "chstens 30 Minuten");
    table.SetCell(options, later, "Einzeln");
    // The plain row counts as running too: without the option that does not matter.
    startedRuns.running = {running, plain};
    startedRuns.startMs = Ms(2027, 1, 4, 8, 1, 0, 125);

    tick.Tick();
    ASSERT_EQ(launcher.skips.size(), 1u);
    EXPECT_EQ(launcher.skips[0].row, running);
    EXPECT_EQ(launcher.skips[0].dueMs, Ms(2027, 1, 4, 8, 2));
    EXPECT_EQ(launcher.skips[0].reason, "l\xC3\xA4uft noch (gestartet um 2027-01-04 08:01:00.125)");
    ASSERT_EQ(launcher.launches.size(), 2u);
    EXPECT_EQ(launcher.launches[0].program, "/bin/limited");
    EXPECT_EQ(launcher.launches[0].timeLimitMs, 30 * 60'000);
    EXPECT_EQ(launcher.launches[1].program, "/bin/plain");
    EXPECT_EQ(launcher.launches[1].timeLimitMs, 0);
    EXPECT_EQ(startedRuns.askedRunning, (std::vector<int>{running, limited}));
    for (const int row : {running, limited, plain}) EXPECT_EQ(NextRun(row), "04.01.2027 08:03");
    EXPECT_EQ(NextRun(later), "04.01.2027 09:00");
    ASSERT_EQ(sink.outcomes.size(), 3u);
    EXPECT_EQ(sink.outcomes[0].kind, TTickOutcome::Skipped);
    EXPECT_EQ(sink.outcomes[0].message, launcher.skips[0].reason);
    EXPECT_EQ(sink.panels[1], "");

    // A run started already is told as such, whether or not it still runs.
    clock.Set(At(2027, 1, 4, 8, 3, 1));
    startedRuns.started = {{running, Ms(2027, 1, 4, 8, 3)}};
    startedRuns.askedRunning.clear();
    tick.Tick();
    EXPECT_EQ(launcher.skips.back().reason.rfind("bereits gestartet", 0), 0u) << launcher.skips.back().reason;
    EXPECT_EQ(startedRuns.askedRunning, (std::vector<int>{limited}));
}

TEST(AddMinutes, RoundsToTheMillisecond) {
    // 38335.5 is noon on 14.12.2004, and 12:01 is 43,260,000 ms into that day.
    EXPECT_EQ(AddMinutes(38335.5, 1), FromMilliseconds(38335LL * kMillisecondsPerDay + 43'260'000));
    EXPECT_EQ(AddMinutes(38335.5, -1440), 38334.5);
    // Adding zero minutes still rounds, which drops the 0.3 ms.
    EXPECT_EQ(AddMinutes(38335.5 + 0.3 / kMillisecondsPerDay, 0), 38335.5);
    // The largest 32-bit minute count is about 1.3e14 ms, so the product needs 64 bits.
    EXPECT_EQ(AddMinutes(1.0, 2147483647), FromMilliseconds(kMillisecondsPerDay + 2147483647LL * 60'000));
    // On whole milliseconds, so it equals the parsed text exactly.
    const double v = *ParseDateTimeText("14.12.2004 13:05");
    EXPECT_EQ(AddMinutes(v, 1), *ParseDateTimeText("14.12.2004 13:06"));
}

// The one-step roll-forward against the reference loop: one cycle at a time through
// AddMinutes while now is not earlier than the value.
TEST(RollForward, EqualsTheCycleByCycleLoop) {
    std::mt19937_64 rng(20041214);
    const std::int64_t now0 = Ms(2004, 12, 14, 13, 5, 9, 450);
    const std::int32_t cycles[] = {1,    2,     5,     45,        60,      90,        120,
                                   1440, 10080, 43200, 7 * 43200, 1234567, 2147483647};
    std::uniform_int_distribution<std::size_t> pickCycle(0, std::size(cycles) - 1);
    std::uniform_int_distribution<std::int32_t> smallCycle(1, 100'000);
    // Drawn on a log scale, so a lag of a few cycles comes up about as often as one of hundreds of
    // thousands.
    std::uniform_real_distribution<double> logCycles(0.0, std::log(1e6));
    std::uniform_int_distribution<int> coin(0, 3);
    int checked = 0;
    long totalSteps = 0;
    for (int i = 0; i < 1500; ++i) {
        // About one draw in four takes a free length of up to 100000 minutes, the others one from
        // the list.
        const std::int32_t minutes = coin(rng) == 0 ? smallCycle(rng) : cycles[pickCycle(rng)];
        const std::int64_t step = std::int64_t{minutes} * 60'000;
        std::int64_t nowMs = now0 + static_cast<std::int64_t>(rng() % 1000);
        // Whole cycles behind (log-uniform up to a million) plus part of one; some cases
        // land exactly on now, some lie a little ahead.
        const std::int64_t maxCycles =
            300LL * 366 * kMillisecondsPerDay / step;  // back to about 1700 at most
        // The number of whole cycles is capped by maxCycles. For the longest cycle that cap is 0,
        // so just the part of one is left.
        std::int64_t behind =
            std::min(static_cast<std::int64_t>(std::exp(logCycles(rng))), maxCycles) * step +
            static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(step));
        switch (coin(rng)) {
            case 0:
                // Dividing and multiplying again drops the part, and now gives up its extra
                // milliseconds, so the value lies a whole number of cycles before now.
                behind = behind / step * step, nowMs = now0;
                break;
            case 1:
                // Ahead of now0 by less than 100 s. A value that is still later than nowMs must
                // come back unchanged.
                behind = -static_cast<std::int64_t>(rng() % 100'000);
                break;
            default:
                break;
        }
        const std::int64_t valueMs = now0 - behind;
        // Values at or before day 0 are left out; the part of a very long cycle can reach back
        // that far.
        if (valueMs <= 0) continue;
        const double value = FromMilliseconds(valueMs);
        const double now = FromMilliseconds(nowMs);

        double reference = value;
        long steps = 0;
        // The comparison includes equality, so a value on now takes one more step. The cap ends a
        // loop that runs too long with steps at 1000002, which the ASSERT below reports before a
        // half-rolled reference is compared.
        while (ToMilliseconds(now) >= ToMilliseconds(reference) && steps <= 1'000'001) {
            reference = AddMinutes(reference, minutes);
            ++steps;
        }
        ASSERT_LE(steps, 1'000'001) << "case too long for the reference loop";
        totalSteps += steps;
        // Exact equality of doubles is meant: both ways must arrive at the same millisecond.
        ASSERT_EQ(RollForward(value, minutes, now), reference)
            << "value " << valueMs << " minutes " << minutes << " now " << nowMs;
        ASSERT_EQ(RollForwardMilliseconds(valueMs, minutes, nowMs), ToMilliseconds(reference));
        ++checked;
    }
    // Guards against the skip above leaving too few cases to prove anything.
    EXPECT_GT(checked, 1000);
    EXPECT_GT(totalSteps, 10'000'000) << "the cases do reach far into the past";
    // A value already in the future stays as it is, whatever it is.
    const double future = 38335.5 + 0.25 / kMillisecondsPerDay;
    // The quarter millisecond must survive, though AddMinutes by zero would round it away.
    EXPECT_EQ(RollForward(future, 1, 38335.0), future);
}

TEST(RollForward, ValueOnNowMovesOneCycle) {
    const double now = *ParseDateTimeText("14.12.2004 13:05");
    // The result must be later than now, not equal to it: the launch window includes a value on
    // now, so the row would be due again.
    EXPECT_EQ(RollForward(now, 5, now), *ParseDateTimeText("14.12.2004 13:10"));
    // 1.5 is noon on 31.12.1899. Even from there, one-minute steps must end on the first minute
    // after now.
    EXPECT_EQ(RollForward(1.5, 1, now), *ParseDateTimeText("14.12.2004 13:06"));
}

// A row rolled past runs it did not launch reports them once, with what the tick saw.
TEST_F(TickTest, RunsRolledPastAtTheFirstTickAreReportedMissedOnce) {
    clock.Set(At(2027, 1, 4, 8, 12, 0, 400));
    const int row = AddRow("04.01.2027 08:00", "1 Minuten Montag");
    const int later = AddRow("04.01.2027 09:00", "1 Minuten Montag");
    const int notToday = AddRow("03.01.2027 08:00", "1 Minuten Sonntag");
    ASSERT_TRUE(tick.Tick());
    EXPECT_EQ(NextRun(row), "04.01.2027 08:13");
    EXPECT_EQ(NextRun(notToday), "04.01.2027 08:13");
    EXPECT_TRUE(launcher.launches.empty());
    const auto missed = sink.Missed();
    // The Sunday row's runs lay on its Sunday: missed, all 16 hours of them; the row not due
    // yet and the runs after midnight (a Monday the cycle does not name) are no miss.
    ASSERT_EQ(missed.size(), 2u);
    EXPECT_EQ(missed[0].row, row);
    EXPECT_EQ(missed[0].runMs, Ms(2027, 1, 4, 8, 0));
    EXPECT_EQ(missed[0].lastDueMs, Ms(2027, 1, 4, 8, 12));
    EXPECT_EQ(missed[0].missedCount, 13);
    EXPECT_EQ(missed[0].missCause, TMissCause::FirstTick);
    EXPECT_EQ(missed[1].row, notToday);
    EXPECT_EQ(missed[1].missedCount, 16 * 60);
    EXPECT_EQ(missed[1].lastDueMs, Ms(2027, 1, 3, 23, 59));
    (void)later;

    // Rolled already: the next ticks report nothing more.
    sink.outcomes.clear();
    clock.AdvanceMilliseconds(1000);
    tick.Tick();
    EXPECT_TRUE(sink.Missed().empty());
}

TEST_F(TickTest, MissedRunsTellAClockJumpHeldOffTicksAndAValueAlreadyPast) {
    clock.Set(At(2027, 1, 4, 8, 0, 10));
    const int row = AddRow("04.01.2027 08:01", "1 Minuten Montag");
    tick.Tick();
    sink.outcomes.clear();

    // Ticking every second launches every run and misses none.
    for (int second = 0; second < 150; ++second) {
        clock.AdvanceMilliseconds(1000);
        tick.Tick();
    }
    EXPECT_EQ(launcher.launches.size(), 2u);
    EXPECT_TRUE(sink.Missed().empty());
    EXPECT_EQ(NextRun(row), "04.01.2027 08:03");

    struct TCase {
        const char* name;
        int holdOff;
        std::int64_t jumpMs;
        TMissCause cause;
        std::int64_t count;
    } cases[] = {{"asleep", 0, 5 * kMillisecondsPerMinute, TMissCause::BetweenTicks, 5},
                 {"editing", 30, 3 * kMillisecondsPerMinute, TMissCause::HeldOff, 3}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        sink.outcomes.clear();
        const std::int64_t firstMissed = ToMilliseconds(*ParseDateTimeText(NextRun(row)));
        tick.HoldOffTicks = c.holdOff;
        for (int i = 0; i < c.holdOff; ++i) EXPECT_FALSE(tick.Tick());
        clock.AdvanceMilliseconds(c.jumpMs);
        tick.Tick();
        const auto missed = sink.Missed();
        ASSERT_EQ(missed.size(), 1u);
        EXPECT_EQ(missed[0].runMs, firstMissed);
        EXPECT_EQ(missed[0].missedCount, c.count);
        EXPECT_EQ(missed[0].missCause, c.cause);
    }

    // Typed in the past (or read so from the file) while the tick ran on.
    sink.outcomes.clear();
    table.SetCell(scNextRun, row, "04.01.2027 06:00");
    clock.AdvanceMilliseconds(1000);
    tick.Tick();
    const auto missed = sink.Missed();
    ASSERT_EQ(missed.size(), 1u);
    EXPECT_EQ(missed[0].missCause, TMissCause::AlreadyPast);
    EXPECT_EQ(missed[0].runMs, Ms(2027, 1, 4, 6, 0));
}

TEST_F(TickTest, ANextRunFrom1899IsCountedAtOnce) {
    clock.Set(At(2027, 1, 4, 8, 0, 30));
    const int row = AddRow("31.12.1899 00:00", std::string("1 Minuten ") + kAllDays);
    tick.Tick();
    EXPECT_EQ(NextRun(row), "04.01.2027 08:01");
    const auto missed = sink.Missed();
    ASSERT_EQ(missed.size(), 1u);
    EXPECT_EQ(missed[0].missedCount, (Ms(2027, 1, 4, 8, 1) - Ms(1899, 12, 31)) / kMillisecondsPerMinute);
    EXPECT_EQ(missed[0].runMs, Ms(1899, 12, 31));
}

// Clocks going forward skip an hour of wall-clock times: the run there is due, the rest
// never came, and nothing of it is a missed run.
TEST_F(TickTest, AnHourSkippedByDaylightSavingIsNoMissedRun) {
    clock.SetUtcOffsetSeconds(3600);
    clock.Set(At(2027, 3, 28, 1, 59, 59, 500));
    const int row = AddRow("28.03.2027 02:01", std::string("1 Minuten ") + kAllDays);
    // Rolled to 02:00 by the first tick: in the stretch as well.
    const int before = AddRow("28.03.2027 01:30", std::string("1 Minuten ") + kAllDays);
    tick.Tick();
    sink.outcomes.clear();
    launcher.launches.clear();
    clock.SetUtcOffsetSeconds(7200);
    clock.Set(At(2027, 3, 28, 3, 0, 0, 500));
    tick.Tick();
    ASSERT_EQ(launcher.launches.size(), 2u);
    EXPECT_EQ(NextRun(row), "28.03.2027 03:01");
    EXPECT_EQ(NextRun(before), "28.03.2027 03:01");
    EXPECT_TRUE(sink.Missed().empty());
}
