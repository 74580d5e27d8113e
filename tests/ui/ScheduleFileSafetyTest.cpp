// The window and a schedule file it must not destroy: a file it cannot read whole (told
// once at start; the first save keeps the old file as "Tarvimo.cfg.bak"), a save in
// place that was interrupted (put right at start, told in the status bar), and a schedule
// whose lock file cannot be made.

#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdlib>
#include <memory>

#include "storage/SaveRecovery.h"
#include "tests/ui/FormFixture.h"
#include "ui/MessageBoxes.h"
#include "ui/Unit1.h"

namespace {

const std::string kEveryDay = "1 Tag Montag Dienstag Mittwoch Donnerstag Freitag Samstag Sonntag";

std::string Row(const std::string& description, const std::string& nextRun) {
    return "\t" + description + "\t/bin/true\t" + nextRun + "\t" + kEveryDay + "\t\r\n";
}

}  // namespace

class ScheduleFileSafetyTest : public QObject, public TFormFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void shortReadIsToldOnceAndTheFirstSaveKeepsABackup();
    void closeQuerySaveKeepsTheBackupToo();
    void interruptedSaveInPlaceIsUndoneAtStart();
    void scheduleFileIsLockedWhenNoLockFileCanBeMade();
    void nothingLockableStartsNothing();

private:
    QString Schedule() const { return dir_->filePath("Tarvimo.cfg"); }

    std::unique_ptr<QTemporaryDir> state_;
};

void ScheduleFileSafetyTest::init() {
    StartFixture();
    state_ = std::make_unique<QTemporaryDir>();
    qputenv("XDG_STATE_HOME", state_->path().toUtf8());
    TMessageBoxes::Script({});
    TMessageBoxes::TakeLog();
}

void ScheduleFileSafetyTest::cleanup() {
    EndFixture();
    TMessageBoxes::StopScript();
    qunsetenv("XDG_STATE_HOME");
}

void ScheduleFileSafetyTest::shortReadIsToldOnceAndTheFirstSaveKeepsABackup() {
    std::string old = kHeader + Row("eins", "01.01.2099 10:00") + Row("zwei", "01.01.2099 10:00");
    for (int i = 3; i <= 10; ++i) old += Row("Zeile " + std::to_string(i), "01.01.2099 10:00");
    old[old.find("zwei") + 2] = '\0';
    WriteFile(Schedule(), old);

    TForm1& form = Open("");
    QCOMPARE(form.Table().RowCount(), 3);
    QList<TMessageBoxes::TShownBox> boxes;
    QTRY_VERIFY((boxes += TMessageBoxes::TakeLog(), !boxes.isEmpty()));
    QTest::qWait(100);
    boxes += TMessageBoxes::TakeLog();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].caption, QString::fromUtf8("Zeitplan unvollständig gelesen"));
    QVERIFY2(boxes[0].text.contains(QStringLiteral("ab Zeile 2 (Nullbyte an Byte ")),
             qPrintable(boxes[0].text));
    QVERIFY(boxes[0].text.contains(QStringLiteral("Tarvimo.cfg.bak")));

    form.Button1Click();
    QCOMPARE(ReadFile(Schedule() + ".bak"), old);
    QCOMPARE(ReadFile(Schedule()),
             std::string(kHeader) + Row("eins", "01.01.2099 10:00") + "\tzw\t\t\t\t\r\n");
    // The backup is of the file that could not be read, not of later saves.
    form.Table().SetCell(1, 1, "ge\xE4ndert");
    form.Button1Click();
    QCOMPARE(ReadFile(Schedule() + ".bak"), old);
    QVERIFY(ReadFile(Schedule()).find("ge\xE4ndert") != std::string::npos);
}

void ScheduleFileSafetyTest::closeQuerySaveKeepsTheBackupToo() {
    const std::string old = kHeader + Row("eins", "01.01.2099 10:00") + std::string("\tzw\0ei\r\n", 8);
    WriteFile(Schedule(), old);
    TForm1& form = Open("");
    QList<TMessageBoxes::TShownBox> boxes;
    QTRY_VERIFY((boxes += TMessageBoxes::TakeLog(), !boxes.isEmpty()));
    form.Table().SetCell(1, 1, "neu");
    form.Table().SetModified(true);
    TMessageBoxes::Script({QMessageBox::Yes});
    QVERIFY(form.RequestClose());
    QCOMPARE(ReadFile(Schedule() + ".bak"), old);
    QVERIFY(ReadFile(Schedule()).find("\tneu\t") != std::string::npos);
}

void ScheduleFileSafetyTest::interruptedSaveInPlaceIsUndoneAtStart() {
    const std::string old = kHeader + Row("alt", "01.01.2099 10:00");
    const std::string fresh = kHeader + Row("neu und viel l\xE4nger", "01.01.2099 10:00") + Row("x", "");
    { tarvimo::TRecoveryCopy copy(Schedule().toStdString(), old, fresh); }
    WriteFile(Schedule(), fresh.substr(0, 70) + old.substr(70));

    TForm1& form = Open("");
    QCOMPARE(ReadFile(Schedule()), old);
    QCOMPARE(Cell(form, 1, 1), QString("alt"));
    QVERIFY2(form.StatusBar1->currentMessage().contains(QString::fromUtf8("Unterbrochenes Speichern")),
             qPrintable(form.StatusBar1->currentMessage()));
    QVERIFY(QDir(state_->filePath("tarvimo")).isEmpty());
    QVERIFY(TMessageBoxes::TakeLog().isEmpty());
}

// A lock file that cannot be made (here a link into a folder that does not exist): the
// schedule file itself is locked, and another scheduler is kept off.
void ScheduleFileSafetyTest::scheduleFileIsLockedWhenNoLockFileCanBeMade() {
    WriteFile(Schedule(), kHeader + Row("eins", "01.01.2099 10:00"));
    QVERIFY(QFile::link(QStringLiteral("/nonexistent-folder/Tarvimo.cfg.lock"), Schedule() + ".lock"));
    TForm1& form = Open("");
    QVERIFY(form.SchedulerLock().Held());
    QCOMPARE(QString::fromStdString(form.SchedulerLock().LockedPath()),
             QFileInfo(Schedule()).canonicalFilePath());
    tarvimo::TSchedulerLock other;
    QVERIFY(!other.TryAcquire(Schedule().toStdString()));
    QVERIFY(other.HeldElsewhere());
    // Saves and loads are not kept off by it.
    form.Button1Click();
    QCOMPARE(ReadFile(Schedule()), std::string(kHeader) + Row("eins", "01.01.2099 10:00"));
}

void ScheduleFileSafetyTest::nothingLockableStartsNothing() {
    QVERIFY(QFile::link(QStringLiteral("/nonexistent-folder/Tarvimo.cfg.lock"), Schedule() + ".lock"));
    TForm1& form = Open("");  // no schedule file yet: nothing to lock either
    QVERIFY(!form.SchedulerLock().Held());
    const QString noLock = QString::fromUtf8("Keine Sperre möglich: Scheduler startet keine Programme");
    QCOMPARE(form.StatusText(1), noLock);
    form.Table().SetCell(2, 1, "/bin/true");
    form.Table().SetCell(3, 1, "01.01.2002 00:00");
    form.Table().SetCell(4, 1, kEveryDay);
    clock_.Set(*tarvimo::EncodeDate(2002, 1, 1));
    form.HoldOffTicks() = 0;
    form.Timer1Timer();
    QCOMPARE(form.Table().GetCell(3, 1), std::string("01.01.2002 00:00"));
    QVERIFY(launcher_.launches.empty());
    QCOMPARE(form.StatusText(1), noLock);

    // Once the file exists it can be locked, and the window ticks.
    form.Button1Click();
    form.Timer1Timer();
    QVERIFY(form.SchedulerLock().Held());
    QCOMPARE(launcher_.launches.size(), std::size_t{1});
}

QTEST_MAIN(ScheduleFileSafetyTest)
#include "ScheduleFileSafetyTest.moc"
