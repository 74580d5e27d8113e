#pragma once
// A row's program started at once, outside its schedule, in two ways:
// - the toolbar's run at once: the program alone, without its parameters; one that cannot
//   be started is said in an error box over `parent`;
// - the row menu's "Jetzt ausführen": the row as the tick would start it, with its
//   parameters (core/RowLaunch.h), journalled as a run now; its next run stays where it is.
//   A failure is noticed as a scheduled run's is: through the journal's failure notice.
// Both find the program by the "Programm" caption, as the tick does, so a moved column is
// never started as a program.

#include <optional>

class QString;
class QWidget;

namespace tarvimo {
class TLauncher;
class TScheduleTable;
}  // namespace tarvimo

// Nothing for a row outside the data rows or one without a program.
void RunRowNow(const tarvimo::TScheduleTable& table, tarvimo::TLauncher& launcher, int row, QWidget* parent);

// The row menu's run: whether the program started; nullopt when there was nothing to start
// (a row outside the data rows, one without a program).
std::optional<bool> RunRowAsScheduled(const tarvimo::TScheduleTable& table, tarvimo::TLauncher& launcher,
                                      int row);

// The error box for a program the run at once could not start (also when the launch
// waited for the desktop's answer about a document and it came back without one).
void ShowRunAtOnceFailure(QWidget* parent, const QString& program);
