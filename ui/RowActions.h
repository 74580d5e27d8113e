#pragma once
// The row's commands at hand: a context menu on the grid's data cells ("Jetzt ausführen",
// "Verlauf…", "Einschalten"/"Ausschalten", "Programm wählen…", "Optionen…"), opened by the
// right button outside the marker, "Zyklus" and "Optionen" columns (whose presses toggle
// the row and open the cycle and the run options dialog) and by the menu key or Shift+F10
// on the current cell; each command's key (ui/CommandKeys.h) on the current row; the
// history window, for one row or, with Ctrl+H, for all; and the run options dialog.

#include <QObject>
#include <QPoint>
#include <string>

class QMenu;
class QWidget;
class THistoryDialog;
class TRunOptionsDialog;
class TSortGrid;
class TTableEdits;

namespace tarvimo {
class TLauncher;
}

class TRowActions final : public QObject {
    Q_OBJECT
public:
    // On `grid` in `window`, which takes the commands' keys and is the parent of their
    // dialogs; the row's edits are `edits`', its run `launcher`'s, its history the journal
    // at `journalPath`'s (empty: none).
    TRowActions(QWidget& window, TSortGrid& grid, TTableEdits& edits, tarvimo::TLauncher& launcher,
                std::string journalPath);

    // The menu for a data cell, made current first, at a global position.
    void OpenMenu(int col, int row, const QPoint& globalPos);
    // The history window: with `rowOnly` only this row's launches; a row of 0 offers none
    // to the filter.
    void ShowHistory(int row, bool rowOnly);
    void ShowRowHistory(int row) { ShowHistory(row, true); }
    // The whole history, the row offered to the filter.
    void ShowAllHistory(int row) { ShowHistory(row, false); }
    // "Jetzt ausführen": the row's program with its parameters, as the tick would start it;
    // its next run stays. A row without a program starts nothing and says nothing.
    void RunRow(int row);
    // Switches the row off, or on again, as a press on its marker does.
    void SwitchRow(int row);
    // A file dialog whose choice goes into the row's "Programm" cell as typing would put
    // it there, checked as a typed program is.
    void ChooseProgram(int row);
    // "Optionen…" and a press on an "Optionen" cell: the row's run options in their
    // dialog, written back on OK only (the column made when the row is the first to have
    // any). A second call while the dialog is open is dropped.
    void EditRunOptions(int row);

    // Made at first use; null before.
    THistoryDialog* History() const { return history_; }
    TRunOptionsDialog* RunOptions() const { return runOptions_; }

signals:
    // "Jetzt ausführen" could not start the row's program; the journal has the reason.
    void runFailed(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OpenMenuOnCurrentCell();
    void SetProgram(int row, const QString& path);

    QWidget& window_;
    TSortGrid& grid_;
    TTableEdits& edits_;
    tarvimo::TLauncher& launcher_;
    std::string journalPath_;
    THistoryDialog* history_ = nullptr;
    TRunOptionsDialog* runOptions_ = nullptr;
};
