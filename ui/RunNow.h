#pragma once
// A row's program started at once, outside its schedule (the toolbar's run, the row
// menu's "Jetzt ausführen"): by the "Programm" caption, as the tick finds it, so a moved
// column is never started as a program. A program that cannot be started is said in an
// error box over `parent`.

class QString;
class QWidget;

namespace tarvimo {
class TLauncher;
class TScheduleTable;
}  // namespace tarvimo

// Nothing for a row outside the data rows or one without a program.
void RunRowNow(const tarvimo::TScheduleTable& table, tarvimo::TLauncher& launcher, int row, QWidget* parent);

// The error box for a program the run at once could not start (also when the launch
// waited for the desktop's answer about a document and it came back without one).
void ShowRunAtOnceFailure(QWidget* parent, const QString& program);
