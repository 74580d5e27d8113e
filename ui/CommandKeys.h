#pragma once
// The keys of the window's commands, the toolbar's and the row menu's, in one table: the
// shortcuts, the hints that name them and the row menu's key column all come from it.
// A shortcut of the window also fires while a cell editor is open, except for a key the
// editor takes for its text: Strg+Entf deletes a word there, and the editor keeps Einfg
// to itself; outside the editor both act as everywhere. No other key here means anything
// to a line edit on any desktop's key scheme.

#include <QKeySequence>
#include <QList>
#include <QString>

enum class TCommand {
    // The toolbar, left to right.
    Quit,
    Save,
    RemoveRow,
    AddRow,
    RunNow,  // the program alone, without its parameters
    SchedulerSwitch,
    Help,
    // The whole history.
    History,
    // The row menu, on the current row.
    RowRunNow,  // "Jetzt ausführen": the row as scheduled, with its parameters
    RowHistory,
    RowSwitch,
    ChooseProgram,
    RunOptions,  // "Optionen…": the row's run options in their dialog
};

inline constexpr TCommand kCommands[] = {
    TCommand::Quit,       TCommand::Save,      TCommand::RemoveRow,
    TCommand::AddRow,     TCommand::RunNow,    TCommand::SchedulerSwitch,
    TCommand::Help,       TCommand::History,   TCommand::RowRunNow,
    TCommand::RowHistory, TCommand::RowSwitch, TCommand::ChooseProgram,
    TCommand::RunOptions,
};

// The command's keys, the one its hint names first.
QList<QKeySequence> CommandKeys(TCommand command);

// A key as the German keyboard names it: "Strg+Umschalt+H", "Entf", "Einfg", "F5".
QString KeyText(const QKeySequence& key);

// A hint followed by its command's keys: "Eintrag hinzufügen (Strg+N, Einfg)".
QString HintWithKeys(const QString& hint, TCommand command);
