// Speed of the search behind `tarvimo-cli import --crontab`: the fewest rows for a line's
// times of day. The hardest lines found are all hours but one with five minutes twelve apart
// (23 rows, about 15000 partial partitions), lines whose fewest rows lie just below or above
// the limit of 24, and every minute but some. Each should stay well below a second; the
// search stops at kMostSearchNodes whatever the line.
// Run: build/bin/bench_CronImportBench

#include <benchmark/benchmark.h>

#include <string>

#include "cli/CronToRows.h"
#include "cli/CrontabLine.h"
#include "cli/DayTimeCosets.h"

using namespace tarvimo::cli;

namespace {

const char* const kLines[] = {
    "9,21,33,45,57 0-4,6-23 * * *",  // 23 rows, the hardest found
    "0,3,11,35 0-2,4-23 * * *",      // more than 24
    "0-50 * * * *",                  // 24 rows
    "3-57 * * * 1-5",                // 18 rows
    "6-59 * * * *",                  // every minute but six
};

void BM_FewestRows(benchmark::State& state) {
    const TCrontabLine line = ReadCrontabLine(std::string(kLines[state.range(0)]) + " x");
    std::size_t nodes = 0;
    for (auto _ : state) {
        const TCronRows rows = RowsForCronSchedule(line.schedule, 0);
        benchmark::DoNotOptimize(rows);
    }
    TDayTimes times;
    for (int minute = 0; minute < kMinutesPerDay; ++minute)
        times[minute] = line.schedule.hours[minute / 60] && line.schedule.minutes[minute % 60];
    nodes = FewestDayCosets(times, kMostRowsPerCronLine).nodes;
    state.SetLabel(std::string(kLines[state.range(0)]) + ", " + std::to_string(nodes) + " nodes");
}
BENCHMARK(BM_FewestRows)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
