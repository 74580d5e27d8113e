// What the launch journal costs. The window's thread builds the start event, appends its
// line ahead and queues it (BM_RecordLaunch, the target is well under a millisecond); the
// journal's own thread formats and appends the ends (BM_AppendLine). BM_LaunchTrue* are whole
// launches without and with the journal, as launches per second.
// Run: build/bin/bench_JournalBench

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/ChildWatcher.h"
#include "core/Clock.h"
#include "core/Cp1252.h"
#include "core/DesktopLauncher.h"
#include "journal/JournalFile.h"
#include "journal/LaunchJournal.h"

namespace {

std::string TempDir() {
    char pattern[] = "/tmp/tarvimo-journal-bench-XXXXXX";
    return mkdtemp(pattern) ? pattern : "/tmp";
}

// The start event as the launcher makes it on the window's thread: three cell texts
// converted, the clock read, the line appended ahead, the event queued for the journal's
// thread.
void BM_RecordLaunch(benchmark::State& state) {
    const std::string dir = TempDir();
    tarvimo::TLaunchJournal journal(dir + "/Tarvimo.cfg.journal");
    tarvimo::TSystemClock clock;
    const std::string description = "T\xE4gliche Sicherung der Kundendaten";
    const std::string program = "/usr/local/bin/sicherung";
    const std::string parameters = "--ziel /mnt/sicherung --tiefe 3";
    for (auto _ : state) {
        tarvimo::TLaunchEvent event;
        event.kind = tarvimo::TLaunchEventKind::Started;
        event.timeMs = event.startMs = clock.CurrentMilliseconds();
        event.dueMs = event.startMs - 250;
        event.row = 17;
        event.pid = 4711;
        event.description = tarvimo::Cp1252ToUtf8(description);
        event.program = tarvimo::Cp1252ToUtf8(program);
        event.parameters = tarvimo::Cp1252ToUtf8(parameters);
        journal.Record(std::move(event));
    }
    journal.Flush();
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_RecordLaunch)->Unit(benchmark::kMicrosecond);

// One end line with 4 KB of output in each stream, formatted and appended under the lock.
void BM_AppendLine(benchmark::State& state) {
    const std::string dir = TempDir();
    tarvimo::TJournalFile file(dir + "/Tarvimo.cfg.journal");
    tarvimo::TLaunchEvent event;
    event.kind = tarvimo::TLaunchEventKind::Ended;
    event.description = "Sicherung";
    event.program = "/usr/local/bin/sicherung";
    event.exitCode = 0;
    event.durationMs = 3000;
    event.stdoutTail.assign(4096, 'o');
    event.stderrTail.assign(4096, 'e');
    std::string error;
    for (auto _ : state) {
        if (!file.Append(tarvimo::FormatJournalLine(event), &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_AppendLine)->Unit(benchmark::kMicrosecond);

// Whole launches of /bin/true, counted as launches per second: without a journal (the
// reference, output to /dev/null), with one for a launch at once (its start line written
// ahead, output read) and for a run of the schedule (its begin line ahead of the spawn
// too). Taken in turn in one run, so a busy machine slows all alike.
void LaunchTrue(benchmark::State& state, bool journalled, std::int64_t dueMs) {
    const std::string dir = TempDir();
    auto journal = std::make_shared<tarvimo::TLaunchJournal>(dir + "/Tarvimo.cfg.journal");
    tarvimo::TSystemClock clock;
    tarvimo::TDesktopLauncher launcher;
    if (journalled) launcher.SetJournal(journal, &clock);
    for (auto _ : state) {
        if (!launcher.LaunchRow({1, dueMs, "Sicherung", {}}, "/bin/true", "-v --id=1")) {
            state.SkipWithError("/bin/true did not start");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    while (tarvimo::TChildWatcher::Instance().RunningCount() > 0) usleep(1000);
    journal->Flush();
    std::filesystem::remove_all(dir);
}

void BM_LaunchTrueWithoutJournal(benchmark::State& state) {
    LaunchTrue(state, false, 0);
}
void BM_LaunchTrueJournalled(benchmark::State& state) {
    LaunchTrue(state, true, 0);
}
void BM_LaunchTrueJournalledRun(benchmark::State& state) {
    LaunchTrue(state, true, tarvimo::TSystemClock().CurrentMilliseconds());
}
BENCHMARK(BM_LaunchTrueWithoutJournal)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LaunchTrueJournalled)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LaunchTrueJournalledRun)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
