#pragma once
// The main window: owns the schedule's document and everything that shows or drives it,
// and holds the program's handlers under their names. The rules live in core, storage and
// the document; each handler here only connects them to the window.

#include <QList>
#include <QMainWindow>
#include <QPixmap>
#include <cstdint>
#include <memory>
#include <string>

#include "core/Clock.h"
#include "core/DesktopLauncher.h"
#include "core/ScheduleTable.h"
#include "core/SchedulerTick.h"
#include "document/ScheduleDocument.h"
#include "document/SchedulerRecord.h"
#include "journal/LaunchJournal.h"
#include "ui/CloseRule.h"
#include "ui/HTMLhelpRouter.h"
#include "ui/ScheduleFollower.h"
#include "ui/WindowLauncher.h"
#include "ui/grid/CellPainter.h"

enum class TCommand;
class TFailureNotice;
class TLaunchHistory;
class QStatusBar;
class QTimer;
class QToolButton;
class TRowActions;
class TOKHelpBottomDlg;
class TScheduleModel;
class TSortGrid;
class TStatusPanels;
class TSystray;
class TTableEdits;

class TForm1 : public QMainWindow, private TCellPainter {
    Q_OBJECT
public:
    // A schedule file and an older record file, the system's clock and the desktop's
    // launcher.
    TForm1(std::string scheduleFileName, std::string legacyFileName, QWidget* parent = nullptr);
    // The same with another clock and launcher (tests), which must outlive the window.
    TForm1(std::string scheduleFileName, std::string legacyFileName, const tarvimo::TClock& clock,
           tarvimo::TLauncher& launcher, QWidget* parent = nullptr);
    ~TForm1() override;

    // Components, named as everywhere in the program (also their object names).
    QWidget* Panel1 = nullptr;  // the toolbar strip, 33 px (a tool bar to a screen reader)
    QTimer* Timer1 = nullptr;
    TSystray* Systray1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QToolButton* SpeedButton1 = nullptr;  // run the current row's program now
    QToolButton* SpeedButton2 = nullptr;  // save
    QToolButton* SpeedButton3 = nullptr;  // quit
    QToolButton* SpeedButton4 = nullptr;  // remove the current row
    QToolButton* SpeedButton5 = nullptr;  // scheduler on (down) and off (up)
    TSortGrid* StringGrid1 = nullptr;
    QToolButton* SpeedButton6 = nullptr;  // add a row below the current row
    QToolButton* SpeedButton7 = nullptr;  // help
    std::unique_ptr<THTMLhelpRouter> HTMLhelpRouter1;
    QList<QPixmap> ilImages;  // the four marker images, 16 x 16 (sharp on a scaled screen)

    // The cycle dialog, made the first time it is asked for and kept for the run: it
    // keeps nothing of its own between openings, and the start does without it.
    TOKHelpBottomDlg* OKHelpBottomDlg = nullptr;
    TOKHelpBottomDlg& CycleDialog();

    tarvimo::TScheduleTable& Table() { return document_.Table(); }
    const tarvimo::TScheduleTable& Table() const { return document_.Table(); }
    TScheduleModel* Model() const { return model_; }
    // The document's verbs with the grid around them (ui/TableEdits.h).
    TTableEdits& Edits() { return *edits_; }
    tarvimo::TLauncher& Launcher() { return launcher_; }
    // The launch journal of this schedule, and what the window keeps of it.
    const std::shared_ptr<tarvimo::TLaunchJournal>& Journal() const { return journal_; }
    TLaunchHistory* LaunchHistory = nullptr;
    // Reads the file again when another program changed it.
    TScheduleFollower* ScheduleFollower = nullptr;
    // The row's context menu and the history window.
    TRowActions* RowActions = nullptr;
    std::int32_t& HoldOffTicks() { return tick_.HoldOffTicks; }
    const std::string& ScheduleFileName() const { return document_.FileName(); }
    tarvimo::TScheduleSession& Session() { return document_.Session(); }
    // The lock that keeps a second scheduler (tarvimo-cli run) off this schedule file.
    const tarvimo::TSchedulerLock& SchedulerLock() const { return document_.SchedulerLock(); }
    // Panel 0 holds the clock of the last full tick also while the window does not show it.
    QString StatusText(int panel) const;

    // The program's own close (the quit command, SIGTERM): runs the close query and
    // closes unless the save failed. True when the window closed.
    bool RequestClose();
    // The end of a session that allows no question: a changed table is saved all the
    // same, and what the file held before (another program's version or the window's
    // own) is kept as a backup; said on standard error and in the status bar.
    void SessionEndUnattended();

    // Handlers driven from outside the window's own widgets as well.
    void Timer1Timer();
    void Button1Click();
    void SpeedButton6Click();

signals:
    // A press of any button on a data cell of the column captioned "Zyklus".
    void cycleCellPressed(int col, int row);
    // A press of any button on a data cell of the column captioned "Optionen".
    void optionsCellPressed(int row);
    // The close query let the window close: the program ends.
    void formClosed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Handlers.
    void FormCreate();
    void FormActivate();
    void FormCloseQuery(bool& canClose);
    void StringGrid1GetEditMask(int col, int row, QString& value);
    void StringGrid1SetEditText(int col, int row, const QString& value);
    void StringGrid1CellValidate(int col, int row, QString& value, bool& valid);
    void StringGrid1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int col, int row);
    void StringGrid1GetCellFormat(int col, int row, bool& defaultDrawing);
    void StringGrid1DrawCell(int col, int row, const QRect& rect, QPainter& canvas);
    void Button2Click();
    void Button3Click();
    void SpeedButton4Click();
    void SpeedButton5Click();
    void SpeedButton7Click();
    // The cycle dialog for one cell: prefilled from it, written back on OK only.
    void EditCycleCell(int col, int row);
    // Runs FormCloseQuery; false when it or its save refuses the closing.
    bool CloseQueryAllows();
    // The end of the desktop session: the close query with its prompt, then the close.
    void SessionEnd();

    // TCellPainter: the grid's drawing questions go to the handlers.
    void GetCellFormat(int col, int row, bool& defaultDrawing) override {
        StringGrid1GetCellFormat(col, row, defaultDrawing);
    }
    void DrawCell(int col, int row, const QRect& rect, QPainter& canvas) override {
        StringGrid1DrawCell(col, row, rect, canvas);
    }

    void RemoveSystemMenuCommand(quint16 command);
    void CreateClient(const QFont& cellFont);
    void CreateStatusBar();
    void CreateTimer();
    void ConnectGrid();
    void ConnectSessionEnd();
    // The table's edits, the file's follower, the row's commands and the drop.
    void CreateHelpers();
    void CreateSpeedButtons();
    void CreateShortcuts();
    QToolButton* SpeedButton(int number, int x, const QString& hint, TCommand command,
                             void (TForm1::*handler)());
    static void SetHint(QToolButton* button, const QString& hint, TCommand command);
    bool SchedulerLockHeld();
    // The document read the file again: the column limit, the widths and the grid's
    // baseline follow the table read.
    void ShowTableRead();
    void TakeOverSchedule();
    // False when the user chose not to save over another program's version.
    bool SaveSchedule(TSaveAsk ask);
    bool CaptionIs(int col, std::string_view caption) const;
    // The toolbar's pictures and ilImages for the palette as it is.
    void ShowPictures();
    // A column's widest text and 10 pixels more: its width wherever there is room.
    int WantedColumnWidth(int col) const;
    // Every shown column as wide as its widest text, the marker column 18 pixels; the
    // widest give way where the columns would not all fit the window.
    void FitColumnWidths();
    // The window's size and place at the start, kept for the next one when it closes.
    void PlaceWindow();
    // Reads the schedule file (an interrupted save put right first) and the older record
    // file into the table; the notes about the file go to the status bar.
    void LoadSchedule();
    void ConnectJournal();
    void TakeMissed(const tarvimo::TTickOutcome& outcome);
    // Whether a program cell's text can run, for its check; and the check's question.
    bool ProgramRuns(const std::string& program);
    bool AskToKeepProgram();

    // The open schedule: the table, its file's reads and saves, the scheduler lock, and
    // the policy for outside changes.
    tarvimo::TScheduleDocument document_;
    std::string legacyFileName_;
    tarvimo::TSystemClock systemClock_;
    // Also asked whether a program text names something that can be run.
    tarvimo::TDesktopLauncher desktopLauncher_;
    // The desktop launcher as the window launches: documents asked about beforehand.
    TWindowLauncher windowLauncher_;
    std::shared_ptr<tarvimo::TLaunchJournal> journal_;
    // What the tick keeps beside it: runs still running, started already, missed, to retry.
    std::unique_ptr<tarvimo::TSchedulerRecord> record_;
    const tarvimo::TClock& clock_;
    tarvimo::TLauncher& launcher_;
    std::unique_ptr<TStatusPanels> status_;
    tarvimo::TSchedulerTick tick_;
    bool waitedForLock_ = false;  // another process held the lock since the window last had it
    TScheduleModel* model_ = nullptr;
    std::unique_ptr<TTableEdits> edits_;
    TFailureNotice* failureNotice_ = nullptr;
    TCloseRule closeRule_;
    bool activated_ = false;
    bool queryDone_ = false;
};
