// How long a launch holds the calling (window) thread: the spawn of /bin/true through
// the launcher, from the program text to the answer that it runs. The target is 5 ms.
// Run: build/bin/bench_LaunchBench

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "core/DesktopLauncher.h"

namespace {

void BM_LaunchTrue(benchmark::State& state) {
    tarvimo::TDesktopLauncher launcher;
    for (auto _ : state) {
        if (!launcher.LaunchProgram("/bin/true", "-v --id=1")) {
            state.SkipWithError("/bin/true did not start");
            break;
        }
    }
}
BENCHMARK(BM_LaunchTrue)->UseRealTime()->Unit(benchmark::kMillisecond);

// The bare name goes through the PATH lookup first.
void BM_LaunchTrueFromPath(benchmark::State& state) {
    tarvimo::TDesktopLauncher launcher;
    for (auto _ : state) {
        if (!launcher.LaunchProgram("true", "")) {
            state.SkipWithError("true did not start");
            break;
        }
    }
}
BENCHMARK(BM_LaunchTrueFromPath)->UseRealTime()->Unit(benchmark::kMillisecond);

// What the grid's check of a "Programm" cell costs for a program.
void BM_IsExecutableProgram(benchmark::State& state) {
    tarvimo::TDesktopLauncher launcher;
    for (auto _ : state) benchmark::DoNotOptimize(launcher.IsExecutable("/bin/true"));
}
BENCHMARK(BM_IsExecutableProgram)->UseRealTime()->Unit(benchmark::kMicrosecond);

// ... and for a document: two xdg-mime round trips, the desktop's own answer.
void BM_IsExecutableDocument(benchmark::State& state) {
    char path[] = "/tmp/tarvimo-bench-XXXXXX.txt";
    const int fd = mkstemps(path, 4);
    if (fd < 0) {
        state.SkipWithError("no temporary file");
        return;
    }
    close(fd);
    std::ofstream(path) << "Sehr geehrte Damen und Herren,\n";
    tarvimo::TDesktopLauncher launcher;
    for (auto _ : state) benchmark::DoNotOptimize(launcher.IsExecutable(path));
    unlink(path);
}
BENCHMARK(BM_IsExecutableDocument)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
