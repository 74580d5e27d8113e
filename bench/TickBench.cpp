// Speed of the scheduler tick and of the date-time work it does per row.
// The workload has the shape of make-schedule.py's: 100,000 valid rows, about 5%
// switched off, next runs from 2030 on, so every tick parses, compares and formats
// each active row and launches nothing. The variants that ask the journal whether a run
// was started already (as the window and run do) hold them against the same tick without
// it: a row that is not due is never asked about, and a due one costs a stat and a lookup.
// The variants "WithOptions" give every row run options ("Einzeln, H\xF6chstens 30 Minuten" in
// an "Optionen" column): options are read only for rows the tick acts on, so the future
// rows must cost what they cost without (at most 20 % more), and a due row pays one read.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <string>

#include "core/Clock.h"
#include "core/Cycle.h"
#include "core/DateTime.h"
#include "core/Launcher.h"
#include "core/ScheduleTable.h"
#include "core/SchedulerTick.h"
#include "journal/StartedRuns.h"
#include "tests/support/TickFakes.h"

using namespace tarvimo;

namespace {

// Data rows only: the table gets one more row for the captions. The same number scales the
// items-per-second figure, so throughput stays per row if it changes.
constexpr int kRows = 100'000;

const char* const kDays[] = {"Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag", "Sonntag"};
// Singular first, plural second, to match the index chosen by the count in FillSchedule.
const char* const kUnits[][2] = {
    {"Minute", "Minuten"}, {"Stunde", "Stunden"}, {"Tag", "Tage"}, {"Woche", "Wochen"}, {"Monat", "Monate"}};

// Every row's run options in the "WithOptions" variants.
constexpr const char* kEveryRowsOptions =
    "Einzeln, H\xF6"
    "chstens 30 Minuten";

// The options column after the five, captioned, with the same options on every data row.
void AddOptionsColumn(TScheduleTable& table) {
    const int column = table.ColCount();
    table.SetColCount(column + 1);
    table.SetCell(column, 0, kCaptionOptions);
    for (int row = 1; row < table.RowCount(); ++row) table.SetCell(column, row, kEveryRowsOptions);
}

void FillSchedule(TScheduleTable& table, int rows, bool past, bool options = false) {
    std::mt19937 rng(20041214);
    auto between = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
    auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };
    table.SetColCount(kScheduleColumnCount);
    table.SetRowCount(rows + 1);
    table.WriteCaptions();
    char when[32];
    for (int row = 1; row <= rows; ++row) {
        const int year = past ? between(2001, 2020) : between(2030, 2040);
        std::snprintf(when, sizeof when, "%02d.%02d.%04d %02d:%02d", between(1, 28), between(1, 12), year,
                      between(0, 23), between(0, 59));
        const int count = between(1, 90);
        const auto& unit = kUnits[between(0, 4)];
        std::string cycle = std::to_string(count) + " " + (count == 1 ? unit[0] : unit[1]);
        bool any = false;
        for (const char* day : kDays)
            if (chance(0.6)) cycle += std::string(" ") + day, any = true;
        if (!any) cycle += " Montag";
        table.SetCell(scMarker, row, chance(0.05) ? "#" : "");
        table.SetCell(scDescription, row, "Aufgabe " + std::to_string(row) + " f\xFCr B\xFCro");
        table.SetCell(scProgram, row, "/bin/true");
        table.SetCell(scNextRun, row, when);
        table.SetCell(scCycle, row, cycle);
        table.SetCell(scParameters, row, "-v --id=" + std::to_string(row));
    }
    if (options) AddOptionsColumn(table);
}

using test::TNullStatus;
using test::TRecordingLauncher;

void TickFutureRowsAlone(benchmark::State& state, bool options) {
    TScheduleTable table;
    FillSchedule(table, kRows, false, options);
    TSystemClock clock;
    TRecordingLauncher launcher;
    TNullStatus sink;
    TSchedulerTick tick(table, clock, launcher, sink);
    tick.HoldOffTicks = 0;
    tick.Tick();  // the first tick writes the few midnight texts in canonical form
    for (auto _ : state) tick.Tick();
    if (!launcher.launches.empty()) state.SkipWithError("a future row was launched");
    state.SetItemsProcessed(state.iterations() * kRows);
}
void BM_TickFutureRows(benchmark::State& state) {
    TickFutureRowsAlone(state, false);
}
void BM_TickFutureRowsWithOptions(benchmark::State& state) {
    TickFutureRowsAlone(state, true);
}
BENCHMARK(BM_TickFutureRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickFutureRowsWithOptions)->Unit(benchmark::kMillisecond);

// A journal of 10,000 starts of other runs, as the schedulers would find it.
class TBenchJournal {
public:
    TBenchJournal() {
        char pattern[] = "/tmp/tarvimo-bench-journal-XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        dir_ = pattern;
        path_ = dir_ + "/Tarvimo.cfg.journal";
        std::ofstream out(path_, std::ios::binary);
        for (int i = 1; i <= 10'000; ++i) {
            TLaunchEvent event;
            event.trigger = TLaunchTrigger::CommandLine;
            event.timeMs = event.startMs = event.dueMs = std::int64_t{i} * kMillisecondsPerMinute;
            event.row = i;
            event.pid = i;
            event.description = "Aufgabe " + std::to_string(i);
            event.program = "/bin/true";
            event.parameters = "-v --id=" + std::to_string(i);
            out << FormatJournalLine(event);
        }
    }
    ~TBenchJournal() {
        ::unlink(path_.c_str());
        ::rmdir(dir_.c_str());
    }
    const std::string& Path() const { return path_; }

private:
    std::string dir_;
    std::string path_;
};

void TickFutureRows(benchmark::State& state, bool askJournal) {
    TScheduleTable table;
    FillSchedule(table, kRows, false);
    TSystemClock clock;
    TRecordingLauncher launcher;
    TNullStatus sink;
    TSchedulerTick tick(table, clock, launcher, sink);
    TBenchJournal journal;
    TJournalStartedRuns startedRuns(journal.Path());
    if (askJournal) tick.SetStartedRuns(&startedRuns);
    tick.HoldOffTicks = 0;
    tick.Tick();
    for (auto _ : state) tick.Tick();
    state.SetItemsProcessed(state.iterations() * kRows);
}
void BM_TickFutureRowsWithoutJournal(benchmark::State& state) {
    TickFutureRows(state, false);
}
void BM_TickFutureRowsAskingTheJournal(benchmark::State& state) {
    TickFutureRows(state, true);
}
BENCHMARK(BM_TickFutureRowsWithoutJournal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickFutureRowsAskingTheJournal)->Unit(benchmark::kMillisecond);

// 1,000 rows due at once (a launch burst, the launches recorded only), with or without
// the question to the journal before each.
void TickDueBurst(benchmark::State& state, bool askJournal, bool options = false) {
    constexpr int kDue = 1'000;
    const double due = *ParseDateTimeText("04.01.2027 08:02");
    TManualClock clock(due + 0.5 / 86400.0);
    TNullStatus sink;
    TBenchJournal journal;
    TJournalStartedRuns startedRuns(journal.Path());
    for (auto _ : state) {
        state.PauseTiming();
        TScheduleTable table(kScheduleColumnCount, kDue + 1);
        table.WriteCaptions();
        for (int row = 1; row <= kDue; ++row) {
            table.SetCell(scDescription, row, "Aufgabe " + std::to_string(row));
            table.SetCell(scProgram, row, "/bin/true");
            table.SetCell(scNextRun, row, "04.01.2027 08:02");
            table.SetCell(scCycle, row, "1 Tag Montag Dienstag Mittwoch Donnerstag Freitag Samstag Sonntag");
        }
        if (options) AddOptionsColumn(table);
        TRecordingLauncher launcher;
        TSchedulerTick tick(table, clock, launcher, sink);
        if (askJournal) tick.SetStartedRuns(&startedRuns);
        tick.HoldOffTicks = 0;
        state.ResumeTiming();
        tick.Tick();
        if (launcher.launches.size() != kDue) state.SkipWithError("a due row was not launched");
    }
    state.SetItemsProcessed(state.iterations() * kDue);
}
void BM_TickDueBurstWithoutJournal(benchmark::State& state) {
    TickDueBurst(state, false);
}
void BM_TickDueBurstAskingTheJournal(benchmark::State& state) {
    TickDueBurst(state, true);
}
void BM_TickDueBurstWithoutJournalWithOptions(benchmark::State& state) {
    TickDueBurst(state, false, true);
}
BENCHMARK(BM_TickDueBurstWithoutJournal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickDueBurstAskingTheJournal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickDueBurstWithoutJournalWithOptions)->Unit(benchmark::kMillisecond);

// The same with a clock that costs nothing: the tick's own share of the time.
void TickFutureRowsManualClock(benchmark::State& state, bool options) {
    TScheduleTable table;
    FillSchedule(table, kRows, false, options);
    TManualClock clock(TSystemClock().CurrentDateTime());
    TRecordingLauncher launcher;
    TNullStatus sink;
    TSchedulerTick tick(table, clock, launcher, sink);
    tick.HoldOffTicks = 0;
    tick.Tick();
    for (auto _ : state) tick.Tick();
    state.SetItemsProcessed(state.iterations() * kRows);
}
void BM_TickFutureRowsManualClock(benchmark::State& state) {
    TickFutureRowsManualClock(state, false);
}
void BM_TickFutureRowsManualClockWithOptions(benchmark::State& state) {
    TickFutureRowsManualClock(state, true);
}
BENCHMARK(BM_TickFutureRowsManualClock)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickFutureRowsManualClockWithOptions)->Unit(benchmark::kMillisecond);

// Every row stale: the first tick rolls each one forward over up to 40 years.
void BM_TickStaleRowsFirstTick(benchmark::State& state) {
    TSystemClock clock;
    TRecordingLauncher launcher;
    TNullStatus sink;
    for (auto _ : state) {
        state.PauseTiming();
        // A new table for each iteration, filled while the timer is paused: a tick moves the stale
        // dates forward, so a second one on the same table would find nothing left to roll.
        TScheduleTable table;
        FillSchedule(table, kRows, true);
        TSchedulerTick tick(table, clock, launcher, sink);
        tick.HoldOffTicks = 0;
        state.ResumeTiming();
        tick.Tick();
    }
}
// The count is fixed because the untimed filling of 100,000 rows would otherwise be repeated until
// enough timed work had added up.
BENCHMARK(BM_TickStaleRowsFirstTick)->Unit(benchmark::kMillisecond)->Iterations(5);

// The longest roll with the shortest cycle: the start lies on day zero of the date count, and
// one-minute steps from there to today number over 60 million. `value` is never overwritten, so
// every iteration covers the whole distance again.
void BM_RollForward1899OneMinute(benchmark::State& state) {
    TSystemClock clock;
    const double value = *ParseDateTimeText("30.12.1899 13:05");
    for (auto _ : state) {
        double rolled = RollForward(value, 1, clock.CurrentDateTime());
        benchmark::DoNotOptimize(rolled);
    }
}
BENCHMARK(BM_RollForward1899OneMinute);

void BM_SystemClockRead(benchmark::State& state) {
    TSystemClock clock;
    for (auto _ : state) benchmark::DoNotOptimize(clock.CurrentMilliseconds());
}
BENCHMARK(BM_SystemClockRead);

void BM_AddMinutes(benchmark::State& state) {
    double value = *ParseDateTimeText("14.12.2004 13:05");
    for (auto _ : state) {
        // Each result feeds the next call, so no call can be reused or skipped. The date wanders
        // as it goes: a million iterations move it about 694 days.
        value = AddMinutes(value, 1);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_AddMinutes);

void BM_ParseNextRun(benchmark::State& state) {
    const std::string text = "14.12.2034 13:05";
    for (auto _ : state) benchmark::DoNotOptimize(ParseDateTimeText(text));
}
BENCHMARK(BM_ParseNextRun);

void BM_FormatNextRunIntoBuffer(benchmark::State& state) {
    const double value = *ParseDateTimeText("14.12.2034 13:05");
    TDateTimeTextBuffer buffer;
    for (auto _ : state) {
        FormatDateTimeInto(buffer, value, "hh:mm");
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(BM_FormatNextRunIntoBuffer);

// Same value and pattern as BM_FormatNextRunIntoBuffer, so the gap between the two is the price of
// returning the text instead of filling the caller's buffer.
void BM_FormatNextRunText(benchmark::State& state) {
    const double value = *ParseDateTimeText("14.12.2034 13:05");
    for (auto _ : state) benchmark::DoNotOptimize(FormatDateTimeText(value, "hh:mm"));
}
BENCHMARK(BM_FormatNextRunText);

void BM_CycleMinutes(benchmark::State& state) {
    // An interval followed by five weekdays, in the form FillSchedule writes.
    const std::string text = "2 Stunden Montag Dienstag Mittwoch Donnerstag Freitag";
    for (auto _ : state) benchmark::DoNotOptimize(CycleMinutes(text));
}
BENCHMARK(BM_CycleMinutes);

}  // namespace

BENCHMARK_MAIN();
