#include "ui/Unit1.h"

#include <sys/stat.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QSessionManager>
#include <QShortcut>
#include <QShowEvent>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>
#include <optional>
#include <vector>

#include "core/DateTime.h"
#include "journal/JournalFile.h"
#include "journal/LaunchSummary.h"
#include "journal/MissedRuns.h"
#include "storage/LegacyImport.h"
#include "storage/ProgramPlaces.h"
#include "storage/ScheduleFile.h"
#include "ui/BringToFront.h"
#include "ui/CommandKeys.h"
#include "ui/DocumentApplications.h"
#include "ui/FailureNotice.h"
#include "ui/FileNotes.h"
#include "ui/LaunchHistory.h"
#include "ui/MessageBoxes.h"
#include "ui/ProgramDrop.h"
#include "ui/RowActions.h"
#include "ui/RunHandler.h"
#include "ui/RunNow.h"
#include "ui/ScheduleFollower.h"
#include "ui/ScheduleModel.h"
#include "ui/StatusPanels.h"
#include "ui/Systray.h"
#include "ui/TableEdits.h"
#include "ui/TickPlacement.h"
#include "ui/ToolbarPanel.h"
#include "ui/ToolbarPictures.h"
#include "ui/Unit2.h"
#include "ui/WindowGeometry.h"
#include "ui/WindowLauncher.h"
#include "ui/WindowPictures.h"
#include "ui/grid/ColumnWidths.h"
#include "ui/grid/SortGrid.h"

namespace {

constexpr quint16 kCloseCommand = 0xF060;
const char* const kNextRunMask = "00/00/0000 00:00";
// Windows-1252, as every status text.
constexpr std::string_view kSchedulerElsewhere = "Scheduler l\xE4uft bereits in einem anderen Prozess";
constexpr std::string_view kNothingLockable = "Keine Sperre m\xF6glich: Scheduler startet keine Programme";
// A close the window refuses says what ends the program instead, for as long.
constexpr int kRefusedCloseNoticeMs = 30000;

bool FileExists(const std::string& fileName) {
    struct stat info {};
    return ::stat(fileName.c_str(), &info) == 0;
}

// A launch asks about a document once the window's launcher has its answer (a desktop
// that did not answer in time: none).
bool WindowHasApplicationFor(const std::string& path) {
    return DocumentApplications().Known(path).value_or(false);
}

// A program cell just left: a document whose answer is still coming is not called
// unrunnable on a guess; the answer is being asked for now, and a launch waits for it.
bool CellHasApplicationFor(const std::string& path) {
    return DocumentApplications().Known(path).value_or(true);
}

}  // namespace

TForm1::TForm1(std::string scheduleFileName, std::string legacyFileName, QWidget* parent)
    : TForm1(std::move(scheduleFileName), std::move(legacyFileName), systemClock_, windowLauncher_, parent) {}

// The system clock and the window's launcher are members, bound here before they are
// built: nothing uses them before the body runs.
TForm1::TForm1(std::string scheduleFileName, std::string legacyFileName, const tarvimo::TClock& clock,
               tarvimo::TLauncher& launcher, QWidget* parent)
    : QMainWindow(parent),
      document_(std::move(scheduleFileName)),
      legacyFileName_(std::move(legacyFileName)),
      windowLauncher_(desktopLauncher_, DocumentApplications()),
      clock_(clock),
      launcher_(launcher),
      status_(std::make_unique<TStatusPanels>(*this,
                                              [this](const tarvimo::TTickOutcome& outcome) {
                                                  document_.TakeTickOutcome(outcome,
                                                                            clock_.CurrentMilliseconds());
                                                  TakeMissed(outcome);
                                              })),
      tick_(document_.Table(), clock_, launcher_, *status_) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Tarvimo"));
    QFont cellFont = font();
    cellFont.setPixelSize(11);
    // Without kerning a text is exactly as wide as its characters, which keeps the
    // column widths cheap to follow.
    cellFont.setKerning(false);
    setFont(cellFont);

    // Only one scheduler may tick a schedule file. The window starts even when another
    // process (tarvimo-cli run) holds it, and then waits its turn: see SchedulerLockHeld.
    document_.HoldSchedulerLock();
    CreateClient(cellFont);
    CreateStatusBar();
    CreateTimer();
    CreateSpeedButtons();
    CreateShortcuts();

    Systray1 = new TSystray(this);
    Systray1->Attach(this);
    HTMLhelpRouter1 = std::make_unique<THTMLhelpRouter>();
    ConnectGrid();
    ConnectSessionEnd();

    move(353, 120);
    resize(536, 438);

    // Queued: the grid finishes its own handling of the press before the modal dialog
    // runs its event loop.
    connect(
        this, &TForm1::cycleCellPressed, this,
        [this](int col, int row) { RunHandler([&] { EditCycleCell(col, row); }); }, Qt::QueuedConnection);

    model_ = new TScheduleModel(document_, this);
    model_->SetMeasureFont(cellFont);
    LoadSchedule();
    StringGrid1->SetGridModel(model_);
    status_->ShowColumnLimit(model_->ShownColCount(), Table().ColCount());
    ConnectJournal();
    AskAheadForDocuments(DocumentApplications(), *model_, this);
    CreateHelpers();
    FormCreate();
    PlaceWindow();
    const tarvimo::TSchedulerLock& lock = document_.SchedulerLock();
    waitedForLock_ = !lock.Held() && lock.HeldElsewhere();
    if (!lock.Held()) status_->SetStatusText(1, waitedForLock_ ? kSchedulerElsewhere : kNothingLockable);
}

// The toolbar strip above the grid.
void TForm1::CreateClient(const QFont& cellFont) {
    auto* client = new QWidget(this);
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The toolbar strip in the raised panel look of the platform.
    Panel1 = new TToolbarPanel(client);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(33);
    layout->addWidget(Panel1);

    StringGrid1 = new TSortGrid(client);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->setFont(cellFont);
    StringGrid1->setAccessibleName(QStringLiteral("Zeitplan"));
    layout->addWidget(StringGrid1, 1);
    setCentralWidget(client);
}

// Timer1 ticks once a second, on the second.
void TForm1::CreateTimer() {
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    new TTickPlacement(Timer1, clock_);  // first: places the next tick before this one runs
    connect(Timer1, &QTimer::timeout, this, [this] { RunHandler([this] { Timer1Timer(); }); });
    Timer1->start();
}

// Panel 0 the clock, panel 1 the tick's messages; notes about the file as messages.
void TForm1::CreateStatusBar() {
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFixedHeight(19);
    // No name of its own: a status bar's role says what it is, and without a name a screen
    // reader reads its current message as the name (the refused close's note, a reload).
    status_->CreatePanels(*StatusBar1);
    setStatusBar(StatusBar1);
}

// The grid's events go to the handlers.
void TForm1::ConnectGrid() {
    connect(StringGrid1, &TSortGrid::OnGetEditMask, this, [this](int col, int row, QString& value) {
        RunHandler([&] { StringGrid1GetEditMask(col, row, value); });
    });
    connect(StringGrid1, &TSortGrid::OnSetEditText, this, [this](int col, int row, const QString& value) {
        RunHandler([&] { StringGrid1SetEditText(col, row, value); });
    });
    connect(StringGrid1, &TSortGrid::OnCellValidate, this,
            [this](int col, int row, QString& value, bool& valid) {
                RunHandler([&] { StringGrid1CellValidate(col, row, value, valid); });
            });
    connect(StringGrid1, &TSortGrid::OnMouseDown, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers shift, int col, int row) {
                RunHandler([&] { StringGrid1MouseDown(button, shift, col, row); });
            });
    StringGrid1->SetCellPainter(this);
}

// The desktop session's end runs the close query, or the unattended save.
void TForm1::ConnectSessionEnd() {
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
        if (!manager.allowsInteraction()) {
            RunHandler([this] { SessionEndUnattended(); });
            return;
        }
        SessionEnd();
        manager.release();
        if (isVisible() && !queryDone_) manager.cancel();
    });
}

// What works on the grid besides the handlers, once the table is loaded.
void TForm1::CreateHelpers() {
    edits_ = std::make_unique<TTableEdits>(*StringGrid1, *model_, document_);
    ScheduleFollower = new TScheduleFollower(
        {*this, *Timer1, *StringGrid1, *StatusBar1, document_, clock_, [this] { ShowTableRead(); }}, this);
    RowActions = new TRowActions(*this, *StringGrid1, *edits_, launcher_, journal_->Path());
    // As the tick words a launch that failed.
    connect(RowActions, &TRowActions::runFailed, this,
            [this](int row) { status_->SetStatusText(1, tarvimo::LaunchFailedMessage(row)); });
    // Queued as the cycle cell's press is.
    connect(
        this, &TForm1::optionsCellPressed, RowActions,
        [this](int row) { RunHandler([&] { RowActions->EditRunOptions(row); }); }, Qt::QueuedConnection);
    connect(failureNotice_, &TFailureNotice::historyRequested, RowActions,
            [this] { RunHandler([this] { RowActions->ShowAllHistory(0); }); });
    // Rows made from dropped files.
    new TProgramDrop(*this, *StringGrid1, *edits_, *StatusBar1);
}

// Every widget exists by now: the window only waits for the file itself. Every cell is
// measured once, when the table is complete.
void TForm1::LoadSchedule() {
    model_->BeginBulkChange();
    // The old bytes of a save killed half way go back before anything reads the file. No
    // schedule yet, or none that can be read, leaves the captions and one empty row.
    const tarvimo::TOpened opened = document_.Open();
    QString recovered = QString::fromUtf8(opened.recoveryError);
    if (opened.recovery.outcome == tarvimo::TRecovery::Restored)
        recovered =
            QStringLiteral("Unterbrochenes Speichern r\u00fcckg\u00e4ngig gemacht: \"%1\" wiederhergestellt")
                .arg(PathText(document_.FileName()));
    if (FileExists(legacyFileName_)) tarvimo::ImportLegacySchedule(document_.Table(), legacyFileName_);
    model_->EndBulkChange();
    if (!recovered.isEmpty()) StatusBar1->showMessage(recovered, kFileNoticeMs);
    // Told once, as soon as the window runs: the table lacks the rest of the file.
    if (const QString stop = ReadStopMessage(document_.Session()); !stop.isEmpty()) {
        QTimer::singleShot(0, this, [this, stop] {
            TMessageBoxes::Error(this, QStringLiteral("Zeitplan unvollst\u00e4ndig gelesen"), stop);
        });
    }
}

// Runs the tick passed over go into the journal as the command line's do; at the start and
// after the clock jumped they make a notice, gathered as the failures' are.
void TForm1::TakeMissed(const tarvimo::TTickOutcome& outcome) {
    if (outcome.kind != tarvimo::TTickOutcome::Missed || !record_) return;
    const bool notice = record_->Misses().IsNotice(outcome);
    const std::optional<tarvimo::TLaunchEvent> miss = record_->Misses().Take(outcome);
    if (!miss || !notice || !failureNotice_) return;
    const std::string& name = miss->description.empty() ? miss->program : miss->description;
    failureNotice_->AddMissed(QString::fromStdString(name),
                              QString::fromStdString(tarvimo::MissedText(*miss)), miss->missedCount);
}

// Every launch goes into the schedule's journal; the window keeps each row's last one for
// the tool tips of its marker and program cells and gives notice of failures.
void TForm1::ConnectJournal() {
    journal_ = std::make_shared<tarvimo::TLaunchJournal>(tarvimo::JournalPathFor(document_.Session().Path()));
    record_ = std::make_unique<tarvimo::TSchedulerRecord>(journal_, clock_, tarvimo::TLaunchTrigger::Tick);
    record_->Attach(tick_, desktopLauncher_);
    // While another scheduler ticks the file, that one sees to what its predecessor left.
    if (document_.SchedulerLock().Held()) record_->TakeOverFrom(Table());
    desktopLauncher_.SetDocumentQuestion(WindowHasApplicationFor);
    if (auto* window = dynamic_cast<TWindowLauncher*>(&launcher_)) {
        connect(window, &TWindowLauncher::waitedLaunchFailed, this,
                [this](int row, bool runAtOnce, const QString& program) {
                    if (runAtOnce) return ShowRunAtOnceFailure(this, program);
                    // As the tick words a launch that failed at once.
                    status_->SetStatusText(1, tarvimo::LaunchFailedMessage(row));
                });
    }
    LaunchHistory = new TLaunchHistory(journal_, clock_, this);
    failureNotice_ = new TFailureNotice([this] { return Systray1->TrayIcon(); }, this);
    connect(LaunchHistory, &TLaunchHistory::launchFailed, failureNotice_, &TFailureNotice::Add);
    connect(failureNotice_, &TFailureNotice::windowRequested, this, [this](const QString& token) {
        BringToFront(*this, *Systray1, {token, {}});
    });
    connect(LaunchHistory, &TLaunchHistory::journalFailed, this, [this](const QString& reason) {
        status_->SetJournalReport(QStringLiteral("Startprotokoll kann nicht geschrieben werden: ") + reason);
    });
    LaunchHistory->LoadEarlier();
    model_->ToolTipFor = [this](int col, int row) {
        const tarvimo::TColumnMap columns = tarvimo::ResolveColumns(Table());
        if (col != tarvimo::scMarker && col != columns.program && col != columns.options) return QString();
        return LaunchHistory->ToolTip(Table(), row);
    };
}

QToolButton* TForm1::SpeedButton(int number, int x, const QString& hint, TCommand command,
                                 void (TForm1::*handler)()) {
    auto* button = new QToolButton(Panel1);
    button->setObjectName(QStringLiteral("SpeedButton%1").arg(number));
    button->setGeometry(x, 4, 25, 25);
    button->setIconSize(QSize(16, 16));
    // Tab reaches the buttons, a click leaves the focus where it was: the grid keeps its
    // cell and its editor while a button is used with the mouse.
    button->setFocusPolicy(Qt::TabFocus);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    SetHint(button, hint, command);
    // clicked() comes from the left button only; other buttons do nothing.
    connect(button, &QToolButton::clicked, this,
            [this, handler] { RunHandler([&] { (this->*handler)(); }); });
    return button;
}

// The hint names the command's keys; a screen reader reads the hint alone as the name.
void TForm1::SetHint(QToolButton* button, const QString& hint, TCommand command) {
    button->setToolTip(HintWithKeys(hint, command));
    button->setAccessibleName(hint);
}

// The keyboard's way to every toolbar command: a key clicks its button, so the scheduler
// switch flips as a click flips it.
void TForm1::CreateShortcuts() {
    const std::pair<QToolButton*, TCommand> buttons[] = {
        {SpeedButton3, TCommand::Quit},      {SpeedButton2, TCommand::Save},
        {SpeedButton4, TCommand::RemoveRow}, {SpeedButton6, TCommand::AddRow},
        {SpeedButton1, TCommand::RunNow},    {SpeedButton5, TCommand::SchedulerSwitch},
        {SpeedButton7, TCommand::Help},
    };
    for (const auto& [button, command] : buttons) {
        for (const QKeySequence& key : CommandKeys(command)) {
            auto* shortcut = new QShortcut(key, this);
            shortcut->setObjectName(button->objectName() + QStringLiteral("Shortcut"));
            connect(shortcut, &QShortcut::activated, button, &QToolButton::click);
        }
    }
}

void TForm1::CreateSpeedButtons() {
    SpeedButton3 =
        SpeedButton(3, 8, QStringLiteral("Programm beenden"), TCommand::Quit, &TForm1::Button3Click);
    SpeedButton2 =
        SpeedButton(2, 40, QStringLiteral("Einstellungen speichern"), TCommand::Save, &TForm1::Button1Click);
    SpeedButton4 = SpeedButton(4, 88, QStringLiteral("Eintrag entfernen"), TCommand::RemoveRow,
                               &TForm1::SpeedButton4Click);
    SpeedButton6 = SpeedButton(6, 120, QStringLiteral("Eintrag hinzuf\u00fcgen"), TCommand::AddRow,
                               &TForm1::SpeedButton6Click);
    SpeedButton1 = SpeedButton(1, 152, QStringLiteral("Ein Programm sofort ausf\u00fchren"), TCommand::RunNow,
                               &TForm1::Button2Click);
    // Started so, a program misses what its row hands it; the row menu's run does not.
    SpeedButton1->setToolTip(SpeedButton1->toolTip() +
                             QStringLiteral("\nStartet das Programm ohne Parameter; \u201eJetzt "
                                            "ausf\u00fchren\u201c im Zeilenmen\u00fc (%1) startet die "
                                            "Zeile mit ihren Parametern.")
                                 .arg(KeyText(CommandKeys(TCommand::RowRunNow).value(0))));
    SpeedButton5 = SpeedButton(5, 208, QStringLiteral("Scheduler deaktivieren"), TCommand::SchedulerSwitch,
                               &TForm1::SpeedButton5Click);
    SpeedButton7 = SpeedButton(7, 248, QStringLiteral("Hilfe"), TCommand::Help, &TForm1::SpeedButton7Click);
    // The scheduler switch starts down, as the timer starts running.
    SpeedButton5->setCheckable(true);
    SpeedButton5->setChecked(true);
    // Only the help button is flat: its frame shows while the pointer is over it.
    SpeedButton7->setAutoRaise(true);
}

// The widgets and the model read the table, which goes before the base class deletes
// its children: they go first.
TForm1::~TForm1() {
    Timer1->stop();
    delete takeCentralWidget();
    delete model_;
}

QString TForm1::StatusText(int panel) const {
    return status_->Text(panel);
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    status_->ShowClock();
}

void TForm1::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) status_->ShowClock();
}

// The window keeps its minimise and maximise buttons but offers no close of its own;
// the close requests the window system still delivers are refused in closeEvent.
void TForm1::RemoveSystemMenuCommand(quint16 command) {
    if (command != kCloseCommand) return;
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint);
}

void TForm1::FormCreate() {
    RemoveSystemMenuCommand(kCloseCommand);

    ShowPictures();
    FollowPalette(*this, [this] { ShowPictures(); });

    HoldOffTicks() = 3;
    StringGrid1->TakeBaseline();
    FitColumnWidths();
}

// The toolbar's and the markers' pictures as the palette wants them: on a dark theme the
// drawings whose dark shapes are light.
void TForm1::ShowPictures() {
    const bool dark = WantsDarkPictures(palette());
    const std::pair<int, QToolButton*> buttons[] = {{1, SpeedButton1}, {2, SpeedButton2}, {3, SpeedButton3},
                                                    {4, SpeedButton4}, {5, SpeedButton5}, {6, SpeedButton6},
                                                    {7, SpeedButton7}};
    for (const auto& [number, button] : buttons) button->setIcon(ToolbarPicture(number, dark));
    ilImages = MarkerImages(devicePixelRatioF(), dark);
    // The row headers show image 3 (off) for "#" and image 1 (ticked, waiting) for "*".
    model_->SetMarkerPictures(ilImages.value(3), ilImages.value(1));
}

// Every column as wide as its widest text and 10 pixels more. Where the columns would not
// all fit in the window so, the widest give way to bring every column into view, none
// narrower than its caption. The marker column is never fitted to its texts on the way: a
// shown grid lays its cells out again for every width the fixed column takes.
int TForm1::WantedColumnWidth(int col) const {
    return model_->ColumnTextWidth(col) + 10;
}

void TForm1::FitColumnWidths() {
    StringGrid1->SetColWidth(0, 18);
    const int shown = model_->ShownColCount();
    std::vector<int> wanted, least;
    for (int col = 1; col < shown; ++col) {
        wanted.push_back(WantedColumnWidth(col));
        least.push_back(model_->TextWidth(Table().GetCell(col, 0)) + 10);
    }
    const std::vector<int> widths = FitColumnWidthsInto(wanted, least, StringGrid1->ColumnRoom(width()));
    for (int col = 1; col < shown; ++col)
        StringGrid1->SetColWidth(col, widths[static_cast<std::size_t>(col - 1)]);
}

// Where and how large the window was when it last closed. Without that, the design's place
// and size, as wide as the columns' texts want, within the screen. After the window's
// flags are set, which would move a window placed before by its frame; the columns are
// fitted again to the width it has now.
void TForm1::PlaceWindow() {
    const std::string settings = tarvimo::WindowSettingsPathFor(document_.FileName());
    connect(this, &TForm1::formClosed, this, [this, settings] { SaveWindowGeometry(*this, settings); });
    if (!RestoreWindowGeometry(*this, settings)) {
        int wanted = 0;
        for (int col = 1; col < model_->ShownColCount(); ++col) wanted += WantedColumnWidth(col);
        setGeometry(
            FirstStartGeometry(geometry(), StringGrid1->GridWidthFor(wanted), screen()->availableGeometry()));
    }
    FitColumnWidths();
}

void TForm1::FormActivate() {
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() >= 2 && arguments.at(1) == QStringLiteral("/m")) Systray1->Minimize();
}

void TForm1::FormCloseQuery(bool& canClose) {
    canClose = true;
    if (!document_.Modified()) return;
    const auto answer = TMessageBoxes::Question(nullptr, QStringLiteral("Best\u00e4tigung"),
                                                QStringLiteral("Einstellungen speichern?"),
                                                TMessageBoxes::TIcon::Question, true);
    if (answer != QMessageBox::Yes) return;
    // A failed save throws: the window stays open and Modified stays set. Not saved over
    // another program's version: the window stays too, shown, with that version's
    // question to come.
    if (!SaveSchedule(TSaveAsk::Close)) {
        canClose = false;
        Systray1->Restore();
    }
}

bool TForm1::RequestClose() {
    queryDone_ = false;
    return closeRule_.CloseOwn([this] { return close(); });
}

bool TForm1::CloseQueryAllows() {
    // A failed save at closing is reported and keeps the window open.
    bool canClose = false;
    RunHandler([&] {
        bool allowed = true;
        FormCloseQuery(allowed);
        canClose = allowed;
    });
    return canClose;
}

void TForm1::SessionEnd() {
    if (!CloseQueryAllows()) return;
    queryDone_ = true;
    closeRule_.CloseOwn([this] { return close(); });
}

void TForm1::SessionEndUnattended() {
    if (document_.Modified()) SaveSchedule(TSaveAsk::Unattended);
}

void TForm1::closeEvent(QCloseEvent* event) {
    // The frame's close button, Alt+F4, the taskbar's close and a compositor's close all
    // come from outside the program: none of them closes the window.
    if (!closeRule_.IsOwnClose()) {
        event->ignore();
        StatusBar1->showMessage(QStringLiteral("Beenden mit \u00bbProgramm beenden\u00ab (Strg+Q); minimiert "
                                               "l\u00e4uft der Zeitplan weiter"),
                                kRefusedCloseNoticeMs);
        return;
    }
    if (queryDone_) {
        event->accept();
        emit formClosed();
        return;
    }
    const bool canClose = CloseQueryAllows();
    event->setAccepted(canClose);
    if (canClose) emit formClosed();
}

bool TForm1::event(QEvent* event) {
    const bool result = QMainWindow::event(event);
    if (event->type() == QEvent::WindowActivate && !activated_) {
        activated_ = true;
        // After the activation has been handled, as a minimise inside it would be undone.
        QTimer::singleShot(0, this, [this] { RunHandler([this] { FormActivate(); }); });
    }
    return result;
}

void TForm1::Timer1Timer() {
    if (!SchedulerLockHeld()) return;
    if (tick_.Tick() && record_) record_->Misses().TickDone();
    model_->FlushChanges();
    status_->ShowJournalReport();
}

// While another process ticks this schedule file the window does not: it would start
// every due program a second time. Timer1 keeps running (the scheduler switch stays
// the user's), each tick only keeps the clock going, says why nothing runs, and tries
// the lock again, so the window takes over as soon as the other process ends. When no
// lock can be had at all, another scheduler could not be kept off either: the window
// does not tick then, and says so.
bool TForm1::SchedulerLockHeld() {
    const tarvimo::TSchedulerLock& lock = document_.SchedulerLock();
    const bool wasHeld = lock.Held();
    // While held, the lock follows the file to a new one a save by rename made.
    if (document_.HoldSchedulerLock()) {
        if (!wasHeld && waitedForLock_) {
            if (record_) record_->Misses().TookOver(tarvimo::LastHeardOf(journal_->Path()));
            TakeOverSchedule();
        }
        waitedForLock_ = false;
        return true;
    }
    if (lock.HeldElsewhere()) waitedForLock_ = true;
    status_->SetStatusText(0, tarvimo::FormatDateTimeText(clock_.CurrentDateTime(), tarvimo::kClockPattern));
    status_->SetStatusText(1, lock.HeldElsewhere() ? kSchedulerElsewhere : kNothingLockable);
    return false;
}

// The other scheduler wrote its progress (next runs rolled past what it started) to
// the file; the window goes on from there, or it would start those programs again. A
// table with unsaved changes of the user is kept as it is: nothing the user did is
// thrown away, and their save would replace the file anyway.
void TForm1::TakeOverSchedule() {
    if (document_.Modified()) return;
    StringGrid1->HideEditor();
    model_->BeginBulkChange();
    try {
        document_.Load();
    } catch (const tarvimo::TFileError&) {
        // The table stays as it was.
        model_->EndBulkChange();
        return;
    }
    model_->EndBulkChange();
    ShowTableRead();
}

void TForm1::ShowTableRead() {
    status_->ShowColumnLimit(model_->ShownColCount(), Table().ColCount());
    // Fitted to the texts read, as at the start.
    FitColumnWidths();
    StringGrid1->TakeBaseline();
}

void TForm1::Button1Click() {
    // A failed save throws into the application's error report; Modified stays.
    SaveSchedule(TSaveAsk::Save);
}

// The user asked for this table to be the schedule: it replaces the file also when
// another program saved it meanwhile (tarvimo-cli run reads it and goes on from there),
// once the user said so for that version (the follower asks), and that version stays
// beside it as a backup, named in the status bar.
bool TForm1::SaveSchedule(TSaveAsk ask) {
    if (!ScheduleFollower->MaySave(ask)) {
        StatusBar1->showMessage(QStringLiteral("Nicht gespeichert: \"%1\" wurde au\u00dferhalb ge\u00e4ndert")
                                    .arg(PathText(document_.FileName())),
                                kFileNoticeMs);
        return false;
    }
    const tarvimo::TSaved saved = document_.Save(
        ask == TSaveAsk::Unattended ? tarvimo::TSavePolicy::Unattended : tarvimo::TSavePolicy::User);
    StringGrid1->TableSaved();
    ShowSaveNote(*StatusBar1, document_.FileName(), ask == TSaveAsk::Unattended, saved);
    return true;
}

void TForm1::Button2Click() {
    RunRowNow(Table(), launcher_, StringGrid1->Row(), this);
}

void TForm1::Button3Click() {
    RequestClose();
}

void TForm1::SpeedButton4Click() {
    edits_->RemoveCurrentRow();
}

void TForm1::SpeedButton5Click() {
    if (SpeedButton5->isChecked()) {
        Timer1->start();
        SetHint(SpeedButton5, QStringLiteral("Scheduler deaktivieren"), TCommand::SchedulerSwitch);
    } else {
        Timer1->stop();
        if (record_) record_->Misses().SchedulerSwitchedOff();
        SetHint(SpeedButton5, QStringLiteral("Scheduler aktivieren"), TCommand::SchedulerSwitch);
    }
    ScheduleFollower->TickSwitched();
}

void TForm1::SpeedButton6Click() {
    edits_->AddRowBelowCurrent();
}

void TForm1::SpeedButton7Click() {
    HTMLhelpRouter1->HelpCommand(THTMLhelpRouter::HELP_FINDER, 0);
}

void TForm1::EditCycleCell(int col, int row) {
    // Queued after the press: the cell is looked at again as it is now. A second press
    // queued before the dialog opened (a double-click) finds it open and is dropped.
    if ((OKHelpBottomDlg != nullptr && OKHelpBottomDlg->isVisible()) || col < 1 || row < 1 ||
        row >= Table().RowCount() || !CaptionIs(col, tarvimo::kCaptionCycle))
        return;
    StringGrid1->HideEditor();
    if (const std::optional<std::string> cycle = CycleDialog().EditCycle(Table().GetCell(col, row)))
        edits_->SetCycle(col, row, *cycle);
}

TOKHelpBottomDlg& TForm1::CycleDialog() {
    if (OKHelpBottomDlg == nullptr) OKHelpBottomDlg = new TOKHelpBottomDlg(this);
    return *OKHelpBottomDlg;
}

bool TForm1::CaptionIs(int col, std::string_view caption) const {
    return document_.Table().GetCell(col, 0) == caption;
}

void TForm1::StringGrid1GetEditMask(int col, int, QString& value) {
    HoldOffTicks() = 30;
    if (CaptionIs(col, tarvimo::kCaptionNextRun)) value = QString::fromLatin1(kNextRunMask);
}

void TForm1::StringGrid1SetEditText(int col, int, const QString&) {
    edits_->WidenColumn(col);
}

void TForm1::StringGrid1CellValidate(int col, int row, QString& value, bool& valid) {
    const std::string bytes = TScheduleModel::TextToBytes(value);
    if (CaptionIs(col, tarvimo::kCaptionNextRun) && !tarvimo::ParseDateTimeText(bytes)) {
        valid = TMessageBoxes::Question(this, QStringLiteral("Ung\u00fcltiges Datum !"),
                                        QStringLiteral("Ung\u00fcltiges Datum \u00fcbernehmen ?"),
                                        TMessageBoxes::TIcon::None) == QMessageBox::Yes;
    }
    if (!CaptionIs(col, tarvimo::kCaptionProgram)) return;
    // A document the desktop has not answered for yet is judged once it has: its text
    // stays meanwhile, and a No then puts back what the cell held.
    if (const auto document = tarvimo::DocumentOf(bytes);
        document && !DocumentApplications().Known(*document)) {
        const QString baseText = StringGrid1->BaseText();
        const bool baseModified = StringGrid1->BaseModified();
        DocumentApplications().WhenAnswered(*document, this, [=, this](bool) {
            RunHandler([&] {
                if (Table().RowCount() <= row || Table().GetCell(col, row) != bytes || ProgramRuns(bytes))
                    return;
                if (AskToKeepProgram()) return;
                model_->SetCellText(col, row, baseText);
                model_->SetModified(baseModified);
                StringGrid1->TakeBaseline();
            });
        });
        return;
    }
    if (!ProgramRuns(bytes)) valid = AskToKeepProgram();
}

bool TForm1::ProgramRuns(const std::string& program) {
    return desktopLauncher_.IsExecutable(program, CellHasApplicationFor);
}

bool TForm1::AskToKeepProgram() {
    return TMessageBoxes::Question(
               this, QStringLiteral("Ung\u00fcltiges Programm !"),
               QStringLiteral("Programm nicht ausf\u00fchrbar. Trotzdem \u00fcbernehmen ?"),
               TMessageBoxes::TIcon::None) == QMessageBox::Yes;
}

void TForm1::StringGrid1MouseDown(Qt::MouseButton, Qt::KeyboardModifiers, int col, int row) {
    if (col < 0 || row < 0) return;
    if (col == 0) {
        edits_->SwitchRow(row);
        return;
    }
    if (row >= 1 && CaptionIs(col, tarvimo::kCaptionCycle)) emit cycleCellPressed(col, row);
    if (row >= 1 && CaptionIs(col, tarvimo::kCaptionOptions)) emit optionsCellPressed(row);
}

void TForm1::StringGrid1GetCellFormat(int col, int, bool& defaultDrawing) {
    if (col == 0) defaultDrawing = false;
}

// The marker column shows its row's picture (the model's, by marker) instead of its text,
// centred on a 16 x 17 box: in the 18-pixel column 1 pixel right of the left edge, its
// top on the row's top edge (the divisions truncate toward zero, the bottom-up one too).
void TForm1::StringGrid1DrawCell(int col, int row, const QRect& rect, QPainter& canvas) {
    if (col != 0 || row < 1) return;
    const QPixmap picture = model_->MarkerPicture(row);
    if (picture.isNull()) return;
    const int left = rect.left(), top = rect.top();
    const int right = left + rect.width(), bottom = top + rect.height();
    const int x = left + (right - left - 16) / 2;
    const int y = bottom + (top - bottom - 17) / 2;
    canvas.drawPixmap(x, y, picture);
}
