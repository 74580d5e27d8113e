// The history window on a journal file: launches newest first in German words, a start
// replaced by its end, the filters, the selected launch's output as selectable text, and
// lines that another process appends (also across a rotation) showing up while it is open.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>
#include <fstream>

#include "core/DateTime.h"
#include "core/LaunchEvent.h"
#include "journal/JournalFile.h"
#include "ui/HistoryDialog.h"
#include "ui/HistoryModel.h"

using namespace tarvimo;

namespace {

// Milliseconds for a time on the fixed day 16.12.2026. Ms(3, 0) is that midnight plus 180 * 60,000
// = 10,800,000. The LL factor keeps the product in 64 bits.
std::int64_t Ms(int hour, int minute) {
    return ToMilliseconds(*EncodeDate(2026, 12, 16)) + (hour * 60 + minute) * 60'000LL;
}

// Derives everything from the arguments, so the same arguments give the same event again: hour 4
// means a start at 04:00:00 and pid 1004. followsLinesOtherProcessesAppend() relies on this to
// rebuild a launch that init() wrote.
TLaunchEvent Event(TLaunchEventKind kind, int hour, const std::string& description, int row) {
    TLaunchEvent event;
    event.kind = kind;
    event.row = row;
    event.description = description;
    event.program = "/usr/local/bin/" + description;
    event.startMs = event.timeMs = Ms(hour, 0);
    event.pid = 1000 + hour;
    return event;
}

// Works on a copy of the start event and keeps its startMs, pid, row and program, so that both
// lines describe one launch. Only timeMs moves on, by the duration of 3400 ms.
TLaunchEvent Ended(TLaunchEvent start, int exitCode, int signal, const std::string& out,
                   const std::string& err) {
    start.kind = TLaunchEventKind::Ended;
    start.exitCode = exitCode;
    start.signal = signal;
    start.durationMs = 3400;
    start.timeMs += 3400;
    start.stdoutTail = out;
    start.stderrTail = err;
    return start;
}

}  // namespace

class HistoryDialogTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void launchesNewestFirstInWords();
    void filtersAndTheSelectedLaunchsOutput();
    void missedRunsStandAmongTheLaunchesAndWithTheFailures();
    void runOptionsLaunchesInWords();
    void followsLinesOtherProcessesAppend();
    void journalRemovedOrReplacedWhileOpenListsNoLaunchTwice();
    void tabReachesEveryControl();

private:
    void Append(const TLaunchEvent& event) {
        std::string error;
        QVERIFY2(file_->Append(FormatJournalLine(event), &error), error.c_str());
    }
    // Asks the table's own model, so row counts the lines as shown: after filtering or a new
    // launch the same number can mean another launch.
    QString Cell(int row, int col) { return dialog_->Table()->model()->index(row, col).data().toString(); }
    int Rows() { return dialog_->Table()->model()->rowCount(); }

    std::unique_ptr<QTemporaryDir> dir_;
    std::string path_;
    std::unique_ptr<TJournalFile> file_;
    std::unique_ptr<THistoryDialog> dialog_;
};

// Writes six lines before the dialog is given the path, so the tests start from a journal that
// already has content. The launches lie at 01:00, 02:00, 03:00 and 04:00.
void HistoryDialogTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    path_ = dir_->filePath("Tarvimo.cfg.journal").toStdString();
    file_ = std::make_unique<TJournalFile>(path_);
    // Three nights of a backup, a report that could not start, one run at once by hand.
    const TLaunchEvent first = Event(TLaunchEventKind::Started, 1, "backup", 2);
    Append(first);
    Append(Ended(first, 0, 0, "12 Dateien gesichert\n", ""));
    TLaunchEvent failed = Event(TLaunchEventKind::Failed, 2, "bericht", 3);
    failed.reason = "Datei nicht gefunden";
    Append(failed);
    const TLaunchEvent second = Event(TLaunchEventKind::Started, 3, "backup", 2);
    Append(second);
    Append(Ended(second, 3, 0, "Sicherung abgebrochen\n", "Platte voll\nrsync: write failed\n"));
    // This start gets no end here, so one launch is still open: it reads as started, without a
    // duration, until followsLinesOtherProcessesAppend() ends it.
    TLaunchEvent byHand = Event(TLaunchEventKind::Started, 4, "backup", 2);
    byHand.trigger = TLaunchTrigger::Button;
    Append(byHand);
    dialog_ = std::make_unique<THistoryDialog>(path_);
}

// The dialog goes first because it follows the file; the directory goes last because its
// destructor deletes the journal with it.
void HistoryDialogTest::cleanup() {
    dialog_.reset();
    file_.reset();
    dir_.reset();
}

void HistoryDialogTest::launchesNewestFirstInWords() {
    // Without a row and with the last argument false no filter applies, so the launches of both
    // programs are listed.
    dialog_->ShowFor(std::nullopt, {}, false);
    QCOMPARE(dialog_->windowTitle(), QStringLiteral("Verlauf \u2013 Tarvimo"));
    QVERIFY(!dialog_->isModal());
    // Four launches from six lines: each start is shown as its end once that came.
    QCOMPARE(Rows(), 4);
    // The duration is cut to whole seconds, 3400 ms to 3 s. It stays empty for a launch that is
    // still running or never started.
    const QStringList expected[] = {
        {"16.12.2026 04:00:00", "Sofort", "2", "backup", "/usr/local/bin/backup", "gestartet", ""},
        {"16.12.2026 03:00:00", "Zeitplan", "2", "backup", "/usr/local/bin/backup", "beendet mit 3", "3 s"},
        {"16.12.2026 02:00:00", "Zeitplan", "3", "bericht", "/usr/local/bin/bericht",
         "nicht gestartet: Datei nicht gefunden", ""},
        {"16.12.2026 01:00:00", "Zeitplan", "2", "backup", "/usr/local/bin/backup", "beendet mit 0", "3 s"},
    };
    // The loop runs to hcCount, so a new column needs a further text in each expected row;
    // otherwise the index runs past the list.
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < THistoryModel::hcCount; ++col) QCOMPARE(Cell(row, col), expected[row][col]);
    QCOMPARE(dialog_->Table()->model()->headerData(1, Qt::Horizontal).toString(),
             QStringLiteral("Ausl\u00f6ser"));
}

void HistoryDialogTest::missedRunsStandAmongTheLaunchesAndWithTheFailures() {
    TLaunchEvent miss = Event(TLaunchEventKind::Missed, 5, "backup", 2);
    miss.startMs = 0;
    miss.pid = 0;
    miss.dueMs = Ms(4, 30);
    miss.lastDueMs = Ms(4, 42);
    miss.missedCount = 13;
    miss.reason = "Rechner schlief oder Tarvimo war angehalten";
    Append(miss);
    dialog_->ShowFor(std::nullopt, {}, false);
    QCOMPARE(Rows(), 5);
    QCOMPARE(Cell(0, THistoryModel::hcTime), QStringLiteral("16.12.2026 04:30:00"));
    QCOMPARE(
        Cell(0, THistoryModel::hcOutcome),
        QStringLiteral("13 L\u00e4ufe verpasst, 16.12.2026 04:30:00 bis 16.12.2026 04:42:00: Rechner schlief "
                       "oder Tarvimo war angehalten"));
    QCOMPARE(Cell(0, THistoryModel::hcDuration), QString());
    const QModelIndex outcome = dialog_->Table()->model()->index(0, THistoryModel::hcOutcome);
    QVERIFY(!outcome.data(Qt::DecorationRole).isNull());
    QVERIFY(outcome.data(Qt::DecorationRole) !=
            dialog_->Table()->model()->index(2, THistoryModel::hcOutcome).data(Qt::DecorationRole));

    dialog_->findChild<QCheckBox*>("HistoryFailuresOnly")->setChecked(true);
    QCOMPARE(Rows(), 3);
    QCOMPARE(Cell(0, THistoryModel::hcTime), QStringLiteral("16.12.2026 04:30:00"));
}

// What a row's run options start, stop or leave out: a missed run made up, a retry of a
// failed start, a run stopped at its time limit, a due run skipped while the previous one
// still runs. The failures keep the retry's failed start and the run stopped at its limit,
// and leave out the skip, which the user asked for.
void HistoryDialogTest::runOptionsLaunchesInWords() {
    TLaunchEvent madeUp = Event(TLaunchEventKind::Started, 5, "backup", 2);
    madeUp.trigger = TLaunchTrigger::CatchUp;
    madeUp.dueMs = Ms(4, 30);
    Append(madeUp);
    Append(Ended(madeUp, 0, 0, "", ""));
    TLaunchEvent retry = Event(TLaunchEventKind::Failed, 6, "bericht", 3);
    retry.trigger = TLaunchTrigger::Retry;
    retry.dueMs = Ms(2, 0);
    retry.reason = "Datei nicht gefunden";
    Append(retry);
    // A run stopped at its limit by SIGTERM, which the program's own status would not
    // tell from a run stopped by someone else.
    const TLaunchEvent limited = Event(TLaunchEventKind::Started, 6, "archiv", 4);
    Append(limited);
    TLaunchEvent stopped = Ended(limited, -1, 15, "", "");
    stopped.timeLimit = true;
    Append(stopped);
    TLaunchEvent skip = Event(TLaunchEventKind::Skipped, 7, "backup", 2);
    skip.startMs = 0;
    skip.pid = 0;
    skip.dueMs = Ms(7, 0);
    skip.reason = "l\u00e4uft noch (gestartet um 2026-12-16 05:00:00.000)";
    Append(skip);
    dialog_->ShowFor(std::nullopt, {}, false);
    QCOMPARE(Rows(), 8);
    const std::pair<QString, QString> expected[] = {
        {QStringLiteral("Zeitplan"),
         QStringLiteral("\u00fcbersprungen: l\u00e4uft noch (gestartet um 2026-12-16 05:00:00.000)")},
        {QStringLiteral("Zeitplan"),
         QStringLiteral("Zeitlimit \u00fcberschritten, abgebrochen durch Signal 15 (SIGTERM)")},
        {QStringLiteral("Wiederholung"), QStringLiteral("nicht gestartet: Datei nicht gefunden")},
        {QStringLiteral("Nachgeholt"), QStringLiteral("beendet mit 0")},
    };
    for (int row = 0; row < 4; ++row) {
        QCOMPARE(Cell(row, THistoryModel::hcTrigger), expected[row].first);
        QCOMPARE(Cell(row, THistoryModel::hcOutcome), expected[row].second);
    }
    dialog_->findChild<QCheckBox*>("HistoryFailuresOnly")->setChecked(true);
    QCOMPARE(Rows(), 4);
    QCOMPARE(Cell(0, THistoryModel::hcOutcome), expected[1].second);
    QCOMPARE(Cell(1, THistoryModel::hcTrigger), QStringLiteral("Wiederholung"));
}

void HistoryDialogTest::filtersAndTheSelectedLaunchsOutput() {
    // The row is named by its program and description, and the last argument ticks the box that
    // limits the list to it.
    dialog_->ShowFor(THistoryRow{"/usr/local/bin/backup", "backup"}, QStringLiteral("Zeile 2 (backup)"),
                     true);
    // The boxes are looked up by object name, so renaming them in the dialog makes findChild
    // return null; the check below stops the test before they are used.
    auto* rowOnly = dialog_->findChild<QCheckBox*>("HistoryRowOnly");
    auto* failuresOnly = dialog_->findChild<QCheckBox*>("HistoryFailuresOnly");
    QVERIFY(rowOnly && failuresOnly);
    QVERIFY(rowOnly->isChecked());
    QCOMPARE(rowOnly->text(), QStringLiteral("Nur &diese Zeile: Zeile 2 (backup)"));
    // The backups of 04:00, 03:00 and 01:00; the report at 02:00 belongs to another row.
    QCOMPARE(Rows(), 3);

    failuresOnly->setChecked(true);
    // Of the three backups only the one with exit code 3 counts as a failure: one ended with 0 and
    // the one started by hand has not ended.
    QCOMPARE(Rows(), 1);
    QCOMPARE(Cell(0, THistoryModel::hcOutcome), QStringLiteral("beendet mit 3"));
    rowOnly->setChecked(false);
    // Both filters work independently: without the row limit the report that could not start joins
    // in, below the backup because it is an hour older.
    QCOMPARE(Rows(), 2);
    QCOMPARE(Cell(1, THistoryModel::hcOutcome), QStringLiteral("nicht gestartet: Datei nicht gefunden"));

    // The failed backup's output, selectable and copied as it was written.
    dialog_->Table()->setCurrentIndex(dialog_->Table()->model()->index(0, 0));
    auto* out = dialog_->findChild<QPlainTextEdit*>("HistoryStdout");
    auto* err = dialog_->findChild<QPlainTextEdit*>("HistoryStderr");
    QCOMPARE(out->toPlainText(), QStringLiteral("Sicherung abgebrochen\n"));
    QCOMPARE(err->toPlainText(), QStringLiteral("Platte voll\nrsync: write failed\n"));
    QVERIFY(err->isReadOnly());
    QVERIFY(err->textInteractionFlags() & Qt::TextSelectableByMouse);
    err->selectAll();
    err->copy();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Platte voll\nrsync: write failed\n"));

    // A launch that failed to start has no output.
    dialog_->Table()->setCurrentIndex(dialog_->Table()->model()->index(1, 0));
    QVERIFY(out->toPlainText().isEmpty());
    QVERIFY(err->toPlainText().isEmpty());
}

void HistoryDialogTest::followsLinesOtherProcessesAppend() {
    dialog_->ShowFor(std::nullopt, {}, false);
    QCOMPARE(Rows(), 4);
    // The launch by hand is made current before its end arrives, so the checks below can tell
    // whether the selection survives the update.
    dialog_->Table()->setCurrentIndex(dialog_->Table()->model()->index(0, 0));

    // The run by hand ends: its line changes in place and keeps the selection.
    TLaunchEvent byHand = Event(TLaunchEventKind::Started, 4, "backup", 2);
    byHand.trigger = TLaunchTrigger::Button;
    // Kind, hour, description, row and trigger match what init() wrote, so this end belongs to the
    // 04:00 launch already shown and adds no line. Killed by a signal, it has exit code -1.
    Append(Ended(byHand, -1, 9, "halb\n", ""));
    // Nothing tells the dialog about the new line, so the check repeats while events run until the
    // text appears.
    QTRY_COMPARE(Cell(0, THistoryModel::hcOutcome), QStringLiteral("abgebrochen durch Signal 9 (SIGKILL)"));
    QCOMPARE(Rows(), 4);
    // The output pane must follow as well, although nobody selected the row again.
    QCOMPARE(dialog_->findChild<QPlainTextEdit*>("HistoryStdout")->toPlainText(), QStringLiteral("halb\n"));

    // Another writer (tarvimo-cli run) with a small limit rotates the file meanwhile.
    TJournalFile other(path_, 2000);
    std::string error;
    for (int hour = 5; hour < 20; ++hour) {
        TLaunchEvent cli = Event(TLaunchEventKind::Failed, hour, "cli" + std::to_string(hour), 7);
        cli.trigger = TLaunchTrigger::CommandLine;
        cli.reason = "Keine Berechtigung";
        QVERIFY2(other.Append(FormatJournalLine(cli), &error), error.c_str());
    }
    // Makes sure that the rotation really happened; otherwise the checks below would pass without
    // testing it.
    QVERIFY(QFile::exists(QString::fromStdString(path_ + ".1")));
    // Waits for the last line written; after that the rows can be compared without waiting.
    QTRY_COMPARE(Cell(0, THistoryModel::hcDescription), QStringLiteral("cli19"));
    QCOMPARE(Cell(0, THistoryModel::hcTrigger), QStringLiteral("Kommandozeile"));
    // Every line written after the window opened is there once, newest first.
    QStringList descriptions;
    for (int row = 0; row < 15; ++row) descriptions << Cell(row, THistoryModel::hcDescription);
    QStringList expected;
    for (int hour = 19; hour >= 5; --hour) expected << QStringLiteral("cli%1").arg(hour);
    QCOMPARE(descriptions, expected);
    // The 15 new launches fill rows 0 to 14, so the 04:00 launch now stands at 15. It must survive
    // the rotation with its outcome.
    QCOMPARE(Cell(15, THistoryModel::hcOutcome), QStringLiteral("abgebrochen durch Signal 9 (SIGKILL)"));
}

// The older launches have gone to ".1"; the journal itself is removed while the window is
// open, a new one written, then replaced by a copy as an editor saves it.
void HistoryDialogTest::journalRemovedOrReplacedWhileOpenListsNoLaunchTwice() {
    dialog_.reset();
    file_.reset();
    QVERIFY(QFile::rename(QString::fromStdString(path_), QString::fromStdString(path_ + ".1")));
    file_ = std::make_unique<TJournalFile>(path_);
    Append(Event(TLaunchEventKind::Started, 5, "neu", 4));
    dialog_ = std::make_unique<THistoryDialog>(path_);
    dialog_->ShowFor(std::nullopt, {}, false);
    QCOMPARE(Rows(), 5);
    const auto descriptions = [this] {
        QStringList texts;
        for (int row = 0; row < Rows(); ++row) texts << Cell(row, THistoryModel::hcDescription);
        return texts;
    };
    const QStringList before = descriptions();

    QVERIFY(QFile::remove(QString::fromStdString(path_)));
    QTest::qWait(1500);  // the watch and the size check both look
    dialog_->Follow();
    QCOMPARE(descriptions(), before);

    TLaunchEvent failed = Event(TLaunchEventKind::Failed, 6, "danach", 5);
    failed.reason = "Datei nicht gefunden";
    Append(failed);
    QTRY_COMPARE(Rows(), 6);
    QCOMPARE(descriptions(), QStringList{"danach"} + before);

    const QString copy = QString::fromStdString(path_ + ".kopie");
    QVERIFY(QFile::copy(QString::fromStdString(path_), copy));
    QVERIFY(std::rename(copy.toLocal8Bit().constData(), path_.c_str()) == 0);
    QTest::qWait(1500);
    dialog_->Follow();
    QCOMPARE(descriptions(), QStringList{"danach"} + before);
}

// The keyboard reaches every control: Tab leaves the table (the arrows move in it) for
// the output panes and "Schließen", and Shift+Tab goes the same way back.
void HistoryDialogTest::tabReachesEveryControl() {
    dialog_->ShowFor(THistoryRow{"/usr/local/bin/backup", "backup"}, QStringLiteral("Zeile 2 (backup)"),
                     false);
    QVERIFY(QTest::qWaitForWindowActive(dialog_.get()));
    dialog_->Table()->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), dialog_->Table());
    const QString close = dialog_->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Close)->text();
    const auto name = [&] {
        QWidget* widget = QApplication::focusWidget();
        if (auto* button = qobject_cast<QPushButton*>(widget)) return button->text();
        return widget ? widget->objectName() : QString();
    };
    const QStringList order{"HistoryTable",   "HistoryStdout",       "HistoryStderr", close,
                            "HistoryRowOnly", "HistoryFailuresOnly", "HistoryTable"};
    QStringList forth{name()}, back{name()};
    for (int i = 1; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        forth << name();
    }
    QCOMPARE(forth, order);
    for (int i = 1; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        back.prepend(name());
    }
    QCOMPARE(back, order);
    // In the table the arrows still move from launch to launch.
    dialog_->Table()->setCurrentIndex(dialog_->Table()->model()->index(0, 0));
    QTest::keyClick(dialog_->Table(), Qt::Key_Down);
    QCOMPARE(dialog_->Table()->currentIndex().row(), 1);
}

// Creates the QApplication that the widgets and the clipboard need.
QTEST_MAIN(HistoryDialogTest)
#include "HistoryDialogTest.moc"
