#include "ui/RunNow.h"

#include <string>

#include "core/Launcher.h"
#include "core/ScheduleTable.h"
#include "ui/MessageBoxes.h"
#include "ui/ScheduleModel.h"

void RunRowNow(const tarvimo::TScheduleTable& table, tarvimo::TLauncher& launcher, int row, QWidget* parent) {
    if (row < 0 || row >= table.RowCount()) return;
    const tarvimo::TColumnMap columns = tarvimo::ResolveColumns(table);
    const std::string program(table.GetCell(columns.program, row));
    if (tarvimo::IsBlankText(program)) return;
    const std::string description = table.GetCell(columns.description, row);
    if (!launcher.LaunchRow({row, 0, description, true}, program, {}))
        ShowRunAtOnceFailure(parent, TScheduleModel::BytesToText(program));
}

void ShowRunAtOnceFailure(QWidget* parent, const QString& program) {
    TMessageBoxes::Error(parent, QStringLiteral("Fehler beim \u00d6ffnen"),
                         program + QStringLiteral(" konnte nicht ausgef\u00fchrt werden!"));
}
