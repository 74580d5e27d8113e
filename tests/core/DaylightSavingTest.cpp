// The tick and the list of upcoming runs across daylight-saving changes, driven by a clock
// that keeps UTC and shows it through the real rules of the zone in TZ.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "core/Clock.h"
#include "core/Launcher.h"
#include "core/LocalZone.h"
#include "core/ScheduleTable.h"
#include "core/SchedulerTick.h"
#include "core/UpcomingRuns.h"
#include "tests/support/TickFakes.h"
#include "tests/support/ZoneClock.h"

using namespace tarvimo;
using tarvimo::test::TZone;
using tarvimo::test::TZoneClock;

namespace {

// The Unix epoch on the millisecond scale of the table's dates; subtracting it turns a date value
// into Unix time.
constexpr std::int64_t kEpoch = test::kUnixEpochValueMs;
constexpr std::int64_t kSecond = 1000;
constexpr std::int64_t kHour = 3600 * kSecond;

// A launch as the wall clock showed it, with the offset: "29.03.2026 03.00.00 +0200".
std::string WallClockText(const TClockReading& at) {
    // The hours carry the sign and the minutes are taken without it: 37800 seconds give " +1030"
    // and -18000 give " -0500". The offset is what tells the two showings of a repeated hour apart
    // in the expected launches.
    char zone[16];
    std::snprintf(zone, sizeof zone, " %+03d%02d", at.utcOffsetSeconds / 3600,
                  std::abs(at.utcOffsetSeconds) / 60 % 60);
    return FormatDateTimeText(FromMilliseconds(at.localMilliseconds), "hh.mm.ss") + zone;
}

// The result is a plain wall-clock number with no zone applied, so it can also name times that a
// clock change skips. The text has to parse, as the optional is dereferenced unchecked.
std::int64_t LocalMs(const char* text) {
    return ToMilliseconds(*ParseDateTimeText(text));
}

// A wall-clock time and the offset in force then give the instant.
std::int64_t UtcOf(const char* local, int offsetMinutes) {
    // For example, 25.10.2026 02:30 is 00:30 UTC with an offset of 120 minutes and 01:30 UTC with
    // 60.
    return LocalMs(local) - kEpoch - std::int64_t{offsetMinutes} * 60 * kSecond;
}

struct TTick {
    const char* local;  // as the clock shows it
    // Has to be stated by hand, since in a repeated hour the wall-clock time alone fits two
    // instants. It also lets a case begin in the second showing, as AutumnSetDuringTheRepeat does
    // with 02:05 at 60.
    int offsetMinutes;  // the zone's offset then
};

struct TCase {
    const char* name;
    const char* zone;
    // May lie in a gap. With "15 Minuten" a next run of 02:30 on 29.03.2026 is launched at 03:00,
    // the first moment after the gap; counting on from 02:30 in quarter hours, the next time still
    // ahead is 03:15.
    const char* nextRun;
    const char* cycle;
    TTick from;
    // Ticks every second up to this, or, with jumpTo set, one tick at `from` and then a tick
    // every second from jumpTo on: a clock set by hand or a machine that slept.
    TTick to;
    // Empty braces leave its local time null, which means no jump.
    TTick jumpTo;
    // All launches in order, so a missing, doubled or additional one fails the case. An empty list
    // means that the run is passed over.
    std::vector<std::string> launches;
    // Checked even where nothing is launched, because a run passed over still moves on: with "1
    // Tag Montag" the Sunday run is left out and the cell goes to Monday.
    const char* nextRunAfter;
};

// GoogleTest finds this function through the type's namespace and prints the case name instead of
// a dump of the bytes.
void PrintTo(const TCase& c, std::ostream* os) {
    *os << c.name;
}

class DaylightSaving : public ::testing::TestWithParam<TCase> {};

TEST_P(DaylightSaving, EachRunOnceNoneLostInTheGapNoneMadeUpAfterAJump) {
    const TCase& c = GetParam();
    // Has to be in force before the clock is first read, because the offsets come from the zone
    // set in TZ.
    TZone zone(c.zone);
    TScheduleTable table;
    table.WriteCaptions();
    table.SetCell(scProgram, 1, "/bin/true");
    table.SetCell(scNextRun, 1, c.nextRun);
    table.SetCell(scCycle, 1, c.cycle);
    TZoneClock clock;
    test::TRecordingLauncher launcher(nullptr, &clock);
    test::TNullStatus sink;
    TSchedulerTick tick(table, clock, launcher, sink);
    tick.HoldOffTicks = 0;

    std::int64_t utc = UtcOf(c.from.local, c.from.offsetMinutes);
    if (c.jumpTo.local) {
        // This single tick lets the scheduler see the next run while it still lies ahead. Without
        // it the run would already be past when first seen, which is a different situation from
        // one missed during a jump.
        clock.SetUtc(utc);
        tick.Tick();
        // The distance covered decides the outcome. From 01:59:40 +0100 to 03:00:10 +0200 only 30
        // real seconds pass, and the run skipped at 02:30 is still launched, 10 seconds after the
        // change. From 01:59:00 to 03:01:00 it is two minutes, and the run is passed over.
        utc = UtcOf(c.jumpTo.local, c.jumpTo.offsetMinutes);
    }
    // A few milliseconds into each second, as the timer places its ticks.
    for (const std::int64_t end = UtcOf(c.to.local, c.to.offsetMinutes); utc <= end; utc += kSecond) {
        // The loop counts in UTC, so the wall clock jumps by itself when the zone's rules say so:
        // from 01:58 +0100 to 03:20 +0200 are 22 minutes of ticks, not 82. The 3 milliseconds do
        // not show in the expected texts, which end at whole seconds.
        clock.SetUtc(utc + 3);
        tick.Tick();
    }
    std::vector<std::string> launches;
    for (const auto& launch : launcher.launches) launches.push_back(WallClockText(launch.at));
    EXPECT_EQ(launches, c.launches);
    // The cell holds wall-clock time without an offset. A cycle of a day or more therefore keeps
    // its time of day after a change: a run launched at 03:00 in place of 02:30 is next due at
    // 02:30 again.
    EXPECT_EQ(table.GetCell(scNextRun, 1), c.nextRunAfter);
}

// 29.03.2026 and 25.10.2026 are Sundays: Europe/Berlin goes 02:00 -> 03:00 and 03:00 -> 02:00.
// In autumn every wall-clock time is launched once, at its first showing: a next run is a
// wall-clock time, and after a launch it lies a whole cycle later on the wall clock, so the
// repeated hour finds it already past. A cycle shorter than the repeated hour therefore
// pauses for that hour rather than launching the wall-clock times it already launched.
const TCase kCases[] = {
    {"Spring15Minutes",
     "Europe/Berlin",
     "29.03.2026 02:30",
     "15 Minuten Sonntag",
     {"29.03.2026 01:58:00", 60},
     {"29.03.2026 03:20:00", 120},
     {},
     {"29.03.2026 03.00.00 +0200", "29.03.2026 03.15.00 +0200"},
     "29.03.2026 03:30"},
    {"Spring1Hour",
     "Europe/Berlin",
     "29.03.2026 02:30",
     "1 Stunde Sonntag",
     {"29.03.2026 01:58:00", 60},
     {"29.03.2026 03:40:00", 120},
     {},
     {"29.03.2026 03.00.00 +0200", "29.03.2026 03.30.00 +0200"},
     "29.03.2026 04:30"},
    {"Spring1Day",
     "Europe/Berlin",
     "29.03.2026 02:30",
     "1 Tag Sonntag",
     {"29.03.2026 01:58:00", 60},
     {"29.03.2026 03:05:00", 120},
     {},
     {"29.03.2026 03.00.00 +0200"},
     "30.03.2026 02:30"},
    {"Spring1Week",
     "Europe/Berlin",
     "29.03.2026 02:30",
     "1 Woche Sonntag",
     {"29.03.2026 01:58:00", 60},
     {"29.03.2026 03:05:00", 120},
     {},
     {"29.03.2026 03.00.00 +0200"},
     "05.04.2026 02:30"},
    {"SpringGapStart",
     "Europe/Berlin",
     "29.03.2026 02:00",
     "15 Minuten Sonntag",
     {"29.03.2026 01:58:00", 60},
     {"29.03.2026 03:05:00", 120},
     {},
     {"29.03.2026 03.00.00 +0200"},
     "29.03.2026 03:15"},
    {"SpringGapEnd",
     "Europe/Berlin",
     "29.03.2026 02:59",
     "1 Tag Sonntag Montag",
     {"29.03.2026 01:58:00", 60},
     {"29.03.2026 03:05:00", 120},
     {},
     {"29.03.2026 03.00.00 +0200"},
     "30.03.2026 02:59"},
    {"SpringFirstTimeAfter",
     "Europe/Berlin",
     "29.03.2026 03:00",
     "1 Tag Sonntag",
     {"29.03.2026 01:58:00", 60},
     {"29.03.2026 03:05:00", 120},
     {},
     {"29.03.2026 03.00.00 +0200"},
     "30.03.2026 03:00"},
    {"SpringWeekdayOfTheClock",
     "Europe/Berlin",
     "29.03.2026 02:30",
     "1 Tag Montag",
     {"29.03.2026 01:58:00", 60},
     {"29.03.2026 03:05:00", 120},
     {},
     {},
     "30.03.2026 02:30"},
    {"Autumn15Minutes",
     "Europe/Berlin",
     "25.10.2026 02:30",
     "15 Minuten Sonntag",
     {"25.10.2026 02:29:00", 120},
     {"25.10.2026 03:20:00", 60},
     {},
     {"25.10.2026 02.30.00 +0200", "25.10.2026 02.45.00 +0200", "25.10.2026 03.00.00 +0100",
      "25.10.2026 03.15.00 +0100"},
     "25.10.2026 03:30"},
    {"Autumn1Hour",
     "Europe/Berlin",
     "25.10.2026 02:30",
     "1 Stunde Sonntag",
     {"25.10.2026 02:29:00", 120},
     {"25.10.2026 03:35:00", 60},
     {},
     {"25.10.2026 02.30.00 +0200", "25.10.2026 03.30.00 +0100"},
     "25.10.2026 04:30"},
    {"Autumn1Day",
     "Europe/Berlin",
     "25.10.2026 02:30",
     "1 Tag Sonntag Montag",
     {"25.10.2026 02:29:00", 120},
     {"25.10.2026 03:05:00", 60},
     {},
     {"25.10.2026 02.30.00 +0200"},
     "26.10.2026 02:30"},
    {"Autumn1Week",
     "Europe/Berlin",
     "25.10.2026 02:30",
     "1 Woche Sonntag",
     {"25.10.2026 02:29:00", 120},
     {"25.10.2026 03:05:00", 60},
     {},
     {"25.10.2026 02.30.00 +0200"},
     "01.11.2026 02:30"},
    {"Autumn1Month",
     "Europe/Berlin",
     "25.10.2026 02:30",
     "1 Monat Sonntag Dienstag",
     {"25.10.2026 02:29:00", 120},
     {"25.10.2026 03:05:00", 60},
     {},
     {"25.10.2026 02.30.00 +0200"},
     "24.11.2026 02:30"},
    {"AutumnSetDuringTheRepeat",
     "Europe/Berlin",
     "25.10.2026 02:10",
     "1 Tag Sonntag",
     {"25.10.2026 02:05:00", 60},
     {"25.10.2026 02:20:00", 60},
     {},
     {"25.10.2026 02.10.00 +0100"},
     "26.10.2026 02:10"},
    // 08.03.2026: 02:00 EST -> 03:00 EDT; 01.11.2026: 02:00 EDT -> 01:00 EST.
    {"NewYorkSpring",
     "America/New_York",
     "08.03.2026 02:30",
     "1 Tag Sonntag",
     {"08.03.2026 01:59:00", -300},
     {"08.03.2026 03:02:00", -240},
     {},
     {"08.03.2026 03.00.00 -0400"},
     "09.03.2026 02:30"},
    {"NewYorkAutumn",
     "America/New_York",
     "01.11.2026 01:30",
     "30 Minuten Sonntag",
     {"01.11.2026 01:29:00", -240},
     {"01.11.2026 02:05:00", -300},
     {},
     {"01.11.2026 01.30.00 -0400", "01.11.2026 02.00.00 -0500"},
     "01.11.2026 02:30"},
    // 04.10.2026: 02:00 +10:30 -> 02:30 +11:00; 05.04.2026: 02:00 +11:00 -> 01:30 +10:30.
    {"LordHoweSpring",
     "Australia/Lord_Howe",
     "04.10.2026 02:15",
     "1 Tag Sonntag",
     {"04.10.2026 01:59:00", 630},
     {"04.10.2026 02:32:00", 660},
     {},
     {"04.10.2026 02.30.00 +1100"},
     "05.10.2026 02:15"},
    {"LordHoweAutumn",
     "Australia/Lord_Howe",
     "05.04.2026 01:45",
     "15 Minuten Sonntag",
     {"05.04.2026 01:44:00", 660},
     {"05.04.2026 02:05:00", 630},
     {},
     {"05.04.2026 01.45.00 +1100", "05.04.2026 02.00.00 +1030"},
     "05.04.2026 02:15"},
    // Only the zone's offset counts: no run is made up after a jump of the clock itself.
    {"ClockSetForwardByHand",
     "Europe/Berlin",
     "16.12.2026 10:30",
     "1 Tag Mittwoch Donnerstag",
     {"16.12.2026 10:00:00", 60},
     {"16.12.2026 11:00:10", 60},
     {"16.12.2026 11:00:00", 60},
     {},
     "17.12.2026 10:30"},
    {"ResumeAfterANight",
     "Europe/Berlin",
     "17.12.2026 02:30",
     "1 Tag Donnerstag Freitag",
     {"16.12.2026 23:00:00", 60},
     {"17.12.2026 07:00:10", 60},
     {"17.12.2026 07:00:00", 60},
     {},
     "18.12.2026 02:30"},
    {"ResumeAfterTheNightOfTheChange",
     "Europe/Berlin",
     "29.03.2026 02:30",
     "1 Tag Sonntag Montag",
     {"28.03.2026 23:00:00", 60},
     {"29.03.2026 07:00:10", 120},
     {"29.03.2026 07:00:00", 120},
     {},
     "30.03.2026 02:30"},
    {"AsleepForTwoMinutesOverTheChange",
     "Europe/Berlin",
     "29.03.2026 02:30",
     "1 Tag Sonntag Montag",
     {"29.03.2026 01:59:00", 60},
     {"29.03.2026 03:01:10", 120},
     {"29.03.2026 03:01:00", 120},
     {},
     "30.03.2026 02:30"},
    {"HeldOffForHalfAMinuteOverTheChange",
     "Europe/Berlin",
     "29.03.2026 02:30",
     "1 Tag Sonntag Montag",
     {"29.03.2026 01:59:40", 60},
     {"29.03.2026 03:00:20", 120},
     {"29.03.2026 03:00:10", 120},
     {"29.03.2026 03.00.10 +0200"},
     "30.03.2026 02:30"},
};

// The case names become part of the test names, so they have to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Zones, DaylightSaving, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The gap includes its first moment and excludes its end: in Berlin 02:00 and 02:59:59 are
// skipped, while 03:00 exists. A repeated time such as 25.10.2026 02:30 exists twice and so has no
// end either. On Lord Howe the clocks move by half an hour only, so 02:10 leads to 02:30.
TEST(LocalZone, SkippedWallTimesEndWhereTheClocksJumpTo) {
    struct {
        const char* zone;
        const char* local;
        const char* end;  // nullptr: the time exists
    } cases[] = {
        {"Europe/Berlin", "29.03.2026 02:00", "29.03.2026 03:00"},
        {"Europe/Berlin", "29.03.2026 02:59:59", "29.03.2026 03:00"},
        {"Europe/Berlin", "29.03.2026 01:59:59", nullptr},
        {"Europe/Berlin", "29.03.2026 03:00", nullptr},
        {"Europe/Berlin", "25.10.2026 02:30", nullptr},
        {"America/New_York", "08.03.2026 02:30", "08.03.2026 03:00"},
        {"Australia/Lord_Howe", "04.10.2026 02:10", "04.10.2026 02:30"},
        {"Australia/Lord_Howe", "04.10.2026 02:30", nullptr},
        {"UTC", "29.03.2026 02:30", nullptr},
    };
    for (const auto& c : cases) {
        // Made anew in each pass, so that a case is judged by its own zone and not by that of the
        // case before.
        TZone zone(c.zone);
        // Takes and returns wall-clock milliseconds, not UTC, which is why the end can be compared
        // with LocalMs directly.
        const auto end = SkippedWallTimeEnd(LocalMs(c.local));
        if (c.end) {
            // Stops the test here if there is no value, as the next line dereferences it.
            ASSERT_TRUE(end.has_value()) << c.zone << " " << c.local;
            EXPECT_EQ(*end, LocalMs(c.end)) << c.zone << " " << c.local;
        } else {
            EXPECT_FALSE(end.has_value()) << c.zone << " " << c.local;
        }
    }
}

// Turns each upcoming run into "time row", for example "29.03.2026 03:00 2", in the order in which
// the runs are listed, so that one comparison covers times, rows and order.
std::vector<std::string> Listed(const TScheduleTable& table, const char* from, std::size_t count) {
    std::vector<std::string> listed;
    for (const TUpcomingRun& run : UpcomingRuns(table, *ParseDateTimeText(from), count))
        listed.push_back(FormatDateTimeText(run.when, "hh:mm") + " " + std::to_string(run.row));
    return listed;
}

TEST(UpcomingRunsAcrossDaylightSaving, SkippedRunsAtTheJumpOnceAndAutumnWithoutRepeats) {
    TZone zone("Europe/Berlin");
    TScheduleTable table;
    table.WriteCaptions();
    // Row 0 holds the captions, which leaves rows 1 to 3 for the entries below.
    table.SetRowCount(4);
    const char* rows[][2] = {{"29.03.2026 02:00", "15 Minuten Sonntag"},
                             {"29.03.2026 02:30", "1 Tag Sonntag Montag"},
                             {"29.03.2026 03:10", "1 Stunde Sonntag"}};
    for (int row = 1; row <= 3; ++row) {
        table.SetCell(scProgram, row, "/bin/true");
        table.SetCell(scNextRun, row, rows[row - 1][0]);
        table.SetCell(scCycle, row, rows[row - 1][1]);
    }
    // Row 1 would be due at 02:00, 02:15, 02:30 and 02:45, all in the gap; together they give one
    // entry at 03:00, and the quarter hours go on from there. Row 2 also moves from 02:30 to 03:00
    // and comes after row 1 at the same time. Row 3 is next due at 04:10, beyond the six entries
    // asked for.
    EXPECT_EQ(Listed(table, "29.03.2026 01:00", 6),
              (std::vector<std::string>{"29.03.2026 03:00 1", "29.03.2026 03:00 2", "29.03.2026 03:10 3",
                                        "29.03.2026 03:15 1", "29.03.2026 03:30 1", "29.03.2026 03:45 1"}));

    // Only the next runs change; the cycles set above still apply.
    table.SetCell(scNextRun, 1, "25.10.2026 02:30");
    table.SetCell(scNextRun, 2, "25.10.2026 02:30");
    table.SetCell(scNextRun, 3, "25.10.2026 02:40");
    // After 02:45 row 1 goes straight to 03:00, so the second showing of the hour from 02:00 adds
    // no entries, just as the tick launches nothing again in it.
    EXPECT_EQ(Listed(table, "25.10.2026 01:00", 6),
              (std::vector<std::string>{"25.10.2026 02:30 1", "25.10.2026 02:30 2", "25.10.2026 02:40 3",
                                        "25.10.2026 02:45 1", "25.10.2026 03:00 1", "25.10.2026 03:15 1"}));
}

}  // namespace
