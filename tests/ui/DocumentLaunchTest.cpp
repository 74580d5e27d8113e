// Documents launched by the window on a desktop of the test's own (the real xdg-mime and
// xdg-open, their generic path): a due document row whose answer is still coming starts
// once, when the answer is there, while the ticks go on and none runs inside another;
// and the window and tarvimo-cli check give the same answer for the same documents.

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

#include "core/DesktopLauncher.h"
#include "journal/JournalFile.h"
#include "journal/LaunchJournal.h"
#include "journal/StartedRuns.h"
#include "tests/support/GenericDesktop.h"
#include "tests/support/ScheduleTables.h"
#include "tests/ui/FormFixture.h"
#include "ui/DocumentApplications.h"
#include "ui/WindowLauncher.h"

namespace {

const std::string kEveryDay = "1 Tag Montag Dienstag Mittwoch Donnerstag Freitag Samstag Sonntag";

// Notes every launch handed down to the desktop, and whether one came while another was
// still in progress.
class TLaunchWatch final : public tarvimo::TLauncher {
public:
    explicit TLaunchWatch(tarvimo::TLauncher& launcher) : launcher_(launcher) {}
    bool LaunchProgram(std::string_view program, std::string_view parameters) override {
        return LaunchRow({}, program, parameters);
    }
    bool LaunchRow(const tarvimo::TLaunchContext& context, std::string_view program,
                   std::string_view parameters) override {
        if (depth > 0) ++launchesInsideLaunch;
        ++depth;
        rows << context.row;
        const bool started = launcher_.LaunchRow(context, program, parameters);
        --depth;
        return started;
    }
    int depth = 0;
    int launchesInsideLaunch = 0;
    QList<int> rows;

private:
    tarvimo::TLauncher& launcher_;
};

}  // namespace

class DocumentLaunchTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void dueDocumentStartsOnceWhenTheAnswerComes();
    void launchStillWaitingAtTheEndIsMade();
    void waitingLaunchCountsAsStartedForAnotherScheduler();
    void windowAndCheckAgree();

private:
    QString Document(const QString& name, const QByteArray& content);
    QStringList Opened();

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<tarvimo::test::TGenericDesktop> desktop_;
};

void DocumentLaunchTest::initTestCase() {
    dir_ = std::make_unique<QTemporaryDir>();
    const QString realXdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    QVERIFY(!realXdgMime.isEmpty());
    // The viewer notes each document it is given.
    desktop_ = std::make_unique<tarvimo::test::TGenericDesktop>(
        dir_->path().toStdString(),
        "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + dir_->filePath("opened").toStdString() + "'\n",
        std::vector<std::string>{"text/plain"});
    // The desktop's tool, slow to answer while the file "slow" exists.
    QFile slow(dir_->filePath("bin/xdg-mime"));
    QVERIFY(slow.open(QIODevice::WriteOnly));
    slow.write(QStringLiteral("#!/bin/sh\n[ -e '%1' ] && sleep 1.5\nexec '%2' \"$@\"\n")
                   .arg(dir_->filePath("slow"), realXdgMime)
                   .toUtf8());
    slow.close();
    QVERIFY(slow.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

void DocumentLaunchTest::cleanupTestCase() {
    desktop_.reset();
    dir_.reset();
}

QString DocumentLaunchTest::Document(const QString& name, const QByteArray& content) {
    QFile file(dir_->filePath(name));
    if (file.open(QIODevice::WriteOnly)) file.write(content);
    return file.fileName();
}

QStringList DocumentLaunchTest::Opened() {
    QFile log(dir_->filePath("opened"));
    if (!log.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
}

void DocumentLaunchTest::dueDocumentStartsOnceWhenTheAnswerComes() {
    Document(QStringLiteral("slow"), {});
    const QString first = Document(QStringLiteral("Brief.txt"), "Sehr geehrte Damen und Herren,\n");
    const QString second = Document(QStringLiteral("Notiz.txt"), "Milch\n");
    const QString schedule = dir_->filePath("Tarvimo.cfg");
    WriteFile(schedule, kHeader + ("\tBrief\t" + first.toStdString() + "\t01.01.2002 00:00\t" + kEveryDay +
                                   "\t\r\n\tNotiz\t" + second.toStdString() + "\t01.01.2002 00:00\t" +
                                   kEveryDay + "\t\r\n"));

    tarvimo::TManualClock clock(*tarvimo::EncodeDate(2002, 1, 1));
    tarvimo::TDesktopLauncher desktop;
    desktop.SetDocumentQuestion(
        [](const std::string& path) { return DocumentApplications().Known(path).value_or(false); });
    TLaunchWatch watch(desktop);
    TWindowLauncher launcher(watch, DocumentApplications());
    TForm1 form(schedule.toStdString(), dir_->filePath("Scheduler.cfg").toStdString(), clock, launcher);
    form.Timer1->stop();
    form.HoldOffTicks() = 0;

    // Ticks as the window's timer gives them, each next one due before this one runs (a
    // timer does not fire inside its own handler); a tick inside a tick is noted.
    int ticks = 0, ticksInsideTicks = 0;
    bool ticking = false;
    QObject ticker;
    std::function<void()> tick = [&] {
        QTimer::singleShot(100, &ticker, tick);
        if (ticking || watch.depth > 0) ++ticksInsideTicks;
        ticking = true;
        ++ticks;
        form.Timer1Timer();
        ticking = false;
    };
    QTimer::singleShot(100, &ticker, tick);

    // Both rows are due at the first tick, before the desktop has answered (asked at the
    // load): their launches wait, their next runs move on at once.
    QTRY_VERIFY(ticks >= 1);
    QCOMPARE(launcher.Waiting(), 2);
    QVERIFY(watch.rows.isEmpty());
    QCOMPARE(QString::fromStdString(form.Table().GetCell(3, 1)), QStringLiteral("02.01.2002"));
    QCOMPARE(QString::fromStdString(form.Table().GetCell(3, 2)), QStringLiteral("02.01.2002"));

    QTRY_COMPARE_WITH_TIMEOUT(Opened().size(), 2, 20000);
    const int ticksAtOpen = ticks;
    QTRY_VERIFY_WITH_TIMEOUT(ticks >= ticksAtOpen + 10, 10000);  // time for a second start to show
    QCOMPARE(Opened().size(), 2);
    QVERIFY(Opened().contains(first));
    QVERIFY(Opened().contains(second));
    QCOMPARE(watch.rows, (QList<int>{1, 2}));
    QCOMPARE(launcher.Waiting(), 0);
    QCOMPARE(ticksInsideTicks, 0);
    QCOMPARE(watch.launchesInsideLaunch, 0);
    QCOMPARE(form.Table().GetCell(0, 1), std::string());
    QCOMPARE(form.Table().GetCell(0, 2), std::string());
    QCOMPARE(QString::fromStdString(form.Table().GetCell(3, 1)), QStringLiteral("02.01.2002"));
    QFile::remove(dir_->filePath("slow"));
}

// The program ends before the desktop answered: the launch is made all the same, once.
void DocumentLaunchTest::launchStillWaitingAtTheEndIsMade() {
    Document(QStringLiteral("slow"), {});
    const QString document = Document(QStringLiteral("Zuletzt.txt"), "Ende\n");
    tarvimo::TDesktopLauncher desktop;
    desktop.SetDocumentQuestion(
        [](const std::string& path) { return DocumentApplications().Known(path).value_or(false); });
    TLaunchWatch watch(desktop);
    {
        TWindowLauncher launcher(watch, DocumentApplications());
        QVERIFY(launcher.LaunchRow({1, 0, "Zuletzt", {}}, document.toStdString(), {}));
        QCOMPARE(launcher.Waiting(), 1);
        QVERIFY(watch.rows.isEmpty());
    }
    QCOMPARE(watch.rows, QList<int>{1});
    QTRY_VERIFY_WITH_TIMEOUT(Opened().contains(document), 20000);
    QFile::remove(dir_->filePath("slow"));
}

// A due document waiting for its answer is on record at once: a scheduler taking over
// meanwhile finds its run started (not yet confirmed) and skips it; its open line follows
// once the answer came.
void DocumentLaunchTest::waitingLaunchCountsAsStartedForAnotherScheduler() {
    Document(QStringLiteral("slow"), {});
    const QString document = Document(QStringLiteral("Wartet.txt"), "Wartet\n");
    const std::string journalPath = dir_->filePath("Warten.cfg.journal").toStdString();
    tarvimo::TManualClock clock(*tarvimo::EncodeDate(2002, 1, 1));
    const std::int64_t dueMs = clock.CurrentMilliseconds() - 500;
    auto journal = std::make_shared<tarvimo::TLaunchJournal>(journalPath);
    tarvimo::TDesktopLauncher desktop;
    desktop.SetJournal(journal, &clock);
    desktop.SetDocumentQuestion(
        [](const std::string& path) { return DocumentApplications().Known(path).value_or(false); });
    const tarvimo::TScheduleTable table = tarvimo::test::ScheduleWithRows(
        {{"", "Wartet", document.toStdString(), "01.01.2002 00:00", kEveryDay, ""}});
    const auto startedBefore = [&] {
        tarvimo::TJournalStartedRuns runs(journalPath);  // another scheduler, reading the journal afresh
        return runs.StartedBefore(table, tarvimo::ResolveColumns(table), 1, dueMs);
    };
    {
        TWindowLauncher launcher(desktop, DocumentApplications());
        QVERIFY(launcher.LaunchRow({1, dueMs, "Wartet", {}}, document.toStdString(), {}));
        QCOMPARE(launcher.Waiting(), 1);
        const auto waiting = startedBefore();
        QVERIFY(waiting.has_value());
        QVERIFY(!waiting->confirmed);
        QTRY_COMPARE_WITH_TIMEOUT(launcher.Waiting(), 0, 20000);
    }
    QTRY_VERIFY_WITH_TIMEOUT(Opened().contains(document), 20000);
    QVERIFY(journal->Flush(std::chrono::milliseconds(5000)));
    const auto opened = startedBefore();
    QVERIFY(opened.has_value());
    QVERIFY(opened->confirmed);
    desktop.SetJournal(nullptr, nullptr);
    QFile::remove(dir_->filePath("slow"));
}

// The same documents, the same desktop: the answers of tarvimo-cli check and of the window.
// A ".csv" of plain text is a text file to the desktop's opener, whatever its name says.
void DocumentLaunchTest::windowAndCheckAgree() {
    QFile::remove(dir_->filePath("slow"));
    const QList<QString> documents{
        Document(QStringLiteral("Bericht.txt"), "Bericht\n"),
        Document(QStringLiteral("Liste.csv"), "a;b\n1;2\n"),
        Document(QStringLiteral("Archiv.zip"),
                 QByteArray("PK\x03\x04\x14\0\0\0\0\0", 10) + QByteArray(40, '\0')),
        Document(QStringLiteral("Bild.svg"), "<svg xmlns=\"http://www.w3.org/2000/svg\"/>\n"),
    };
    std::string rows;
    for (const QString& document : documents)
        rows += "\tDokument\t" + document.toStdString() + "\t01.01.2099 00:00\t" + kEveryDay + "\t\r\n";
    const QString schedule = dir_->filePath("Pruefen.cfg");
    WriteFile(schedule, kHeader + rows);

    QProcess cli;
    cli.start(QStringLiteral(TARVIMO_CLI), {"check", "--file", schedule});
    QVERIFY(cli.waitForFinished(60000));
    const QString findings = QString::fromUtf8(cli.readAllStandardOutput());

    QList<bool> window, check;
    for (int i = 0; i < documents.size(); ++i) {
        std::optional<bool> answer;
        DocumentApplications().WhenAnswered(documents[i].toStdString(), this,
                                            [&](bool has) { answer = has; });
        QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), 20000);
        window << *answer;
        check << !findings.contains(QStringLiteral("Zeile %1 nicht starten").arg(i + 1));
    }
    QCOMPARE(window, check);
    // Both ways, so the comparison means something.
    QCOMPARE(window, (QList<bool>{true, true, false, false}));
}

QTEST_MAIN(DocumentLaunchTest)
#include "DocumentLaunchTest.moc"
