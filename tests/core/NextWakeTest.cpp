// A scheduler that ticks only when NextTickWork says something can happen must launch,
// write and report exactly what one ticking every second does: two schedulers run the
// same table over a day of simulated clock, daylight-saving night and clocks set by hand
// included, and their launches, reports and tables are compared tick by tick.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/NextWake.h"
#include "core/ScheduleTable.h"
#include "core/SchedulerTick.h"
#include "tests/support/TickFakes.h"
#include "tests/support/ZoneClock.h"

using namespace tarvimo;

namespace {

constexpr std::int64_t kSecond = 1000;
constexpr std::int64_t kMinute = 60 * kSecond;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr const char* kAllDays = " Montag Dienstag Mittwoch Donnerstag Freitag Samstag Sonntag";

struct TRowSpec {
    const char* marker;
    const char* program;
    const char* nextRun;  // "D1"/"D2" stand for the first and second day's date
    std::string cycle;
};

// A Saturday and the Sunday of a daylight-saving change in Europe/Berlin.
struct TDay {
    const char* name;
    const char* saturday;
    const char* sunday;
};

void PrintTo(const TDay& day, std::ostream* os) {
    *os << day.name;
}

std::string WithDates(std::string text, const TDay& day) {
    for (auto [key, date] : {std::pair{"D1", day.saturday}, std::pair{"D2", day.sunday}}) {
        const auto at = text.find(key);
        if (at != std::string::npos) text.replace(at, 2, date);
    }
    return text;
}

TScheduleTable DayTable(const TDay& day) {
    const std::vector<TRowSpec> rows = {
        {"", "/bin/minute", "D1 10:00", std::string("1 Minuten") + kAllDays},
        {"", "/bin/seven", "D1 10:03", "7 Minuten Samstag Montag"},  // rolled, not launched, on Sunday
        {"", "/bin/daily", "D1 12:30", std::string("1 Tag") + kAllDays},
        {"", "/bin/night", "D2 02:30", "1 Tag Sonntag"},  // in the skipped or the repeated hour
        {"", "/bin/hourly", "20.03.2026 09:10", std::string("1 Stunde") + kAllDays},  // long past
        {"#", "/bin/off", "D1 08:00", std::string("1 Stunde") + kAllDays},
        {"", "/bin/baddate", "32.01.2005 10:00", std::string("1 Tag") + kAllDays},
        {"", "/bin/badcycle", "D1 11:00", "Tage Montag"},
        {"", "/bin/seconds", "D1 13:00:30", "2 Stunden Samstag Sonntag"},     // not canonical
        {"", "/bin/false", "D1 10:05", std::string("5 Minuten") + kAllDays},  // fails to start
        {"", "/bin/monday", "D1 15:00", "1 Tag Montag"},                      // never on this weekend
        {"", "/bin/quarter", "D2 01:45", "15 Minuten Sonntag"},
    };
    TScheduleTable table(kScheduleColumnCount, static_cast<int>(rows.size()) + 1);
    table.WriteCaptions();
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        table.SetCell(scMarker, i + 1, rows[i].marker);
        table.SetCell(scProgram, i + 1, rows[i].program);
        table.SetCell(scNextRun, i + 1, WithDates(rows[i].nextRun, day));
        table.SetCell(scCycle, i + 1, rows[i].cycle);
    }
    return table;
}

std::vector<std::string> Cells(const TScheduleTable& table) {
    std::vector<std::string> cells;
    for (int row = 0; row < table.RowCount(); ++row)
        for (int col = 0; col < table.ColCount(); ++col) cells.emplace_back(table.GetCell(col, row));
    return cells;
}

// A clock set by hand at a true instant.
struct TClockSet {
    std::int64_t atTrueMs;
    std::int64_t byMs;
};

// What a scheduler did, each line with the true instant of its tick.
struct TTrace {
    std::vector<std::string> lines;
    std::string finalTable;
    int ticks = 0;
};

class TSimulatedScheduler {
public:
    TSimulatedScheduler(const TDay& day, std::vector<TClockSet> sets)
        : table_(DayTable(day)),
          launcher_(nullptr, &clock_),
          tick_(table_, clock_, launcher_, status_),
          sets_(std::move(sets)) {
        tick_.HoldOffTicks = 0;
        launcher_.answer = [](std::string_view program) { return program != "/bin/false"; };
    }

    std::int64_t ShiftAt(std::int64_t trueMs) const {
        std::int64_t shift = 0;
        for (const TClockSet& set : sets_)
            if (set.atTrueMs <= trueMs) shift += set.byMs;
        return shift;
    }

    // A few milliseconds into the clock's second, as the timer places its ticks.
    void TickAt(std::int64_t trueMs) {
        clock_.SetUtc(trueMs + ShiftAt(trueMs) + 3);
        const std::size_t launchesBefore = launcher_.launches.size();
        status_.outcomes.clear();
        tick_.Tick();
        ++trace_.ticks;
        const std::string at = std::to_string(trueMs / kSecond);
        for (std::size_t i = launchesBefore; i < launcher_.launches.size(); ++i) {
            const test::TRecordedLaunch& launch = launcher_.launches[i];
            trace_.lines.push_back(at + " launch row " + std::to_string(launch.row) + " due " +
                                   FormatDateTimeText(FromMilliseconds(launch.dueMs), "hh:mm:ss"));
        }
        // A report is shown when it appears; a failed launch each time.
        std::set<std::string> reports;
        for (const auto& outcome : status_.outcomes) {
            if (outcome.kind == TTickOutcome::LaunchFailed)
                trace_.lines.push_back(at + " status " + outcome.message);
            if (outcome.kind != TTickOutcome::RowProblem) continue;
            if (!shownReports_.count(outcome.message))
                trace_.lines.push_back(at + " status " + outcome.message);
            reports.insert(outcome.message);
        }
        shownReports_ = std::move(reports);
        // Every cell the tick left changed (what a save then writes).
        std::vector<std::string> cells = Cells(table_);
        for (std::size_t i = 0; i < cells.size(); ++i)
            if (i >= lastCells_.size() || cells[i] != lastCells_[i])
                trace_.lines.push_back(at + " cell " + std::to_string(i) + " " + cells[i]);
        lastCells_ = std::move(cells);
    }

    // The true instant of the tick after the one at trueMs: the second the clock reaches
    // what NextWake asks for, or a clock set by hand before it.
    std::int64_t NextTickAfter(std::int64_t trueMs) const {
        const TClockReading now = clock_.CurrentReading();
        const std::optional<std::int64_t> work =
            NextTickWork(table_, ResolveColumns(table_), now.localMilliseconds);
        const std::int64_t wakeUtc = WakeUtcMilliseconds(now, work, kHour);
        const std::int64_t nowUtc = UtcMillisecondsOf(now);
        const std::int64_t second =
            std::max((wakeUtc + kSecond - 1) / kSecond * kSecond, nowUtc / kSecond * kSecond + kSecond);
        std::int64_t next = second - ShiftAt(trueMs);
        for (const TClockSet& set : sets_)
            if (set.atTrueMs > trueMs) next = std::min(next, set.atTrueMs);
        return next;
    }

    TTrace Finish() {
        for (const std::string& cell : Cells(table_)) trace_.finalTable.append(cell).push_back('\t');
        return trace_;
    }

private:
    TScheduleTable table_;
    test::TZoneClock clock_;
    test::TRecordingLauncher launcher_;
    test::TRecordingStatus status_;
    TSchedulerTick tick_;
    std::vector<TClockSet> sets_;
    std::set<std::string> shownReports_;
    std::vector<std::string> lastCells_;
    TTrace trace_;
};

class NextWakeDay : public ::testing::TestWithParam<TDay> {};

TEST_P(NextWakeDay, TickingOnlyWhenSomethingCanHappenLaunchesAndWritesWhatEverySecondDoes) {
    const TDay& day = GetParam();
    test::TZone zone("Europe/Berlin");
    const std::int64_t saturdayTen = ToMilliseconds(*ParseDateTimeText(std::string(day.saturday) + " 10:00"));
    // From Saturday 10:00 local (the offset then is that of the morning) for 26 hours.
    const std::int64_t startUtc =
        saturdayTen - test::kUnixEpochValueMs -
        std::int64_t{UtcOffsetSecondsAt(saturdayTen - test::kUnixEpochValueMs)} * kSecond;
    const std::int64_t endUtc = startUtc + 26 * kHour;
    // Back by ten minutes (runs of that stretch come again), forward by three hours (missed
    // runs rolled over, none made up), and back by a few seconds just before a launch.
    const std::vector<TClockSet> sets = {{startUtc + 5 * kHour + 20 * kSecond, -10 * kMinute},
                                         {startUtc + 9 * kHour, 3 * kHour},
                                         {startUtc + 12 * kHour + 59 * kSecond, -5 * kSecond}};

    TSimulatedScheduler everySecond(day, sets);
    for (std::int64_t t = startUtc; t <= endUtc; t += kSecond) everySecond.TickAt(t);
    TSimulatedScheduler sleeper(day, sets);
    for (std::int64_t t = startUtc; t <= endUtc; t = sleeper.NextTickAfter(t)) sleeper.TickAt(t);

    const TTrace expected = everySecond.Finish();
    const TTrace actual = sleeper.Finish();
    EXPECT_EQ(actual.lines, expected.lines);
    EXPECT_EQ(actual.finalTable, expected.finalTable);
    // It did sleep: the every-minute row keeps it to about one tick a minute.
    EXPECT_LT(actual.ticks, expected.ticks / 40);
    // The night's row launched exactly once, whatever the change did to its hour.
    EXPECT_EQ(std::count_if(
                  expected.lines.begin(), expected.lines.end(),
                  [](const std::string& line) { return line.find("launch row 4 ") != std::string::npos; }),
              1);
}

INSTANTIATE_TEST_SUITE_P(EuropeBerlin, NextWakeDay,
                         ::testing::Values(TDay{"Spring", "28.03.2026", "29.03.2026"},
                                           TDay{"Autumn", "24.10.2026", "25.10.2026"}));

TEST(NextWake, NothingToComeWaitsTheLongestAndAPastOrRawNextRunIsNow) {
    test::TZone zone("Europe/Berlin");
    TScheduleTable table;
    table.WriteCaptions();
    table.SetCell(scProgram, 1, "/bin/true");
    table.SetCell(scNextRun, 1, "32.01.2005 10:00");
    table.SetCell(scCycle, 1, "1 Tag Montag");
    const TColumnMap columns = ResolveColumns(table);
    const std::int64_t now = ToMilliseconds(*ParseDateTimeText("05.01.2026 10:00:00"));
    EXPECT_EQ(NextTickWork(table, columns, now), std::nullopt);

    table.SetCell(scNextRun, 1, "05.01.2026 10:07");
    EXPECT_EQ(NextTickWork(table, columns, now), now + 7 * kMinute);
    table.SetCell(scNextRun, 1, "5.1.2026 10:07");
    EXPECT_EQ(NextTickWork(table, columns, now), now);
    table.SetCell(scNextRun, 1, "05.01.2026 09:59");
    EXPECT_EQ(NextTickWork(table, columns, now), now);
    table.SetCell(scMarker, 1, "#");
    EXPECT_EQ(NextTickWork(table, columns, now), std::nullopt);
}

TEST(NextWake, WakesTheSecondBeforeAndAtAnOffsetChange) {
    test::TZone zone("Europe/Berlin");
    test::TZoneClock clock;
    // 29.03.2026 01:00 UTC: 02:00 +0100 becomes 03:00 +0200.
    const std::int64_t change =
        ToMilliseconds(*ParseDateTimeText("29.03.2026 01:00")) - test::kUnixEpochValueMs;
    const std::int64_t skipped = ToMilliseconds(*ParseDateTimeText("29.03.2026 02:30"));
    clock.SetUtc(change - kHour);
    EXPECT_EQ(WakeUtcMilliseconds(clock.CurrentReading(), skipped, 2 * kHour), change - kSecond);
    clock.SetUtc(change - kSecond + 3);
    EXPECT_EQ(WakeUtcMilliseconds(clock.CurrentReading(), skipped, 2 * kHour), change);
    // No time of its own: the longest sleep, or the change within it.
    clock.SetUtc(change - 3 * kHour);
    EXPECT_EQ(WakeUtcMilliseconds(clock.CurrentReading(), std::nullopt, kHour), change - 2 * kHour);
    EXPECT_EQ(WakeUtcMilliseconds(clock.CurrentReading(), std::nullopt, 5 * kHour), change - kSecond);
}

}  // namespace
