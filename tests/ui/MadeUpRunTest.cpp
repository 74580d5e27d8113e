// The window makes a missed run up for a row with "Nachholen", as tarvimo-cli run does.
#include <QtTest>

#include "core/Clock.h"
#include "core/DateTime.h"
#include "tests/ui/FormFixture.h"
#include "ui/Unit1.h"

class MadeUpRunTest : public QObject, public TFormFixture {
    Q_OBJECT
private slots:
    void init() { StartScriptedFixture(); }
    void cleanup() { EndScriptedFixture(); }

    void aMissedRunIsMadeUpOnceAtTheNextTick();
};

void MadeUpRunTest::aMissedRunIsMadeUpOnceAtTheNextTick() {
    // With every weekday listed, the row falls due daily at 08:00 from Monday 03.01.2000.
    const char* const days = "1 Tag Montag Dienstag Mittwoch Donnerstag Freitag Samstag Sonntag";
    // The two rows differ only in "Nachholen", so the second shows that a missed run without it is
    // passed over.
    WriteFile(dir_->filePath("Tarvimo.cfg"),
              std::string("\tBeschreibung\tProgramm\tAusf\xFChrung\tZyklus\tParameter\tOptionen\r\n") +
                  "\tSicherung\t/bin/true\t03.01.2000 08:00\t" + days + "\t\tNachholen\r\n" +
                  "\tOhne\t/bin/true\t03.01.2000 08:00\t" + days + "\t\t\r\n");
    TForm1& form = Open({});
    // Ticks now come only from the direct Timer1Timer calls, in step with the scripted clock.
    form.Timer1->stop();
    form.HoldOffTicks() = 0;
    // Wednesday 10:30: the runs of Monday to Wednesday were missed while the window was not there.
    clock_.Set(*tarvimo::EncodeDate(2000, 1, 5) + 10.5 / 24);
    form.Timer1Timer();
    QVERIFY(launcher_.launches.empty());
    // The first tick already moves the schedule past the missed days, before anything has been
    // launched.
    QCOMPARE(Cell(form, 3, 1), QStringLiteral("06.01.2000 08:00"));

    // Three ticks, not one, so that a repeated launch or one for each missed day would show in the
    // count.
    for (int second = 1; second <= 3; ++second) {
        clock_.AdvanceMilliseconds(1000);
        form.Timer1Timer();
    }
    QCOMPARE(launcher_.launches.size(), std::size_t{1});
    const tarvimo::test::TRecordedLaunch& made = launcher_.launches[0];
    QCOMPARE(made.row, 1);
    QCOMPARE(made.trigger, std::optional(tarvimo::TLaunchTrigger::CatchUp));
    // Of the runs missed on 3, 4 and 5 January, the single launch carries the latest, Wednesday
    // 08:00.
    QCOMPARE(made.dueMs, tarvimo::ToMilliseconds(*tarvimo::EncodeDate(2000, 1, 5) + 8.0 / 24));
    QCOMPARE(Cell(form, 0, 1), QString());
    QCOMPARE(Cell(form, 3, 1), QStringLiteral("06.01.2000 08:00"));
    QVERIFY(!form.Table().Modified());
}

QTEST_MAIN(MadeUpRunTest)
#include "MadeUpRunTest.moc"
