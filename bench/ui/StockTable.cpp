// The reference for the window's figures: a stock Qt 6 window with a table view of the
// same rows, and nothing else (no timer, no tray, no file follower). What it costs to
// start and to sit idle is what any Qt table window costs.
//
// Usage: stock_table <schedule file>                    show it until killed
//        stock_table --exit-after-first-frame <file>    print when the first frame was painted, exit
#include <time.h>

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/ui/FirstFrameExit.h"

namespace {

// The schedule's lines as rows of text, Latin-1 as near enough for a reference.
void LoadRows(QStandardItemModel& model, const char* path) {
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly)) return;
    int row = 0;
    while (!file.atEnd()) {
        const QList<QByteArray> cells = file.readLine().trimmed().split('\t');
        if (model.columnCount() < cells.size()) model.setColumnCount(static_cast<int>(cells.size()));
        model.setRowCount(row + 1);
        for (int col = 0; col < cells.size(); ++col)
            model.setItem(row, col, new QStandardItem(QString::fromLatin1(cells[col])));
        ++row;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool exitAfterFirstFrame = argc == 3 && std::strcmp(argv[1], "--exit-after-first-frame") == 0;
    if (argc != 2 && !exitAfterFirstFrame) {
        std::fprintf(stderr, "usage: stock_table [--exit-after-first-frame] <schedule file>\n");
        return 2;
    }
    QApplication application(argc, argv);
    QStandardItemModel model;
    LoadRows(model, argv[argc - 1]);
    QTableView view;
    view.setModel(&model);
    view.resize(640, 400);
    view.winId();
    TExitAfterFirstFrame exitFilter;
    if (exitAfterFirstFrame) view.windowHandle()->installEventFilter(&exitFilter);
    view.show();
    return application.exec();
}
