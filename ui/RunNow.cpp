/*
 * Starts a row's program on demand through the launcher. RunRowNow launches the program text and
 * reports a failure itself, whereas RunRowAsScheduled builds the row's full launch and leaves the
 * outcome to its caller, showing nothing.
 */
#include "ui/RunNow.h"

#include <string>

#include "core/Launcher.h"
#include "core/RowLaunch.h"
#include "core/ScheduleTable.h"
#include "ui/MessageBoxes.h"
#include "ui/ScheduleModel.h"

void RunRowNow(const tarvimo::TScheduleTable& table, tarvimo::TLauncher& launcher, int row, QWidget* parent) {
    if (row < 0 || row >= table.RowCount()) return;
    const tarvimo::TColumnMap columns = tarvimo::ResolveColumns(table);
    const std::string program(table.GetCell(columns.program, row));
    if (tarvimo::IsBlankText(program)) return;
    const std::string description = table.GetCell(columns.description, row);
    if (!launcher.LaunchRow({row, 0, description, tarvimo::TLaunchTrigger::Button}, program, {}))
        ShowRunAtOnceFailure(parent, TScheduleModel::BytesToText(program));
}

std::optional<bool> RunRowAsScheduled(const tarvimo::TScheduleTable& table, tarvimo::TLauncher& launcher,
                                      int row) {
    // Row 0 holds the captions, so the data rows run from 1 to RowCount - 1.
    if (row < 1 || row >= table.RowCount()) return std::nullopt;
    const tarvimo::TRowLaunch launch = tarvimo::RowLaunchOf(table, tarvimo::ResolveColumns(table), row);
    // Kept apart from a failed start: nullopt means that no start was tried, false that one was
    // tried and failed. TRowActions::RunRow relies on the difference.
    if (tarvimo::IsBlankText(launch.program)) return std::nullopt;
    return tarvimo::StartRowLaunch(launcher, launch, 0, tarvimo::TLaunchTrigger::RunNow);
}

void ShowRunAtOnceFailure(QWidget* parent, const QString& program) {
    TMessageBoxes::Error(parent, QStringLiteral("Fehler beim \u00d6ffnen"),
                         program + QStringLiteral(" konnte nicht ausgef\u00fchrt werden!"));
}
