// The window follows its schedule file: another program's version replaces a table
// without unsaved changes at once, is asked about once when there are changes (and then
// kept as the backup by the next save), waits while a cell editor is open, and never
// brings back a run the window's own tick has just started. A save over a version nobody
// was asked about (it came while the window was in the tray) asks first, and every
// version saved over keeps a backup of its own. A version still being written is taken
// only once it has stood still.

#include <QElapsedTimer>
#include <QHeaderView>
#include <QProcess>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <chrono>
#include <string>

#include "storage/SchedulerLock.h"
#include "tests/ui/FormFixture.h"
#include "ui/MessageBoxes.h"
#include "ui/ScheduleFollower.h"
#include "ui/Unit1.h"

namespace {

const std::string kEveryDay = "1 Tag Montag Dienstag Mittwoch Donnerstag Freitag Samstag Sonntag";

std::string Row(const std::string& description, const std::string& nextRun = "01.01.2099 10:00") {
    return "\t" + description + "\t/bin/true\t" + nextRun + "\t" + kEveryDay + "\t\r\n";
}

const QString kQuestion =
    QString::fromUtf8("Die Datei wurde außerhalb geändert. Neu laden und eigene Änderungen verwerfen?");

// Adds a row the way a user does from a terminal: the real tarvimo-cli, to its end. True
// when it reported success.
bool CliAdd(const QString& schedule, const QString& description) {
    QProcess cli;
    cli.start(QStringLiteral(TARVIMO_CLI),
              {"add", "--file", schedule, "--program", "/bin/true", "--description", description, "--at",
               "01.01.2099 12:00", "--cycle", QString::fromStdString(kEveryDay)});
    if (!cli.waitForFinished(20000)) return false;
    if (cli.exitStatus() == QProcess::NormalExit && cli.exitCode() == 0) return true;
    qWarning("tarvimo-cli add: %s", cli.readAllStandardError().constData());
    return false;
}

bool Holds(const std::string& bytes, const std::string& description) {
    return bytes.find("\t" + description + "\t") != std::string::npos;
}

// Where the grid's cells and captions are, in the grid: the cells' and the captions'
// areas, the first caption's place and how far the captions are scrolled.
QList<QRect> CellPlace(TSortGrid& grid) {
    const QHeaderView* captions = grid.horizontalHeader();
    return {grid.viewport()->geometry(), captions->geometry(), grid.verticalHeader()->geometry(),
            QRect(captions->sectionViewportPosition(0), captions->offset(), 0, 0)};
}

}  // namespace

class ScheduleFollowerTest : public QObject, public TFormFixture {
    Q_OBJECT
private slots:
    void init() { StartScriptedFixture(); }
    void cleanup() { EndScriptedFixture(); }
    void unmodifiedTableIsReplacedAtOnce();
    void changesAreKeptUnlessTheUserDropsThem();
    void schedulersMovesJoinTheUsersChanges();
    void noReadWhileACellIsEdited();
    void ownLaunchesAreNotStartedAgain();
    void saveOverAnOutsideVersionFromTheTrayAsksFirst();
    void movesOnAKeptVersionAreNotAskedAbout();
    void sessionEndWithoutQuestionsKeepsBoth();
    void readTableKeepsTheCellsBesideTheMarkerColumn();
    void aVersionBeingWrittenWaitsUntilItStandsStill();
    void followsWithTheSchedulerOnAndOff_data();
    void followsWithTheSchedulerOnAndOff();

private:
    QString Schedule() const { return dir_->filePath("Tarvimo.cfg"); }
    // Every outside version taken at the first look: these tests are about what the
    // window does with it. How long it must stand still first has a test of its own.
    TForm1& OpenTakingAtOnce(const std::string& rows) {
        TForm1& form = Open(rows);
        form.Session().SetSettleTime(std::chrono::milliseconds(0));
        return form;
    }
};

void ScheduleFollowerTest::unmodifiedTableIsReplacedAtOnce() {
    TForm1& form = OpenTakingAtOnce(Row("eins"));
    // The window's own save is the version in hand.
    form.Button1Click();
    form.ScheduleFollower->Check();
    QVERIFY(form.StatusBar1->currentMessage().isEmpty());

    WriteFile(Schedule(), kHeader + Row("eins") +
                              Row("von au\xDF"
                                  "en, mit langer Beschreibung"));
    const QString theirs = QString::fromUtf8("von außen, mit langer Beschreibung");
    QTRY_COMPARE(Column(form, 1), QStringList({"eins", theirs}));
    QVERIFY(!form.Table().Modified());
    // Fitted to the texts read.
    QVERIFY(Grid()->ColWidth(1) > form.Model()->ColumnTextWidth(1));
    QVERIFY2(form.StatusBar1->currentMessage().contains(QStringLiteral("neu gelesen")),
             qPrintable(form.StatusBar1->currentMessage()));
    QVERIFY(TMessageBoxes::TakeLog().isEmpty());
}

void ScheduleFollowerTest::changesAreKeptUnlessTheUserDropsThem() {
    TForm1& form = OpenTakingAtOnce(Row("eins"));
    form.Table().SetCell(1, 1, "meins");
    form.Table().SetModified(true);

    const std::string theirs = kHeader + Row("eins") + Row("zwei");
    WriteFile(Schedule(), theirs);
    TMessageBoxes::Script({QMessageBox::No});
    // Not asked from the tray: only once the window shows again.
    form.hide();
    form.ScheduleFollower->Check();
    QVERIFY(TMessageBoxes::TakeLog().isEmpty());
    form.show();
    form.ScheduleFollower->Check();
    form.ScheduleFollower->Check();  // the same outside version is asked about once
    QList<TMessageBoxes::TShownBox> boxes = TMessageBoxes::TakeLog();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].text, kQuestion);
    QCOMPARE(Column(form, 1), QStringList({"meins"}));

    // The save writes the user's table and keeps the other version beside it.
    form.Button1Click();
    QCOMPARE(ReadFile(Schedule() + ".bak"), theirs);
    QVERIFY(ReadFile(Schedule()).find("\tmeins\t") != std::string::npos);
    QVERIFY(form.StatusBar1->currentMessage().contains(QStringLiteral("Tarvimo.cfg.bak")));

    // A new outside version is asked about again; this time the user drops their changes.
    form.Table().SetCell(1, 1, "wieder meins");
    form.Table().SetModified(true);
    WriteFile(Schedule(), kHeader + Row("drei") + Row("vier") +
                              Row("f\xFC"
                                  "nf"));
    TMessageBoxes::Script({QMessageBox::Yes});
    form.ScheduleFollower->Check();
    QCOMPARE(TMessageBoxes::TakeLog().size(), 1);
    QCOMPARE(Column(form, 1), QStringList({"drei", "vier", QString::fromUtf8("fünf")}));
    QVERIFY(!form.Table().Modified());
}

// tarvimo-cli run ticks the file while the user edits: its moved next runs are taken into
// the table without a question, also into a row the user changed elsewhere, and the user's
// changes stay, a next run they edited too.
void ScheduleFollowerTest::schedulersMovesJoinTheUsersChanges() {
    WriteFile(Schedule(), kHeader + Row("eins", "01.01.2099 10:00") + Row("zwei", "01.01.2099 11:00"));
    tarvimo::TSchedulerLock run;  // what tarvimo-cli run holds while it ticks the file
    QVERIFY(run.TryAcquire(Schedule().toStdString()));
    TForm1& form = OpenTakingAtOnce("");
    form.Table().SetCell(1, 2, "meins");
    form.Table().SetCell(3, 1, "05.01.2099 10:00");
    form.Table().SetModified(true);
    WriteFile(Schedule(), kHeader + Row("eins", "02.01.2099 10:00") + Row("zwei", "02.01.2099 11:00"));
    form.ScheduleFollower->Check();
    QVERIFY(TMessageBoxes::TakeLog().isEmpty());
    QCOMPARE(Column(form, 1), QStringList({"eins", "meins"}));
    QCOMPARE(Column(form, 3), QStringList({"05.01.2099 10:00", "02.01.2099 11:00"}));
    QVERIFY(form.Table().Modified());
    QVERIFY(!form.Session().ChangedOnDisk());

    // The save goes over run's version: nothing of it is lost, so no backup is needed.
    form.Button1Click();
    QVERIFY(!QFile::exists(Schedule() + ".bak"));
    QCOMPARE(ReadFile(Schedule()),
             kHeader + Row("eins", "05.01.2099 10:00") + Row("meins", "02.01.2099 11:00"));
}

void ScheduleFollowerTest::noReadWhileACellIsEdited() {
    TForm1& form = OpenTakingAtOnce(Row("eins"));
    Select(1, 1);
    Grid()->ShowEditor();
    QVERIFY(Grid()->EditorMode());
    WriteFile(Schedule(), kHeader + Row("anders und l\xE4nger"));
    form.ScheduleFollower->Check();
    QCOMPARE(Column(form, 1), QStringList({"eins"}));
    Grid()->HideEditor();
    form.ScheduleFollower->Check();
    QCOMPARE(Column(form, 1), QStringList({QString::fromUtf8("anders und länger")}));
}

// The tick started a row; another program saved the file it had read before, with that
// row still due. Read again, the row goes on from the next run the tick wrote.
void ScheduleFollowerTest::ownLaunchesAreNotStartedAgain() {
    const std::string due = Row("f\xE4llig", "01.01.2000 00:00");
    TForm1& form = OpenTakingAtOnce(due);
    form.HoldOffTicks() = 0;
    clock_.Set(Before() + 10.0 / 86400);
    form.Timer1Timer();
    QCOMPARE(launcher_.launches.size(), std::size_t{1});
    QCOMPARE(Cell(form, 3, 1), QStringLiteral("02.01.2000"));

    WriteFile(Schedule(), kHeader + due + Row("neu"));
    form.ScheduleFollower->Check();
    QCOMPARE(Column(form, 1), QStringList({QString::fromUtf8("fällig"), "neu"}));
    QCOMPARE(Cell(form, 3, 1), QStringLiteral("02.01.2000"));
    clock_.Set(Before() + 11.0 / 86400);
    form.Timer1Timer();
    QCOMPARE(launcher_.launches.size(), std::size_t{1});
}

// In the tray the window asks nothing; tarvimo-cli adds rows meanwhile. Neither Ctrl+S nor
// the quit writes over such a row without a question, "Nein" writes nothing, and each "Ja"
// keeps the version saved over as a backup of its own.
void ScheduleFollowerTest::saveOverAnOutsideVersionFromTheTrayAsksFirst() {
    TForm1& form = OpenTakingAtOnce(Row("eins"));
    form.Table().SetCell(1, 1, "meins");
    form.Table().SetModified(true);
    form.hide();

    QVERIFY(CliAdd(Schedule(), "erste"));
    form.ScheduleFollower->Check();
    QVERIFY(TMessageBoxes::TakeLog().isEmpty());
    const std::string withFirst = ReadFile(Schedule());
    QVERIFY(Holds(withFirst, "erste"));

    // Ctrl+S: asked, "Nein" saves nothing.
    TMessageBoxes::Script({QMessageBox::No});
    form.Button1Click();
    QList<TMessageBoxes::TShownBox> boxes = TMessageBoxes::TakeLog();
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0].text.contains(QString::fromUtf8("außerhalb geändert")) &&
                 boxes[0].text.contains(QStringLiteral("Ja: ")) &&
                 boxes[0].text.contains(QStringLiteral("Nein: ")),
             qPrintable(boxes[0].text));
    QCOMPARE(ReadFile(Schedule()), withFirst);
    QVERIFY(form.Table().Modified());
    // "Ja" saves the window's table and keeps the row as the first backup.
    TMessageBoxes::Script({QMessageBox::Yes});
    form.Button1Click();
    QCOMPARE(TMessageBoxes::TakeLog().size(), 1);
    QVERIFY(Holds(ReadFile(Schedule()), "meins"));
    QCOMPARE(ReadFile(Schedule() + ".bak"), withFirst);
    QVERIFY2(form.StatusBar1->currentMessage().contains(QStringLiteral("Tarvimo.cfg.bak")),
             qPrintable(form.StatusBar1->currentMessage()));

    // Edited again, another row from the command line, then the quit.
    form.Table().SetCell(1, 1, "wieder meins");
    form.Table().SetModified(true);
    QVERIFY(CliAdd(Schedule(), "zweite"));
    form.ScheduleFollower->Check();
    QVERIFY(TMessageBoxes::TakeLog().isEmpty());
    const std::string withSecond = ReadFile(Schedule());
    QVERIFY(Holds(withSecond, "zweite"));
    // "Einstellungen speichern?" yes, over the other version no: nothing saved, still open.
    TMessageBoxes::Script({QMessageBox::Yes, QMessageBox::No});
    QVERIFY(!form.RequestClose());
    boxes = TMessageBoxes::TakeLog();
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(boxes[0].text, QStringLiteral("Einstellungen speichern?"));
    QVERIFY2(boxes[1].text.contains(QStringLiteral("Tarvimo bleibt offen")), qPrintable(boxes[1].text));
    QCOMPARE(ReadFile(Schedule()), withSecond);
    // Yes to both: closed, saved, the second row in a backup of its own beside the first.
    TMessageBoxes::Script({QMessageBox::Yes, QMessageBox::Yes});
    QVERIFY(form.RequestClose());
    QCOMPARE(TMessageBoxes::TakeLog().size(), 2);
    QVERIFY(Holds(ReadFile(Schedule()), "wieder meins"));
    QCOMPARE(ReadFile(Schedule() + ".1.bak"), withSecond);
    QCOMPARE(ReadFile(Schedule() + ".bak"), withFirst);
    QVERIFY2(form.StatusBar1->currentMessage().contains(QStringLiteral("Tarvimo.cfg.1.bak")),
             qPrintable(form.StatusBar1->currentMessage()));
}

// A session that ends allowing no question: the window's changes are saved all the same,
// and what the file held (here a row tarvimo-cli added) stays as a backup.
void ScheduleFollowerTest::sessionEndWithoutQuestionsKeepsBoth() {
    TForm1& form = OpenTakingAtOnce(Row("eins"));
    form.Table().SetCell(1, 1, "meins");
    form.Table().SetModified(true);
    form.hide();
    QVERIFY(CliAdd(Schedule(), "von der Kommandozeile"));
    const std::string theirs = ReadFile(Schedule());

    form.SessionEndUnattended();
    QVERIFY(TMessageBoxes::TakeLog().isEmpty());
    QVERIFY(!form.Table().Modified());
    QVERIFY(Holds(ReadFile(Schedule()), "meins"));
    QCOMPARE(ReadFile(Schedule() + ".bak"), theirs);
    QVERIFY2(form.StatusBar1->currentMessage().contains(QStringLiteral("Tarvimo.cfg.bak")),
             qPrintable(form.StatusBar1->currentMessage()));
}

// The user kept their changes over an outside version; tarvimo-cli run then saves its
// moved next runs on top of it. Those are taken over like moves on the version in hand:
// no question comes back, and the next save keeps the version, moves and all, as the backup.
void ScheduleFollowerTest::movesOnAKeptVersionAreNotAskedAbout() {
    WriteFile(Schedule(), kHeader + Row("eins", "01.01.2099 10:00") + Row("zwei", "01.01.2099 11:00"));
    tarvimo::TSchedulerLock run;
    QVERIFY(run.TryAcquire(Schedule().toStdString()));
    TForm1& form = OpenTakingAtOnce("");
    form.Table().SetCell(1, 2, "meins");
    form.Table().SetModified(true);

    WriteFile(Schedule(), kHeader + Row("eins", "01.01.2099 10:00") + Row("zwei", "01.01.2099 11:00") +
                              Row("drei", "01.01.2099 12:00"));
    TMessageBoxes::Script({QMessageBox::No});
    form.ScheduleFollower->Check();
    QCOMPARE(TMessageBoxes::TakeLog().size(), 1);

    const std::string moved = kHeader + Row("eins", "02.01.2099 10:00") + Row("zwei", "02.01.2099 11:00") +
                              Row("drei", "02.01.2099 12:00");
    WriteFile(Schedule(), moved);
    form.ScheduleFollower->Check();
    form.ScheduleFollower->Check();
    QVERIFY(TMessageBoxes::TakeLog().isEmpty());
    QCOMPARE(Column(form, 1), QStringList({"eins", "meins"}));
    QCOMPARE(Column(form, 3), QStringList({"02.01.2099 10:00", "01.01.2099 11:00"}));

    form.Button1Click();
    QVERIFY(TMessageBoxes::TakeLog().isEmpty());
    QCOMPARE(ReadFile(Schedule() + ".bak"), moved);
    QCOMPARE(ReadFile(Schedule()),
             kHeader + Row("eins", "02.01.2099 10:00") + Row("meins", "01.01.2099 11:00"));
}

// A table read again is shown where the first one was: its cells and captions right of the
// marker column, not under it.
void ScheduleFollowerTest::readTableKeepsTheCellsBesideTheMarkerColumn() {
    TForm1& form = OpenTakingAtOnce(Row("eins"));
    QApplication::processEvents();
    const QList<QRect> atStart = CellPlace(*Grid());
    QCOMPARE(atStart[0].left(), atStart[2].right() + 1);
    QCOMPARE(atStart[3], QRect(0, 0, 0, 0));

    WriteFile(Schedule(), kHeader + Row("eins") + Row("zwei"));
    form.ScheduleFollower->Check();
    QCOMPARE(Column(form, 1), QStringList({"eins", "zwei"}));
    QApplication::processEvents();
    QCOMPARE(CellPlace(*Grid()), atStart);
}

// Another program writes the file a line at a time, whole lines, with pauses shorter
// than the settle time: no half of it is shown, however long the writing takes, and
// once the writing has gone on for a while the status bar says why. Taken once the file
// has stood still for the settle time.
void ScheduleFollowerTest::aVersionBeingWrittenWaitsUntilItStandsStill() {
    TForm1& form = Open(Row("eins"));
    const auto settle = std::chrono::milliseconds(1000);
    form.Session().SetSettleTime(settle);
    // Only the test looks: no tick, and the follower not told to watch instead.
    form.Timer1->stop();

    std::string bytes = kHeader + Row("eins");
    QElapsedTimer sinceWritten;
    constexpr int kLines = 12;
    for (int k = 1; k <= kLines; ++k) {
        bytes += Row("neu " + std::to_string(k));
        WriteFile(Schedule(), bytes);
        sinceWritten.start();
        form.ScheduleFollower->Check();
        QCOMPARE(Column(form, 1), QStringList({"eins"}));
        QTest::qWait(300);
    }
    form.ScheduleFollower->Check();
    QCOMPARE(Column(form, 1), QStringList({"eins"}));
    QVERIFY2(form.StatusBar1->currentMessage().contains(QString::fromUtf8("ändert sich laufend")),
             qPrintable(form.StatusBar1->currentMessage()));

    QTRY_COMPARE_WITH_TIMEOUT((form.ScheduleFollower->Check(), Column(form, 1).size()), kLines + 1, 10000);
    QVERIFY(sinceWritten.elapsed() >= settle.count());
    QCOMPARE(Column(form, 1).back(), QStringLiteral("neu 12"));
    QVERIFY(!form.Table().Modified());
    QVERIFY2(form.StatusBar1->currentMessage().contains(QStringLiteral("neu gelesen")),
             qPrintable(form.StatusBar1->currentMessage()));
    QVERIFY(TMessageBoxes::TakeLog().isEmpty());
}

void ScheduleFollowerTest::followsWithTheSchedulerOnAndOff_data() {
    QTest::addColumn<bool>("schedulerOn");
    QTest::newRow("scheduler on") << true;
    QTest::newRow("scheduler off") << false;
}

// Nobody calls Check here: the follower looks by itself, riding on the tick's timer, or
// woken by the file while the scheduler switch has that timer off. Either way a version
// is taken only once it has stood still, and the follower keeps no timer of its own.
void ScheduleFollowerTest::followsWithTheSchedulerOnAndOff() {
    QFETCH(bool, schedulerOn);
    TForm1& form = Open(Row("eins"));
    const auto settle = std::chrono::milliseconds(1500);
    form.Session().SetSettleTime(settle);
    if (!schedulerOn) QTest::mouseClick(form.SpeedButton5, Qt::LeftButton);
    QCOMPARE(form.Timer1->isActive(), schedulerOn);
    QVERIFY(form.ScheduleFollower->findChildren<QTimer*>().isEmpty());

    // Made anew by another program (a save by rename), then written in place.
    QElapsedTimer sinceWritten;
    sinceWritten.start();
    QVERIFY(CliAdd(Schedule(), QStringLiteral("zwei")));
    QTRY_COMPARE_WITH_TIMEOUT(Column(form, 1), QStringList({"eins", "zwei"}), 10000);
    QVERIFY(sinceWritten.elapsed() >= settle.count());

    sinceWritten.start();
    WriteFile(Schedule(), kHeader + Row("eins") + Row("zwei") + Row("drei"));
    QTRY_COMPARE_WITH_TIMEOUT(Column(form, 1), QStringList({"eins", "zwei", "drei"}), 10000);
    QVERIFY(sinceWritten.elapsed() >= settle.count());
    QCOMPARE(form.Timer1->isActive(), schedulerOn);
    QVERIFY(form.ScheduleFollower->findChildren<QTimer*>().isEmpty());
    QVERIFY(TMessageBoxes::TakeLog().isEmpty());
}

QTEST_MAIN(ScheduleFollowerTest)
#include "ScheduleFollowerTest.moc"
