// Speed figures of the window with a large schedule, printed, not judged:
//   start to a shown window (empty schedule, large schedule, and the load alone),
//   one keystroke in a cell (mask, Modified, autosize), scrolling a page (the rows and
//   their marker pictures repainted), a sort by the next-run column.
// Usage: ui_bench [rows]   (runs offscreen unless QT_QPA_PLATFORM says otherwise)
#include <malloc.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/ScheduleTable.h"
#include "storage/ScheduleFile.h"
#include "ui/MessageBoxes.h"
#include "ui/Unit1.h"
#include "ui/ScheduleModel.h"
#include "ui/grid/SortGrid.h"

namespace {

double Milliseconds(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// Hands the memory freed by earlier runs back to the system. A started program has
// never touched the pages its table lands in, and on a machine where a page's first
// touch is slow that is a large part of a start: a run must not reuse the warm pages
// of the run before, or it measures a start no user ever sees.
void ColdMemory() {
    malloc_trim(0);
}

void MakeSchedule(const QString& fileName, int rows) {
    const std::string command = std::string("python3 '") + TARVIMO_MAKE_SCHEDULE + "' " +
                                std::to_string(rows) + " > '" + fileName.toStdString() + "'";
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "cannot make the schedule\n");
        std::exit(1);
    }
}

// Builds the window and shows it, until its first paint has been handled.
double StartWindow(const QString& schedule, const QString& legacy, std::unique_ptr<TForm1>& form) {
    ColdMemory();
    QElapsedTimer timer;
    timer.start();
    form = std::make_unique<TForm1>(schedule.toStdString(), legacy.toStdString());
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get())) std::fprintf(stderr, "window not exposed\n");
    QApplication::processEvents();
    return Milliseconds(timer);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    const QString legacy = dir.filePath("Scheduler.cfg");
    const QString empty = dir.filePath("empty.cfg");
    const QString large = dir.filePath("large.cfg");
    MakeSchedule(empty, 0);
    MakeSchedule(large, rows);

    std::unique_ptr<TForm1> form;
    StartWindow(empty, legacy, form);  // warms up fonts and styles
    form.reset();
    double emptyStart = 1e9, largeStart = 1e9, load = 1e9;
    for (int run = 0; run < 3; ++run) {
        emptyStart = std::min(emptyStart, StartWindow(empty, legacy, form));
        form.reset();
        QElapsedTimer timer;
        {
            tarvimo::TScheduleTable table;
            ColdMemory();
            timer.start();
            tarvimo::LoadDelimitedFile(table, large.toStdString(), tarvimo::kScheduleDelimiter);
            load = std::min(load, Milliseconds(timer));
        }
        {
            tarvimo::TScheduleTable small;
            TScheduleModel model(small);
            QFont font;
            font.setPixelSize(11);
            font.setKerning(false);
            model.SetMeasureFont(font);
            ColdMemory();
            timer.start();
            model.BeginBulkChange();
            tarvimo::LoadDelimitedFile(small, large.toStdString(), tarvimo::kScheduleDelimiter);
            const double reload = Milliseconds(timer);
            model.EndBulkChange();
            if (run == 2) std::printf("load into the model          %8.1f ms\n", reload);
            if (run == 2)
                std::printf("measuring every cell         %8.1f ms\n", Milliseconds(timer) - reload);
            ColdMemory();
            timer.restart();
            TSortGrid grid;
            grid.SetGridModel(&model);
            grid.show();
            QApplication::processEvents();
            if (run == 2) std::printf("bare grid shown              %8.1f ms\n", Milliseconds(timer));
        }
        largeStart = std::min(largeStart, StartWindow(large, legacy, form));
        if (run < 2) form.reset();
    }
    std::printf("rows                         %d\n", rows);
    std::printf("start, empty schedule        %8.1f ms\n", emptyStart);
    std::printf("load alone                   %8.1f ms\n", load);
    std::printf("start, large schedule        %8.1f ms  (the whole process: bench/ui/start_to_paint.py)\n",
                largeStart);

    TSortGrid* grid = form->StringGrid1;
    QApplication::setActiveWindow(form.get());
    if (!QTest::qWaitForWindowActive(form.get())) std::fprintf(stderr, "window not active\n");
    // The typed dates are nonsense: the date question is answered Yes without a box.
    TMessageBoxes::Script({QMessageBox::Yes, QMessageBox::Yes, QMessageBox::Yes});
    grid->setFocus();
    const QString nextRun = form->Model()->CellText(3, rows / 2);
    grid->SetCurrentCell(3, rows / 2);
    grid->ShowEditor();
    QLineEdit* editor = grid->Editor();
    editor->setCursorPosition(0);
    const int keys = 200;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < keys; ++i) {
        QTest::keyClick(editor, static_cast<char>('0' + i % 10));
        QApplication::processEvents();  // the repaint belongs to the keystroke
    }
    const double dateKey = Milliseconds(timer) / keys;
    QTest::keyClick(editor, Qt::Key_Escape);
    grid->SetCurrentCell(1, rows / 2);
    grid->ShowEditor();
    editor = grid->Editor();
    timer.restart();
    for (int i = 0; i < keys; ++i) {
        QTest::keyClick(editor, i % 2 ? Qt::Key_Backspace : Qt::Key_W);
        QApplication::processEvents();
    }
    const double textKey = Milliseconds(timer) / keys;
    QTest::keyClick(editor, Qt::Key_Escape);
    form->Model()->SetCellText(3, rows / 2, nextRun);  // the sort below needs every date valid
    std::printf("keystroke, masked date cell  %8.3f ms  (target < 2 ms)\n", dateKey);
    std::printf("keystroke, widest-text cell  %8.3f ms  (target < 2 ms)\n", textKey);

    QScrollBar* bar = grid->verticalScrollBar();
    const int pages = 200;
    timer.restart();
    for (int i = 1; i <= pages; ++i) {
        bar->setValue(i * bar->pageStep() % (bar->maximum() + 1));
        QApplication::processEvents();  // the repaint belongs to the step
    }
    std::printf("scrolling a page             %8.3f ms\n", Milliseconds(timer) / pages);

    for (int run = 0; run < 2; ++run) {
        timer.restart();
        grid->SortByColumn(3);
        QApplication::processEvents();
        std::printf("sort by next run (%s)  %8.1f ms  (target < 150 ms)\n",
                    grid->SortAscending() ? "ascending " : "descending", Milliseconds(timer));
    }
    form->Table().SetModified(false);
    return 0;
}
