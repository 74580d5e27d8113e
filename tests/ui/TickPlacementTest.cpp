// The window's one-second timer placed on the wall clock's second: a tick out of place gets
// one shot to just after the next second, a placed tick goes back to whole seconds.

#include <QTimer>
#include <QtTest>

#include "core/Clock.h"
#include "ui/TickPlacement.h"

class TickPlacementTest : public QObject {
    Q_OBJECT
private slots:
    void NextShotFromThePhase_data();
    void NextShotFromThePhase();
    void TimerFollowsTheClockEveryTick();
};

void TickPlacementTest::NextShotFromThePhase_data() {
    QTest::addColumn<int>("phase");
    QTest::addColumn<int>("shot");
    QTest::newRow("on the second") << 0 << 1000;
    QTest::newRow("within the slack") << TTickPlacement::kLatest << 1000;
    QTest::newRow("a little late") << 30 << 971;
    QTest::newRow("half way") << 500 << 501;
    QTest::newRow("just before the next") << 999 << 1002;  // not two ticks 2 ms apart
    QTest::newRow("too close, a second more") << 800 << 1201;
}

void TickPlacementTest::NextShotFromThePhase() {
    QFETCH(int, phase);
    QFETCH(int, shot);
    QCOMPARE(TTickPlacement::NextShot(phase), shot);
}

void TickPlacementTest::TimerFollowsTheClockEveryTick() {
    tarvimo::TManualClock clock(*tarvimo::ParseDateTimeText("15.06.2026 08:00:00"));
    QTimer timer;
    timer.setInterval(1000);
    new TTickPlacement(&timer, clock);
    int ticks = 0;
    connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    QCOMPARE(timer.timerType(), Qt::PreciseTimer);

    clock.AdvanceMilliseconds(300);  // a tick 300 ms into its second
    timer.start(1);
    QTRY_COMPARE_WITH_TIMEOUT(ticks, 1, 500);
    QCOMPARE(timer.interval(), 701);
    QVERIFY(timer.isActive());

    clock.AdvanceMilliseconds(701);  // the next one lands 1 ms into the second
    QTRY_COMPARE_WITH_TIMEOUT(ticks, 2, 2000);
    QCOMPARE(timer.interval(), 1000);
    QVERIFY(timer.isActive());
}

QTEST_MAIN(TickPlacementTest)
#include "TickPlacementTest.moc"
