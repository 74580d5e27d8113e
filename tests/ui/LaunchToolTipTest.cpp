// The window's side of the launch journal: each row's last launch in the tool tips of
// its marker and program cells, why a row never runs, a failure notice at most once a
// minute per row, and a journal that cannot be written reported in the status bar.
#include <sys/stat.h>

#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>

#include "journal/JournalFile.h"
#include "journal/LaunchJournal.h"
#include "tests/ui/FormFixture.h"
#include "ui/LaunchHistory.h"
#include "ui/RowActions.h"
#include "ui/ScheduleModel.h"
#include "ui/Unit1.h"
#include "ui/grid/SortGrid.h"

using namespace tarvimo;

namespace {

// One schedule line as the file holds it: cells split by tabs and ended by CR LF. The leading tab
// leaves the marker cell, column 0, empty, so the description is column 1, the program 2 and the
// cycle 4; the last cell is empty too.
std::string Line(const std::string& description, const std::string& program, const std::string& cycle) {
    return "\t" + description + "\t" + program + "\t14.12.2030 13:05\t" + cycle + "\t\r\n";
}

// The system clock's second as a next run.
std::string NowText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%d.%m.%Y %H:%M:%S", &local);
    return text;
}

// Milliseconds for a time in December 2026. Ms(16, 8, 0, 0) is midnight of the 16th plus 28,800 *
// 1000. The LL factor keeps the product in 64 bits.
std::int64_t Ms(int day, int hour, int minute, int second) {
    return ToMilliseconds(*EncodeDate(2026, 12, day)) + ((hour * 60 + minute) * 60 + second) * 1000LL;
}

// Every event starts at 08:00:00 on 16.12.2026, the time that the expected tool tips name. Exit
// code, signal, reason and duration are left to the caller.
TLaunchEvent Event(TLaunchEventKind kind, const std::string& description, const std::string& program) {
    TLaunchEvent event;
    event.kind = kind;
    event.description = description;
    event.program = program;
    event.startMs = event.timeMs = Ms(16, 8, 0, 0);
    return event;
}

}  // namespace

class LaunchToolTipTest : public QObject, public TFormFixture {
    Q_OBJECT
private slots:
    void init() { StartFixture(); }
    void cleanup() { EndFixture(); }

    void toolTips_data();
    void toolTips();
    void rowsOfOneProgramKeepTheirOwnLastLaunch();
    void toolTipNamesTheLastMissedRunBesideTheLastLaunch();
    void toolTipNamesRunOptionsNotUnderstood();
    void windowJournalsMissedRunsAtStartAndWhileSwitchedOff();
    void noticeAtMostOncePerRowAndMinute();
    void rowsFailingEveryMinuteBringANoticeEveryMinute();
    void runAtOnceIsJournalledAndShownInTheToolTip();
    void runNowStartsTheRowWithItsParametersAndSaysSo();
    void unwritableJournalIsReportedOnceAndLaunchesGoOn();
    void aRowRunOnceAtATimeIsSkippedWhileItsRunRuns();

private:
    // Takes grid coordinates, in which row 1 is the first schedule line and column 0 the marker.
    // The model counts from 0 and keeps the markers in its vertical header: ToolTip(2, 1) reads
    // index(0, 1), ToolTip(0, 1) header section 0.
    QString ToolTip(int col, int row) {
        TScheduleModel* model = form_->Model();
        if (col == 0) return model->headerData(row - 1, Qt::Vertical, Qt::ToolTipRole).toString();
        return model->data(model->index(row - 1, col - 1), Qt::ToolTipRole).toString();
    }
};

void LaunchToolTipTest::toolTips_data() {
    QTest::addColumn<int>("event");  // -1: none, else a TLaunchEventKind
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("cycle");
    QTest::addColumn<QString>("expected");
    const QString days = QStringLiteral("1 Tag Montag Dienstag");
    QTest::newRow("never launched") << -1 << 0 << "" << days << "";
    QTest::newRow("ended with 0") << int(TLaunchEventKind::Ended) << 0 << "" << days
                                  << "Zuletzt gestartet 16.12.2026 08:00:00, beendet mit 0 nach 3 s";
    QTest::newRow("ended with 3") << int(TLaunchEventKind::Ended) << 3 << "" << days
                                  << "Zuletzt gestartet 16.12.2026 08:00:00, beendet mit 3 nach 3 s";
    QTest::newRow("did not start")
        << int(TLaunchEventKind::Failed) << 0 << "Datei nicht gefunden" << days
        << "Zuletzt gestartet 16.12.2026 08:00:00, konnte nicht gestartet werden: Datei nicht gefunden";
    QTest::newRow("running") << int(TLaunchEventKind::Started) << 0 << "" << days
                             << QString::fromUtf8("läuft seit 08:00:00");
    QTest::newRow("cycle without weekday")
        << -1 << 0 << ""
        << "2 Stunden" << QString::fromUtf8("Kein Wochentag im Zyklus: läuft nie");
    QTest::newRow("no cycle") << -1 << 0 << ""
                              << ""
                              << "Keine Zykluseingabe";
    QTest::newRow("unit word not recognised, launched before")
        << int(TLaunchEventKind::Ended) << 0 << ""
        << "2 stunden Montag"
        << QString::fromUtf8(
               "Zyklus: keine Einheit erkannt: in Minuten gezählt\nZuletzt gestartet 16.12.2026 08:00:00, "
               "beendet mit 0 nach 3 s");
    QTest::newRow("invalid cycle, launched before")
        << int(TLaunchEventKind::Ended) << 0 << ""
        << "zwei Tage Montag"
        << QString::fromUtf8(
               "Ungültige Zykluseingabe\nZuletzt gestartet 16.12.2026 08:00:00, beendet mit 0 nach 3 s");
}

void LaunchToolTipTest::toolTips() {
    QFETCH(int, event);
    QFETCH(int, exitCode);
    QFETCH(QString, reason);
    QFETCH(QString, cycle);
    QFETCH(QString, expected);
    clock_.Set(FromMilliseconds(Ms(16, 9, 0, 0)));
    TForm1& form = Open(Line("Andere", "/bin/false", "1 Tag Montag") +
                        Line("Sicherung", "/usr/bin/sicherung", TScheduleModel::TextToBytes(cycle)));
    if (event >= 0) {
        TLaunchEvent e = Event(static_cast<TLaunchEventKind>(event), "Sicherung", "/usr/bin/sicherung");
        e.exitCode = exitCode;
        e.durationMs = 3000;
        e.reason = reason.toStdString();
        form.LaunchHistory->Apply(e, false);
        // Another row with the same program but another description is another row.
        TLaunchEvent other = Event(TLaunchEventKind::Failed, "Fremd", "/usr/bin/sicherung");
        other.reason = "Keine Berechtigung";
        form.LaunchHistory->Apply(other, false);
    }
    // A later run skipped as started already is no launch of the row's.
    TLaunchEvent skip = Event(TLaunchEventKind::Skipped, "Sicherung", "/usr/bin/sicherung");
    skip.startMs = skip.timeMs = Ms(16, 8, 30, 0);
    skip.reason = "bereits gestartet um 2026-12-16 08:29:58.000 (tarvimo-cli run)";
    form.LaunchHistory->Apply(skip, false);
    QCOMPARE(ToolTip(0, 2), expected);   // the marker cell
    QCOMPARE(ToolTip(2, 2), expected);   // the program cell
    QCOMPARE(ToolTip(1, 2), QString());  // the description cell has none
    QCOMPARE(ToolTip(2, 1), QString());  // a row that runs and never ran
}

// Two rows of one program and description, told apart by their parameters, and each shows
// its own launch, also after a sort swapped them; a third, equal to the first, is told
// apart from it by the number its launch was made under.
void LaunchToolTipTest::rowsOfOneProgramKeepTheirOwnLastLaunch() {
    clock_.Set(FromMilliseconds(Ms(16, 9, 0, 0)));
    const auto row = [](const std::string& parameters) {
        return "\tSicherung\t/usr/bin/rsync\t14.12.2030 13:05\t1 Tag Montag\t" + parameters + "\r\n";
    };
    TForm1& form = Open(row("/home /b") + row("/etc /b") + row("/home /b"));
    TLaunchEvent home = Event(TLaunchEventKind::Ended, "Sicherung", "/usr/bin/rsync");
    home.row = 1;
    home.parameters = "/home /b";
    home.exitCode = 0;
    home.durationMs = 3000;
    TLaunchEvent etc = home;
    etc.row = 2;
    etc.parameters = "/etc /b";
    etc.exitCode = 23;
    form.LaunchHistory->Apply(home, false);
    form.LaunchHistory->Apply(etc, false);
    const QString fine = QStringLiteral("Zuletzt gestartet 16.12.2026 08:00:00, beendet mit 0 nach 3 s");
    const QString failed = QStringLiteral("Zuletzt gestartet 16.12.2026 08:00:00, beendet mit 23 nach 3 s");
    QCOMPARE(ToolTip(2, 1), fine);
    QCOMPARE(ToolTip(2, 2), failed);
    QCOMPARE(ToolTip(2, 3), QString());  // equal to row 1, but never launched under its number

    form.Table().MoveRow(2, 1);  // as a sort would
    QCOMPARE(ToolTip(2, 1), failed);
    QCOMPARE(ToolTip(2, 2), fine);
}

void LaunchToolTipTest::toolTipNamesTheLastMissedRunBesideTheLastLaunch() {
    clock_.Set(FromMilliseconds(Ms(16, 9, 0, 0)));
    TForm1& form = Open(Line("Sicherung", "/usr/bin/sicherung", "1 Tag Montag"));
    TLaunchEvent ended = Event(TLaunchEventKind::Ended, "Sicherung", "/usr/bin/sicherung");
    ended.exitCode = 0;
    ended.durationMs = 3000;
    TLaunchEvent miss = Event(TLaunchEventKind::Missed, "Sicherung", "/usr/bin/sicherung");
    miss.startMs = 0;
    miss.timeMs = Ms(16, 8, 30, 0);
    miss.dueMs = Ms(15, 8, 0, 0);
    miss.lastDueMs = Ms(15, 8, 0, 0);
    miss.missedCount = 1;
    miss.reason = "Tarvimo lief nicht";
    // The miss came later than the launch, and is no launch: both are named.
    form.LaunchHistory->Apply(ended, false);
    form.LaunchHistory->Apply(miss, false);
    QCOMPARE(ToolTip(2, 1),
             QStringLiteral("Zuletzt gestartet 16.12.2026 08:00:00, beendet mit 0 nach 3 s\n"
                            "Zuletzt verpasst 15.12.2026 08:00:00 (1 Lauf): Tarvimo lief nicht"));
    // An older miss read from the file afterwards does not take the newer one's place.
    TLaunchEvent older = miss;
    older.timeMs = Ms(14, 8, 0, 0);
    older.lastDueMs = Ms(13, 8, 0, 0);
    form.LaunchHistory->Apply(older, false);
    QVERIFY(ToolTip(2, 1).endsWith(QStringLiteral("15.12.2026 08:00:00 (1 Lauf): Tarvimo lief nicht")));
}

// An option the program cannot read does nothing: the row's tool tips name it (also over
// the options cell), as check does, unless the row is switched off.
void LaunchToolTipTest::toolTipNamesRunOptionsNotUnderstood() {
    const auto line = [](const std::string& marker, const std::string& options) {
        return marker + "\tSicherung\t/usr/bin/sicherung\t14.12.2030 13:05\t1 Tag Montag\t\t" + options +
               "\r\n";
    };
    WriteFile(dir_->filePath("Tarvimo.cfg"),
              "\tBeschreibung\tProgramm\tAusf\xFChrung\tZyklus\tParameter\tOptionen\r\n" +
                  line("",
                       "Einzeln, Sp\xE4ter, H\xF6"
                       "chstens 2 Tage") +
                  line("#", "Sp\xE4ter") + line("", "Einzeln"));
    Open({});
    const QString named = QString::fromUtf8(
        "Unbekannte Option »Später« in Zeile 1\nUnbekannte Option »Höchstens 2 Tage« in Zeile 1");
    QCOMPARE(ToolTip(0, 1), named);
    QCOMPARE(ToolTip(2, 1), named);
    QCOMPARE(ToolTip(6, 1), named);
    QCOMPARE(ToolTip(0, 2), QString());
    QCOMPARE(ToolTip(0, 3), QString());
}

void LaunchToolTipTest::windowJournalsMissedRunsAtStartAndWhileSwitchedOff() {
    clock_.Set(FromMilliseconds(Ms(16, 9, 0, 30)));
    TForm1& form = Open("\tJede Minute\t/bin/true\t16.12.2026 08:00\t1 Minuten Mittwoch\t\r\n");
    const auto misses = [&] {
        form.Journal()->Flush();
        std::vector<TLaunchEvent> found;
        for (const std::string& line : ReadJournalLines(form.Journal()->Path()))
            if (auto event = ParseJournalLine(line); event && event->kind == TLaunchEventKind::Missed)
                found.push_back(*event);
        return found;
    };
    for (int i = 0; i < 4; ++i) form.Timer1Timer();  // three held off, then the first full tick
    auto found = misses();
    QCOMPARE(found.size(), std::size_t{1});
    QCOMPARE(found[0].reason, std::string("Tarvimo lief nicht"));
    QCOMPARE(found[0].missedCount, std::int64_t{61});
    QCOMPARE(found[0].trigger, TLaunchTrigger::Tick);
    QVERIFY(launcher_.launches.empty());
    QTRY_VERIFY(ToolTip(2, 1).startsWith(QStringLiteral("Zuletzt verpasst 16.12.2026 09:00:00 (61 L")));

    // Switched off for five minutes: the runs meanwhile were the switch's doing.
    form.SpeedButton5->click();
    QVERIFY(!form.SpeedButton5->isChecked());
    clock_.Set(FromMilliseconds(Ms(16, 9, 6, 10)));
    form.SpeedButton5->click();
    form.Timer1Timer();
    found = misses();
    QCOMPARE(found.size(), std::size_t{2});
    QCOMPARE(found[1].reason, std::string("Scheduler war deaktiviert"));
    QCOMPARE(found[1].missedCount, std::int64_t{6});
    QCOMPARE(found[1].dueMs, Ms(16, 9, 1, 0));
}

// Goes through the limit step by step: two equal failures give one notice, the success none,
// another row its own, the old event none. That makes two; a minute later the first row may report
// again, which makes three.
void LaunchToolTipTest::noticeAtMostOncePerRowAndMinute() {
    clock_.Set(FromMilliseconds(Ms(16, 8, 0, 0)));
    TForm1& form = Open(Line("Sicherung", "/usr/bin/sicherung", "1 Tag Montag"));
    QStringList notices;
    QObject::connect(form.LaunchHistory, &TLaunchHistory::launchFailed,
                     [&](const QString& name, const QString& detail) { notices << name + " | " + detail; });
    // The program did start, but an exit code other than 0 counts as a failed launch.
    TLaunchEvent failed = Event(TLaunchEventKind::Ended, "Sicherung", "/usr/bin/sicherung");
    failed.exitCode = 1;
    form.LaunchHistory->Apply(failed, true);
    form.LaunchHistory->Apply(failed, true);
    TLaunchEvent fine = failed;
    fine.exitCode = 0;
    form.LaunchHistory->Apply(fine, true);
    // The same program under another description has its own minute, so this notice comes although
    // the clock has not moved.
    TLaunchEvent otherRow = failed;
    otherRow.description = "Andere";
    form.LaunchHistory->Apply(otherRow, true);
    // Read back from the file at start: old news, no notice.
    TLaunchEvent old = failed;
    old.description = "Alt";
    form.LaunchHistory->Apply(old, false);
    QCOMPARE(notices, QStringList({"Sicherung | /usr/bin/sicherung beendet mit 1",
                                   "Andere | /usr/bin/sicherung beendet mit 1"}));
    // Exactly 60,000 ms is already enough for the next notice.
    clock_.AdvanceMilliseconds(60'000);
    // With a signal set, the text names the signal and not the exit code of -1.
    failed.signal = 9;
    failed.exitCode = -1;
    form.LaunchHistory->Apply(failed, true);
    QCOMPARE(notices.size(), 3);
    QCOMPARE(notices.last(), "Sicherung | /usr/bin/sicherung abgebrochen durch Signal 9 (SIGKILL)");
}

// Ticks come on the second, but not on its same millisecond: two rows failing at every
// minute's tick, now and then 59.999 s after the last, bring a notice each every minute;
// a run at once of one of them in the same minute brings none.
void LaunchToolTipTest::rowsFailingEveryMinuteBringANoticeEveryMinute() {
    TForm1& form = Open(Line("Sicherung", "/usr/bin/sicherung", "1 Minute Montag") +
                        Line("Bericht", "/usr/bin/bericht", "1 Minute Montag"));
    QStringList notices;
    QObject::connect(form.LaunchHistory, &TLaunchHistory::launchFailed,
                     [&](const QString& name, const QString&) { notices << name; });
    const int tickMs[] = {1, 0, 999, 998, 0, 1, 2, 0};  // into each minute's first second
    QStringList expected;
    for (int minute = 0; minute < static_cast<int>(std::size(tickMs)); ++minute) {
        const std::int64_t due = Ms(16, 8, minute, 0);
        clock_.Set(FromMilliseconds(due + tickMs[minute]));
        for (const std::string description : {"Sicherung", "Bericht"}) {
            TLaunchEvent failed = Event(TLaunchEventKind::Failed, description, "/usr/bin/x");
            failed.reason = "Datei nicht gefunden";
            failed.dueMs = due;
            failed.startMs = failed.timeMs = clock_.CurrentMilliseconds();
            form.LaunchHistory->Apply(failed, true);
            expected << QString::fromStdString(description);
        }
        clock_.AdvanceMilliseconds(30'000);
        TLaunchEvent byHand = Event(TLaunchEventKind::Failed, "Bericht", "/usr/bin/x");
        byHand.trigger = TLaunchTrigger::Button;
        byHand.startMs = byHand.timeMs = clock_.CurrentMilliseconds();
        form.LaunchHistory->Apply(byHand, true);
        QCOMPARE(notices, expected);
    }
}

// The real launcher and journal: the run-at-once button starts a script that fails.
void LaunchToolTipTest::runAtOnceIsJournalledAndShownInTheToolTip() {
    const QString script = dir_->filePath("sicherung.sh");
    WriteFile(script, "#!/bin/sh\necho hallo\nexit 3\n");
    // The row names the script itself as its program, so it needs the execute bit to start.
    chmod(script.toLocal8Bit().constData(), 0755);
    const QString schedule = dir_->filePath("Tarvimo.cfg");
    WriteFile(schedule, kHeader + Line("Sicherung", script.toStdString(), "1 Tag Montag"));
    form_ = std::make_unique<TForm1>(schedule.toStdString(), dir_->filePath("Scheduler.cfg").toStdString());
    form_->show();
    QStringList notices;
    // Connected before the click, so that no notice can be missed.
    QObject::connect(form_->LaunchHistory, &TLaunchHistory::launchFailed,
                     [&](const QString& title, const QString& text) { notices << title + text; });
    Grid()->SetCurrentCell(2, 1);
    QTest::mouseClick(form_->SpeedButton1, Qt::LeftButton);
    // A real process runs here, so the check repeats while events are handled, for up to 20
    // seconds.
    QTRY_VERIFY_WITH_TIMEOUT(ToolTip(0, 1).contains(QStringLiteral("beendet mit 3")), 20000);
    QVERIFY2(ToolTip(2, 1).startsWith(QStringLiteral("Zuletzt gestartet ")), qPrintable(ToolTip(2, 1)));
    QCOMPARE(notices.size(), 1);
    // The file is read just once below, without retries, so everything pending has to be written
    // first.
    form_->Journal()->Flush();
    const std::string journal = ReadFile(schedule + ".journal");
    // Position 0 means that the start is the first line of the file, ahead of the line with the
    // exit code.
    QVERIFY2(journal.find("start\t") == 0, journal.c_str());
    QVERIFY(journal.find("\tbutton\tprogram\t1\t") != std::string::npos);
    QVERIFY(journal.find("\texit 3\t") != std::string::npos);
    // The line break of the output is stored as a backslash and an n, so that it does not break
    // the journal line in two.
    QVERIFY(journal.find("\thallo\\n\t") != std::string::npos);
}

// The real launcher and journal: the row menu's run starts a script with the
// row's parameters, as the tick would, and the window tells it from a scheduled run.
void LaunchToolTipTest::runNowStartsTheRowWithItsParametersAndSaysSo() {
    const QString script = dir_->filePath("sicherung.sh");
    const QString argv = dir_->filePath("argv");
    WriteFile(script, "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '" +
                          argv.toStdString() + "'\nexit 3\n");
    chmod(script.toLocal8Bit().constData(), 0755);
    const QString schedule = dir_->filePath("Tarvimo.cfg");
    WriteFile(schedule, std::string(kHeader) + "#\tSicherung\t" + script.toStdString() +
                            "\t14.12.2030 13:05\t1 Tag Montag\t --ziel \"/mnt/platte 2\" \r\n");
    const std::string before = ReadFile(schedule);
    form_ = std::make_unique<TForm1>(schedule.toStdString(), dir_->filePath("Scheduler.cfg").toStdString());
    form_->show();
    QStringList notices;
    QObject::connect(form_->LaunchHistory, &TLaunchHistory::launchFailed,
                     [&](const QString& title, const QString& text) { notices << title + ": " + text; });
    form_->RowActions->RunRow(1);
    QTRY_VERIFY_WITH_TIMEOUT(ToolTip(0, 1).contains(QStringLiteral("beendet mit 3")), 20000);
    QCOMPARE(QString::fromStdString(ReadFile(argv)), QStringLiteral("[--ziel]\n[/mnt/platte 2]\n"));
    QVERIFY2(ToolTip(2, 1).startsWith(QStringLiteral("Zuletzt gestartet ")) &&
                 ToolTip(2, 1).contains(QStringLiteral(" (jetzt gestartet), beendet mit 3 nach ")),
             qPrintable(ToolTip(2, 1)));
    // Failed as a scheduled run fails: a notice, no box.
    QCOMPARE(notices, QStringList(QStringLiteral("Sicherung: ") + script + QStringLiteral(" beendet mit 3")));
    QCOMPARE(TMessageBoxes::TakeLog().size(), 0);
    // The next run stays, and so does the file.
    QCOMPARE(Cell(*form_, 3, 1), QStringLiteral("14.12.2030 13:05"));
    QVERIFY(!form_->Table().Modified());
    QCOMPARE(ReadFile(schedule), before);
    form_->Journal()->Flush();
    const std::string journal = ReadFile(schedule + ".journal");
    QVERIFY2(journal.find("start\t") == 0, journal.c_str());
    QVERIFY2(journal.find("\t\tnow\tprogram\t1\t") == std::string::npos, "no next run made it due");
    QVERIFY2(journal.find("\tnow\tprogram\t1\t") != std::string::npos, journal.c_str());
    QVERIFY(journal.find("\t--ziel \"/mnt/platte 2\"\t") != std::string::npos);
}

void LaunchToolTipTest::unwritableJournalIsReportedOnceAndLaunchesGoOn() {
    const QString schedule = dir_->filePath("Tarvimo.cfg");
    const QString ran = dir_->filePath("lief");
    WriteFile(schedule, kHeader + Line("Touch", "/bin/sh", "1 Tag Montag"));
    // A folder where the journal should be: nobody, root included, can append to it.
    std::filesystem::create_directory((schedule + ".journal").toStdString());
    form_ = std::make_unique<TForm1>(schedule.toStdString(), dir_->filePath("Scheduler.cfg").toStdString());
    form_->show();
    // As the tick hands a due row to the launcher, three times.
    for (int i = 0; i < 3; ++i) {
        QVERIFY(form_->Launcher().LaunchRow({1, 0, "Touch", {}}, "/bin/sh",
                                            "-c 'echo x >> " + ran.toStdString() + "'"));
    }
    QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(ReadFile(ran)), QStringLiteral("x\nx\nx\n"), 20000);
    QTRY_VERIFY(
        form_->StatusText(1).startsWith(QStringLiteral("Startprotokoll kann nicht geschrieben werden: ")));
    // A tick message takes the panel; the report does not come back.
    form_->Journal()->Flush();
    QCoreApplication::processEvents();
    form_->Timer1Timer();
    QVERIFY(form_->StatusText(1).startsWith(QStringLiteral("Startprotokoll")));
    form_->Table().SetCell(4, 1, "");  // no cycle: the tick reports the row
    form_->HoldOffTicks() = 0;
    form_->Timer1Timer();
    QCOMPARE(form_->StatusText(1), QStringLiteral("Keine Zykluseingabe in Zeile 1"));
    form_->Table().SetCell(4, 1, "1 Tag Montag");
    form_->Timer1Timer();
    QCOMPARE(form_->StatusText(1), QString());
}

// The real launcher and journal: a row with "Einzeln" whose program still runs when the
// row is due again is not started a second time; once the program ended, it is.
void LaunchToolTipTest::aRowRunOnceAtATimeIsSkippedWhileItsRunRuns() {
    const QString script = dir_->filePath("lang.sh");
    WriteFile(script,
              "#!/bin/sh\necho start >> \"$0.out\"\ni=0\nwhile [ ! -e \"$0.frei\" ] && [ $i -lt 600 ]; do "
              "sleep 0.05; i=$((i + 1)); done\n");
    chmod(script.toLocal8Bit().constData(), 0755);
    const auto starts = [&] { return ReadFile(script + ".out").size() / std::string("start\n").size(); };
    const QString schedule = dir_->filePath("Tarvimo.cfg");
    const std::string row = "\tLang\t" + script.toStdString() +
                            "\t%1\t1 Minute Montag Dienstag Mittwoch "
                            "Donnerstag Freitag Samstag Sonntag\t\tEinzeln\r\n";
    WriteFile(schedule,
              std::string("\tBeschreibung\tProgramm\tAusf\xFChrung\tZyklus\tParameter\tOptionen\r\n") +
                  QString::fromStdString(row).arg(QString::fromStdString(NowText())).toStdString());
    form_ = std::make_unique<TForm1>(schedule.toStdString(), dir_->filePath("Scheduler.cfg").toStdString());
    form_->show();
    const auto journal = [&] {
        form_->Journal()->Flush();
        return ReadFile(schedule + ".journal");
    };
    // Due again at this second (not the second of the run that started), and ticked.
    const auto dueAgain = [&] {
        QTest::qWait(1100);
        form_->Table().SetCell(3, 1, NowText());
        form_->HoldOffTicks() = 0;
        form_->Timer1Timer();
    };
    form_->HoldOffTicks() = 0;
    form_->Timer1Timer();
    QTRY_COMPARE_WITH_TIMEOUT(starts(), std::size_t{1}, 20000);

    dueAgain();
    QTRY_VERIFY_WITH_TIMEOUT(journal().find("skip\t") != std::string::npos, 20000);
    QVERIFY2(journal().find("\tl\xC3\xA4uft noch (gestartet um ") != std::string::npos, journal().c_str());
    QCOMPARE(starts(), std::size_t{1});
    QCOMPARE(form_->StatusText(1), QString());

    WriteFile(script + ".frei", "");
    QTRY_VERIFY_WITH_TIMEOUT(journal().find("end\t") != std::string::npos, 20000);
    dueAgain();
    QTRY_COMPARE_WITH_TIMEOUT(starts(), std::size_t{2}, 20000);
}

QTEST_MAIN(LaunchToolTipTest)
#include "LaunchToolTipTest.moc"
