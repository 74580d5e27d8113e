// Speed of the upcoming-runs list behind `tarvimo-cli next` and the row plan behind
// `tarvimo-cli check`, on make-schedule.py's 100,000 rows (future and --past next runs) and
// on 100,000 rows of the costliest cycles: weekly ones that never meet their day, and
// 3 days 1 minute, whose weekday repeats only after 10080 steps.
// Run: build/bin/bench_UpcomingRunsBench

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/ScheduleTable.h"
#include "core/UpcomingRuns.h"
#include "storage/ScheduleFile.h"

using namespace tarvimo;

namespace {

constexpr int kRows = 100'000;

// The generated file, loaded the way the command loads it.
const TScheduleTable& Generated(bool past) {
    static TScheduleTable tables[2];
    static bool loaded[2] = {false, false};
    if (!loaded[past]) {
        char path[] = "/tmp/tarvimo-bench-XXXXXX";
        close(mkstemp(path));
        const std::string command = std::string("python3 '") + TARVIMO_MAKE_SCHEDULE + "' " +
                                    std::to_string(kRows) + (past ? " --past" : "") + " > " + path;
        if (std::system(command.c_str()) == 0) LoadDelimitedFile(tables[past], path, kScheduleDelimiter);
        unlink(path);
        loaded[past] = true;
    }
    return tables[past];
}

const TScheduleTable& Uniform(const char* cycle) {
    static TScheduleTable table;
    static std::string filled;
    if (filled != cycle) {
        table.SetRowCount(kRows + 1);
        table.WriteCaptions();
        for (int row = 1; row <= kRows; ++row) {
            table.SetCell(scProgram, row, "/bin/true");
            table.SetCell(scNextRun, row, "14.12.2004 10:00");  // a Tuesday
            table.SetCell(scCycle, row, cycle);
        }
        filled = cycle;
    }
    return table;
}

const TScheduleDateTime kFrom = 47'000.5;  // 04.09.2028 12:00

void Next(benchmark::State& state, const TScheduleTable& table) {
    if (table.RowCount() <= 1) state.SkipWithError("no schedule");
    for (auto _ : state) benchmark::DoNotOptimize(UpcomingRuns(table, kFrom, state.range(0)));
}

void BM_NextFuture(benchmark::State& state) {
    Next(state, Generated(false));
}
void BM_NextPast(benchmark::State& state) {
    Next(state, Generated(true));
}
void BM_NextWeeklyNever(benchmark::State& state) {
    Next(state, Uniform("1 Woche Montag"));
}
void BM_NextSlowDrift(benchmark::State& state) {
    Next(state, Uniform("4321 Minuten Montag"));
}
BENCHMARK(BM_NextFuture)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NextPast)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NextWeeklyNever)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NextSlowDrift)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_PlanAllRows(benchmark::State& state) {
    const TScheduleTable& table = Generated(false);
    const TColumnMap columns = ResolveColumns(table);
    for (auto _ : state) {
        int runs = 0;
        for (int row = 1; row < table.RowCount(); ++row) runs += PlanRow(table, columns, row) == rpRuns;
        benchmark::DoNotOptimize(runs);
    }
}
BENCHMARK(BM_PlanAllRows)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
