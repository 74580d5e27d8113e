/*
 * Runs commands on a grid row, reached by shortcuts on the window, by the context menu or by a
 * direct call. The event filter turns menu keys and context menu events into OpenMenu, which makes
 * the cell current and builds a menu whose actions run queued through RunHandler. A row is held
 * only as a number while the menu or a dialog is open, so it is checked against the table again
 * before it is used. The history and run options dialogs are made once and reused, whereas the
 * menu and the file dialog delete themselves on closing.
 */
#include "ui/RowActions.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QShortcut>

#include "core/Cp1252.h"
#include "ui/CommandKeys.h"
#include "ui/HistoryDialog.h"
#include "ui/MessageBoxes.h"
#include "ui/ProgramRows.h"
#include "ui/RunHandler.h"
#include "ui/RunNow.h"
#include "ui/RunOptionsDialog.h"
#include "ui/ScheduleModel.h"
#include "ui/TableEdits.h"
#include "ui/grid/SortGrid.h"

TRowActions::TRowActions(QWidget& window, TSortGrid& grid, TTableEdits& edits, tarvimo::TLauncher& launcher,
                         std::string journalPath)
    : QObject(&window),
      window_(window),
      grid_(grid),
      edits_(edits),
      launcher_(launcher),
      journalPath_(std::move(journalPath)) {
    // Key presses arrive at the grid and mouse requests at its viewport, so both are watched; the
    // filter tells them apart by `watched`.
    grid_.installEventFilter(this);
    grid_.viewport()->installEventFilter(this);
    // The row menu's commands on the current row.
    const std::pair<TCommand, void (TRowActions::*)(int)> keys[] = {
        {TCommand::RowRunNow, &TRowActions::RunRow},
        {TCommand::History, &TRowActions::ShowAllHistory},
        {TCommand::RowHistory, &TRowActions::ShowRowHistory},
        {TCommand::RowSwitch, &TRowActions::SwitchRow},
        {TCommand::ChooseProgram, &TRowActions::ChooseProgram},
        {TCommand::RunOptions, &TRowActions::EditRunOptions},
    };
    for (const auto& [command, run] : keys) {
        for (const QKeySequence& key : CommandKeys(command)) {
            auto* shortcut = new QShortcut(key, &window_);
            connect(shortcut, &QShortcut::activated, this, [this, command, run] {
                // The row is read when the key is pressed, not when the shortcut is connected. Row
                // 0 holds the captions, so a table with a RowCount of 4 accepts rows 1 to 3. The
                // whole history needs no row and opens regardless.
                const int row = grid_.Row();
                const bool onRow = row >= 1 && row < edits_.Table().RowCount();
                if (onRow || command == TCommand::History) RunHandler([&] { (this->*run)(row); });
            });
        }
    }
}

// Returning true ends the event here, so the grid does not handle it a second time; false lets it
// go on as usual.
bool TRowActions::eventFilter(QObject* watched, QEvent* event) {
    TSortGrid* grid = &grid_;
    if (event->type() == QEvent::KeyPress && watched == grid) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool menuKey = key->key() == Qt::Key_Menu ||
                             (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier);
        if (!menuKey) return false;
        OpenMenuOnCurrentCell();
        return true;
    }
    if (event->type() != QEvent::ContextMenu) return false;
    auto* request = static_cast<QContextMenuEvent*>(event);
    if (request->reason() != QContextMenuEvent::Mouse) {
        // The window system may send one after the menu key that opened the menu already.
        if (watched == grid && !QApplication::activePopupWidget()) OpenMenuOnCurrentCell();
        return watched == grid;
    }
    if (watched != grid->viewport()) return false;
    // The event's position is relative to the widget that received it, and indexAt expects
    // viewport coordinates. That is why a mouse request reaching the grid itself was turned away
    // above.
    const QModelIndex cell = grid->indexAt(request->pos());
    if (!cell.isValid()) return true;
    const int col = grid->GridModel()->GridCol(cell), row = grid->GridModel()->GridRow(cell);
    // A press in the "Zyklus" or "Optionen" column opens its dialog, with every button.
    const std::string caption = edits_.Table().GetCell(col, 0);
    if (caption == tarvimo::kCaptionCycle || caption == tarvimo::kCaptionOptions) return true;
    RunHandler([&] { OpenMenu(col, row, request->globalPos()); });
    return true;
}

void TRowActions::OpenMenuOnCurrentCell() {
    TSortGrid* grid = &grid_;
    const int col = grid->Col(), row = grid->Row();
    if (col < 0 || row < 1) return;
    const QRect cell = grid->CellRect(col, row);
    // CellRect may come back empty; the menu then opens at the viewport's top left corner.
    const QPoint at = cell.isEmpty() ? QPoint(0, 0) : cell.bottomLeft();
    RunHandler([&] { OpenMenu(col, row, grid->viewport()->mapToGlobal(at)); });
}

void TRowActions::OpenMenu(int col, int row, const QPoint& globalPos) {
    TSortGrid* grid = &grid_;
    grid->HideEditor();
    // The menu's commands act on the current row, as the toolbar's do.
    if (grid->Col() != col || grid->Row() != row) grid->SetCurrentCell(col, row);
    if (grid->Row() != row) return;  // a check of the cell left kept the old one

    const tarvimo::TScheduleTable& table = edits_.Table();
    const tarvimo::TColumnMap columns = tarvimo::ResolveColumns(table);
    const bool hasProgram = !tarvimo::IsBlankText(table.GetCell(columns.program, row));
    // The marker in column 0 decides whether the switch command reads "Einschalten" or
    // "Ausschalten".
    const bool off = table.GetCell(0, row) == tarvimo::kMarkerOff;

    auto* menu = new QMenu(grid);
    menu->setObjectName(QStringLiteral("RowMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Each command runs once the menu has closed, on the row it was opened for. The menu
    // shows each one's key (the window's shortcut; a context menu's own keys never fire).
    const auto add = [&](const QString& text, TCommand key, auto command) {
        QAction* action = menu->addAction(text);
        action->setShortcuts(CommandKeys(key));
        action->setShortcutVisibleInContextMenu(true);
        // The row and the command are copied into the connection and the receiver is this object,
        // not the menu, so the queued call still arrives after the menu has deleted itself.
        connect(
            action, &QAction::triggered, this,
            [this, row, command] {
                if (row < edits_.Table().RowCount()) RunHandler([&] { command(row); });
            },
            Qt::QueuedConnection);
        return action;
    };
    add(QStringLiteral("&Jetzt ausf\u00fchren"), TCommand::RowRunNow, [this](int at) {
        // The current row may have changed before the queued call arrives. The program runs only
        // if the grid agrees to go back to the row the menu was opened for.
        if (grid_.Row() != at) grid_.SetCurrentCell(grid_.Col(), at);
        if (grid_.Row() == at) RunRow(at);
    })->setEnabled(hasProgram);
    add(QStringLiteral("&Verlauf\u2026"), TCommand::RowHistory, [this](int at) { ShowRowHistory(at); });
    add(off ? QStringLiteral("&Einschalten") : QStringLiteral("&Ausschalten"), TCommand::RowSwitch,
        [this](int at) { SwitchRow(at); });
    add(QStringLiteral("&Programm w\u00e4hlen\u2026"), TCommand::ChooseProgram,
        [this](int at) { ChooseProgram(at); });
    add(QStringLiteral("&Optionen\u2026"), TCommand::RunOptions, [this](int at) { EditRunOptions(at); });
    // popup returns at once, so nothing that the actions use later may refer to this method's
    // locals.
    menu->popup(globalPos);
}

void TRowActions::RunRow(int row) {
    // The result has three states: nullopt, for nothing to start, does not equal false and stays
    // silent, so only a failed start emits the signal.
    if (RunRowAsScheduled(edits_.Table(), launcher_, row) == false) emit runFailed(row);
}

// As a press does, the editor closes first, keeping its text: an Escape meant for it
// would otherwise take back the switch's change mark along with the text.
void TRowActions::SwitchRow(int row) {
    grid_.HideEditor();
    edits_.SwitchRow(row);
}

void TRowActions::ShowHistory(int row, bool rowOnly) {
    if (!history_) history_ = new THistoryDialog(journalPath_, &window_);
    const tarvimo::TScheduleTable& table = edits_.Table();
    const tarvimo::TColumnMap columns = tarvimo::ResolveColumns(table);
    std::optional<THistoryRow> key;
    QString name;
    // Only a data row with a program yields a key and a name. For row 0, or a row whose program is
    // blank, the window is opened with an empty key.
    if (row >= 1 && row < table.RowCount()) {
        const std::string program = table.GetCell(columns.program, row);
        const std::string description = table.GetCell(columns.description, row);
        if (!tarvimo::IsBlankText(program)) {
            key = tarvimo::RowLaunchesOf(table, columns, row);
            // Row 3 with the description Backup is named "Zeile 3 (Backup)"; when the description
            // is blank, the program stands in the brackets.
            name = QStringLiteral("Zeile %1 (%2)")
                       .arg(row)
                       .arg(TScheduleModel::BytesToText(tarvimo::IsBlankText(description) ? program
                                                                                          : description));
        }
    }
    history_->ShowFor(key, name, rowOnly);
}

void TRowActions::ChooseProgram(int row) {
    const tarvimo::TColumnMap columns = tarvimo::ResolveColumns(edits_.Table());
    const QString current = TScheduleModel::BytesToText(edits_.Table().GetCell(columns.program, row));
    // With /opt/tool/run in the cell the dialog opens in /opt/tool. An empty cell or a bare
    // program name is not absolute and opens the home directory.
    const QFileInfo standing(current);
    auto* dialog = new QFileDialog(&window_, QStringLiteral("Programm w\u00e4hlen"),
                                   standing.isAbsolute() ? standing.absolutePath() : QDir::homePath());
    dialog->setObjectName(QStringLiteral("ProgramFileDialog"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Queued: the path goes in once the dialog has closed and the grid has its focus back.
    connect(
        dialog, &QFileDialog::fileSelected, this,
        [this, row](const QString& path) { RunHandler([&] { SetProgram(row, path); }); },
        Qt::QueuedConnection);
    dialog->open();
}

void TRowActions::EditRunOptions(int row) {
    // The one dialog object is shared between calls, so a second call while it is visible would
    // refill the controls and discard what has been set in them.
    if ((runOptions_ != nullptr && runOptions_->isVisible()) || row < 1 || row >= edits_.Table().RowCount())
        return;
    grid_.HideEditor();
    if (!runOptions_) runOptions_ = new TRunOptionsDialog(&window_);
    // A negative column means the table has no options column; the row then counts as having an
    // empty cell.
    const int col = tarvimo::ResolveColumns(edits_.Table()).options;
    const std::string cell = col < 0 ? std::string() : edits_.Table().GetCell(col, row);
    const std::optional<std::string> options = runOptions_->EditOptions(cell);
    // Text equal to the cell's writes nothing, so OK without a change leaves the table alone. The
    // row is checked again in case the table shrank while the dialog was open.
    if (options && *options != cell && row < edits_.Table().RowCount()) edits_.SetRunOptions(row, *options);
}

void TRowActions::SetProgram(int row, const QString& path) {
    // This runs queued after the file dialog has closed, so the row captured when it opened may no
    // longer exist.
    if (path.isEmpty() || row < 1 || row >= edits_.Table().RowCount()) return;
    // Refused before anything is touched: the editor, the current cell and the old program stay as
    // they are.
    if (!StorableProgram(path)) {
        TMessageBoxes::Error(
            &window_, QStringLiteral("Programm w\u00e4hlen"),
            QStringLiteral(
                "Der Pfad \u201e%1\u201c l\u00e4sst sich nicht in die Zeitplandatei "
                "schreiben, da er Steuerzeichen (etwa Tabulatoren oder Zeilenumbr\u00fcche) oder Zeichen "
                "au\u00dferhalb von Windows-1252 enth\u00e4lt.")
                .arg(path));
        return;
    }
    const int col = tarvimo::ResolveColumns(edits_.Table()).program;
    grid_.HideEditor();
    // What was typed elsewhere is judged first, in its own cell.
    grid_.ValidateCell();
    grid_.SetCurrentCell(col, row);
    // Comes after the move to the cell and before PutText, so it sees the old program and not the
    // new path.
    grid_.TakeBaseline();
    edits_.PutText(col, row, path);
    // As when leaving the cell: a program that cannot run is asked about.
    grid_.ValidateCell();
}
