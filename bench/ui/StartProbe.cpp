// The program's start as a whole process, up to the first paint of its window: built as
// the program builds it, then an immediate exit. It prints when the first frame was
// painted; start_to_paint.py runs it and times exec to that moment, the time a user
// waits for the window.
//
// Usage: start_probe <schedule file>          start, paint, exit
//        start_probe --load <schedule file>   print how long reading the file takes here
#include <QElapsedTimer>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/ScheduleTable.h"
#include "storage/ScheduleFile.h"
#include "ui/Application.h"
#include "ui/Unit1.h"
#include "bench/ui/FirstFrameExit.h"
#include "ui/WindowPictures.h"

namespace {

int PrintLoadTime(const std::string& schedule) {
    tarvimo::TScheduleTable table;
    QElapsedTimer timer;
    timer.start();
    tarvimo::LoadDelimitedFile(table, schedule, tarvimo::kScheduleDelimiter);
    std::printf("%.3f\n", static_cast<double>(timer.nsecsElapsed()) / 1e6);
    return table.RowCount() > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--load") == 0) return PrintLoadTime(argv[2]);
    if (argc != 2) {
        std::fprintf(stderr, "usage: start_probe [--load] <schedule file>\n");
        return 2;
    }
    const std::string schedule = argv[1];
    TApplication application(argc, argv);
    application.LoadGermanTranslation();
    application.setWindowIcon(ApplicationIcon());
    // No legacy file: the probe measures the schedule file alone.
    TForm1 form(schedule, schedule + ".no-legacy-file");
    form.winId();  // the native window exists, so the filter sits on it before it is shown
    TExitAfterFirstFrame exitAfterFirstFrame;
    form.windowHandle()->installEventFilter(&exitAfterFirstFrame);
    form.show();
    return application.exec();
}
