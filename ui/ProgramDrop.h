#pragma once
// Files and URLs dropped onto the grid (from a file manager or a browser) become rows:
// one per item, below the current row, as the add command makes them, with the program,
// its file name as the description and, for a desktop entry, its arguments. Items whose
// program a cell cannot keep are named in an error box and left out.

#include <QObject>

class QMimeData;
class QStatusBar;
class QWidget;
class TSortGrid;
class TTableEdits;

class TProgramDrop final : public QObject {
    Q_OBJECT
public:
    // Drops onto `grid` in `window` (the error box's parent) become rows through `edits`;
    // how many were added is said in `statusBar`.
    TProgramDrop(QWidget& window, TSortGrid& grid, TTableEdits& edits, QStatusBar& statusBar);

    // The rows for what `data` carries; returns how many were added.
    int Drop(const QMimeData& data);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& window_;
    TSortGrid& grid_;
    TTableEdits& edits_;
    QStatusBar& statusBar_;
};
