// Speed of the schedule file: load and save of the 100,000-row workload of
// make-schedule.py (about 10 MB), the save's flush to disk reported apart (it is the
// disk's speed, not ours), and `wc -l` on the same file as the yardstick of this
// machine. Target: load and save 40 ms or less each.
//
// The files go to $TARVIMO_BENCH_DIR, else $TMPDIR, else /var/tmp: a real disk, so the
// flush means something.
//
// Each load starts in a fresh table whose memory the allocator has just given back, as at
// the program's start, so the load pays for first touching some 35 MB of cells. Where
// page faults are dear (virtual machines) that is most of its time; compare a run under
// GLIBC_TUNABLES=glibc.malloc.hugetlb=1:glibc.malloc.top_pad=67108864.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/ScheduleTable.h"
#include "storage/ScheduleFile.h"

extern char** environ;

using namespace tarvimo;

namespace {

using Seconds = std::chrono::duration<double>;
constexpr double kLimitMs = 40.0;

std::string g_dir;
std::string g_schedule;  // the workload, never written by the benchmarks
double g_loadMs = 0, g_saveMs = 0, g_flushMs = 0, g_wcMs = 0;

// Runs argv[0] found on PATH (no shell), standard output to outPath; true on exit 0.
bool Run(const std::vector<std::string>& args, const std::string& outPath) {
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double MeanMs(benchmark::State& state, double totalSeconds) {
    return state.iterations() ? totalSeconds * 1000.0 / static_cast<double>(state.iterations()) : 0;
}

void BM_LoadSchedule(benchmark::State& state) {
    double total = 0;
    long rows = 0;
    for (auto _ : state) {
        auto* table = new TScheduleTable;  // the window's fresh table at start
        const auto start = std::chrono::steady_clock::now();
        LoadDelimitedFile(*table, g_schedule, kScheduleDelimiter);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(Seconds(end - start).count());
        total += Seconds(end - start).count();
        rows = table->RowCount();
        state.PauseTiming();
        delete table;
        state.ResumeTiming();
    }
    if (rows != 100'001) state.SkipWithError("the workload did not load as 100,001 rows");
    g_loadMs = MeanMs(state, total);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(g_schedule)));
}
BENCHMARK(BM_LoadSchedule)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

void BM_SaveSchedule(benchmark::State& state) {
    TScheduleTable table;
    LoadDelimitedFile(table, g_schedule, kScheduleDelimiter);
    const std::string target = g_dir + "/Tarvimo.cfg";
    double total = 0, flush = 0;
    for (auto _ : state) {
        TSaveTiming timing;
        const auto start = std::chrono::steady_clock::now();
        SaveDelimitedFile(table, target, kScheduleDelimiter, &timing);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(Seconds(end - start).count());
        total += Seconds(end - start).count();
        flush += Seconds(timing.flush).count();
    }
    g_saveMs = MeanMs(state, total - flush);
    g_flushMs = MeanMs(state, flush);
    state.counters["flush_ms"] = g_flushMs;
    state.counters["without_flush_ms"] = g_saveMs;
    if (std::filesystem::file_size(target) != std::filesystem::file_size(g_schedule))
        state.SkipWithError("the saved file differs in size from the loaded one");
}
BENCHMARK(BM_SaveSchedule)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

void BM_WcLines(benchmark::State& state) {
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!Run({"wc", "-l", g_schedule}, "/dev/null")) state.SkipWithError("wc -l failed");
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(Seconds(end - start).count());
        total += Seconds(end - start).count();
    }
    g_wcMs = MeanMs(state, total);
}
BENCHMARK(BM_WcLines)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    const char* base = std::getenv("TARVIMO_BENCH_DIR");
    if (!base || !*base) base = std::getenv("TMPDIR");
    if (!base || !*base) base = "/var/tmp";
    std::string pattern = std::string(base) + "/tarvimo-bench-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    g_dir = pattern;
    g_schedule = g_dir + "/workload.cfg";
    if (!Run({"python3", TARVIMO_MAKE_SCHEDULE, "100000"}, g_schedule)) {
        std::fprintf(stderr, "cannot make the workload with %s\n", TARVIMO_MAKE_SCHEDULE);
        return 1;
    }

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nSchedule file of 100,000 rows (%.1f MB) in %s\n",
                static_cast<double>(std::filesystem::file_size(g_schedule)) / 1e6, g_dir.c_str());
    std::printf("  load                 %7.2f ms  (limit %.0f ms: %.2f of it)\n", g_loadMs, kLimitMs,
                g_loadMs / kLimitMs);
    std::printf("  save without flush   %7.2f ms  (limit %.0f ms: %.2f of it)\n", g_saveMs, kLimitMs,
                g_saveMs / kLimitMs);
    std::printf("  save's flush to disk %7.2f ms  (the disk's, reported apart)\n", g_flushMs);
    std::printf("  wc -l                %7.2f ms  (limit %.0f ms: %.2f of it)\n", g_wcMs, kLimitMs,
                g_wcMs / kLimitMs);
    if (g_wcMs > 0)
        std::printf("  load / wc -l %.1f, save / wc -l %.1f\n", g_loadMs / g_wcMs, g_saveMs / g_wcMs);

    std::error_code ignored;
    std::filesystem::remove_all(g_dir, ignored);
    return 0;
}
