// How long the history window takes to open on a full journal: from building it to its
// table's first painted frame, the journal read, parsed and listed. The target is 200 ms
// for a full 1 MB journal. Printed, not judged; the median of several opens.
//   journal-1MB:    the current file at its limit
//   journal-2MB:    the current file and the rotated one, both full (the most it reads)
// each with short lines (many launches, no output) and with mixed lines (some programs
// write the 4 KB of output that is kept).
// Usage: history_bench   (runs offscreen unless QT_QPA_PLATFORM says otherwise)
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "core/LaunchEvent.h"
#include "journal/JournalFile.h"
#include "ui/HistoryDialog.h"
#include "ui/HistoryModel.h"

using namespace tarvimo;

namespace {

class TPaintWatch final : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted = true;
        return false;
    }
};

// Appends launches until the file would rotate `rotations` times and fill up again.
void FillJournal(const std::string& path, bool withOutput, int rotations) {
    TJournalFile file(path);
    std::string error;
    const std::int64_t start = ToMilliseconds(*EncodeDate(2026, 12, 1));
    for (int n = 0;; ++n) {
        TLaunchEvent event;
        event.kind = TLaunchEventKind::Started;
        event.trigger = n % 3 == 0 ? TLaunchTrigger::CommandLine : TLaunchTrigger::Tick;
        event.row = 1 + n % 40;
        event.pid = 10000 + n;
        event.startMs = event.timeMs = event.dueMs = start + n * 60'000LL;
        event.description = "T\xC3\xA4gliche Sicherung " + std::to_string(event.row);
        event.program = "/usr/local/bin/sicherung-" + std::to_string(event.row);
        event.parameters = "--ziel /mnt/sicherung --tiefe 3";
        file.Append(FormatJournalLine(event), &error);
        event.kind = TLaunchEventKind::Ended;
        event.timeMs += 2500;
        event.durationMs = 2500;
        event.exitCode = n % 7 == 0 ? 3 : 0;
        if (withOutput && n % 4 == 0) {
            event.stdoutTail = std::string(4096, 'o');
            event.stderrTail = std::string(n % 8 == 0 ? 4096 : 100, 'e');
        } else if (withOutput) {
            event.stdoutTail = "12 Dateien gesichert\n";
        }
        file.Append(FormatJournalLine(event), &error);
        QFileInfo older(QString::fromStdString(path + ".1"));
        // Stop right before the current file would rotate once more.
        const qint64 size = QFileInfo(QString::fromStdString(path)).size();
        const int rotated = older.exists() ? 1 : 0;
        if (rotated >= rotations && size + 12000 > static_cast<qint64>(kJournalSizeLimit)) break;
        if (n > 10'000'000) break;
    }
}

double OpenOnce(const std::string& path, int* launches) {
    QElapsedTimer timer;
    timer.start();
    THistoryDialog dialog(path);
    TPaintWatch watch;
    dialog.Table()->viewport()->installEventFilter(&watch);
    dialog.ShowFor(std::nullopt, {}, false);
    while (!watch.painted) QApplication::processEvents(QEventLoop::AllEvents, 5);
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    *launches = dialog.Model()->rowCount();
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    for (const int rotations : {0, 1}) {
        for (const bool withOutput : {false, true}) {
            QTemporaryDir dir;
            const std::string path = dir.filePath("Tarvimo.cfg.journal").toStdString();
            FillJournal(path, withOutput, rotations);
            const qint64 bytes = QFileInfo(QString::fromStdString(path)).size() +
                                 QFileInfo(QString::fromStdString(path + ".1")).size();
            std::vector<double> times;
            int launches = 0;
            for (int run = 0; run < 7; ++run) times.push_back(OpenOnce(path, &launches));
            std::sort(times.begin(), times.end());
            std::printf(
                "%-12s %-6s %8lld bytes %6d launches: open to first paint %7.1f ms (median of 7, "
                "fastest %.1f, slowest %.1f)\n",
                rotations ? "journal-2MB" : "journal-1MB", withOutput ? "mixed" : "short",
                static_cast<long long>(bytes), launches, times[3], times.front(), times.back());
        }
    }
    return 0;
}
