// The tray glue with the desktop stood in for: whether a notification area exists and
// whether its host speaks StatusNotifierItem are set by each test.

#include <QSystemTrayIcon>
#include <QWidget>
#include <QtTest>

#include "ui/Systray.h"
#include "ui/TrayHostWatch.h"

namespace {

struct Desktop {
    QWidget window;
    TSystray tray;

    Desktop(bool trayAvailable, bool statusNotifier) {
        window.setWindowIcon(QIcon(":/images/SpeedButton5.xpm"));
        tray.TrayAvailable = [trayAvailable] { return trayAvailable; };
        tray.StatusNotifierHost = [statusNotifier] { return statusNotifier; };
        tray.Attach(&window);
        window.resize(300, 200);
        window.show();
    }

    void MinimiseButton() { window.setWindowState(window.windowState() | Qt::WindowMinimized); }
    void Click(QSystemTrayIcon::ActivationReason reason) { emit tray.TrayIcon()->activated(reason); }
    int Icons() const { return tray.findChildren<QSystemTrayIcon*>().size(); }
};

}  // namespace

class SystrayTest : public QObject {
    Q_OBJECT
private slots:
    void RestoreGesture_data();
    void RestoreGesture();
    void OneIconOverManyMinimises();
    void StartSwitchGoesStraightIntoTheTray();
    void NoNotificationAreaMinimisesNormally();
    void DisabledMinimisesNormally();
    void TrayHostGoingAndComing();
};

void SystrayTest::RestoreGesture_data() {
    QTest::addColumn<bool>("statusNotifier");
    QTest::addColumn<int>("gesture");
    QTest::addColumn<bool>("restores");

    // An embedding tray reports the double-click; its single click is Trigger.
    QTest::newRow("xembed double-click") << false << int(QSystemTrayIcon::DoubleClick) << true;
    QTest::newRow("xembed single click") << false << int(QSystemTrayIcon::Trigger) << false;
    QTest::newRow("xembed right click") << false << int(QSystemTrayIcon::Context) << false;
    QTest::newRow("xembed middle click") << false << int(QSystemTrayIcon::MiddleClick) << false;
    // A StatusNotifierItem host only ever activates.
    QTest::newRow("sni activation") << true << int(QSystemTrayIcon::Trigger) << true;
    QTest::newRow("sni context menu") << true << int(QSystemTrayIcon::Context) << false;
    QTest::newRow("sni secondary") << true << int(QSystemTrayIcon::MiddleClick) << false;
}

void SystrayTest::RestoreGesture() {
    QFETCH(bool, statusNotifier);
    QFETCH(int, gesture);
    QFETCH(bool, restores);

    Desktop desk(true, statusNotifier);
    desk.window.setWindowState(Qt::WindowMaximized);
    desk.MinimiseButton();
    QVERIFY(desk.tray.IconShown());
    QVERIFY(desk.tray.TrayIcon()->isVisible());
    QVERIFY(desk.tray.TrayIcon()->toolTip().isEmpty());
    QVERIFY(desk.tray.TrayIcon()->contextMenu() == nullptr);
    QVERIFY(!desk.tray.TrayIcon()->icon().isNull());
    QTRY_VERIFY(!desk.window.isVisible());

    desk.Click(QSystemTrayIcon::ActivationReason(gesture));
    QCoreApplication::processEvents();
    if (restores) {
        QVERIFY(desk.window.isVisible());
        // Back where it was: maximised, not minimised.
        QCOMPARE(desk.window.windowState() & ~Qt::WindowActive, Qt::WindowStates(Qt::WindowMaximized));
        QVERIFY(!desk.tray.IconShown());
        QVERIFY(!desk.tray.TrayIcon()->isVisible());
    } else {
        QVERIFY(!desk.window.isVisible());
        QVERIFY(desk.tray.TrayIcon()->isVisible());
    }
}

void SystrayTest::OneIconOverManyMinimises() {
    Desktop desk(true, false);
    for (int round = 0; round < 3; ++round) {
        desk.MinimiseButton();
        QTRY_VERIFY(!desk.window.isVisible());
        // A second minimise while in the tray changes nothing.
        desk.tray.Minimize();
        QCOMPARE(desk.Icons(), 1);
        QVERIFY(desk.tray.TrayIcon()->isVisible());

        desk.Click(QSystemTrayIcon::DoubleClick);
        QVERIFY(desk.window.isVisible());
        QVERIFY(!desk.window.isMinimized());
        // A late second report of the same gesture finds no icon and does nothing.
        desk.Click(QSystemTrayIcon::DoubleClick);
        QVERIFY(desk.window.isVisible());
        QCOMPARE(desk.Icons(), 1);
        QVERIFY(!desk.tray.TrayIcon()->isVisible());
    }
}

void SystrayTest::StartSwitchGoesStraightIntoTheTray() {
    Desktop desk(true, false);
    desk.tray.Minimize();
    QVERIFY(desk.tray.IconShown());
    QTRY_VERIFY(!desk.window.isVisible());
    desk.Click(QSystemTrayIcon::DoubleClick);
    QVERIFY(desk.window.isVisible());
    QCOMPARE(desk.window.windowState() & ~Qt::WindowActive, Qt::WindowStates(Qt::WindowNoState));
}

void SystrayTest::NoNotificationAreaMinimisesNormally() {
    Desktop desk(false, false);
    desk.MinimiseButton();
    QTest::qWait(20);
    QVERIFY(desk.window.isVisible());
    QVERIFY(desk.window.isMinimized());
    QVERIFY(!desk.tray.IconShown());
    QCOMPARE(desk.Icons(), 0);

    desk.window.showNormal();
    desk.tray.Minimize();
    QVERIFY(desk.window.isVisible());
    QVERIFY(desk.window.isMinimized());
    QCOMPARE(desk.Icons(), 0);
}

void SystrayTest::DisabledMinimisesNormally() {
    Desktop desk(true, true);
    desk.tray.Enabled = false;
    desk.MinimiseButton();
    QTest::qWait(20);
    QVERIFY(desk.window.isVisible());
    QVERIFY(!desk.tray.IconShown());
}

// The host of the notification area ends while the window is in it, then a host starts
// again: the window never stays hidden without an icon, and a window minimised the
// ordinary way goes into the tray that appeared.
// The desktop announces a host coming or going (a watcher's name or a host registered
// on the bus, a tray manager under X11); nothing is asked in between.
void SystrayTest::TrayHostGoingAndComing() {
    Desktop desk(true, true);
    bool available = true;
    int asked = 0;
    desk.tray.TrayAvailable = [&] {
        ++asked;
        return available;
    };
    desk.tray.CheckTrayAvailability();
    desk.MinimiseButton();
    QTRY_VERIFY(!desk.window.isVisible());

    available = false;
    asked = 0;
    QTest::qWait(3500);
    QCOMPARE(asked, 0);
    QVERIFY(!desk.window.isVisible());
    emit desk.tray.HostWatch()->changed();
    QVERIFY(desk.window.isVisible());
    QVERIFY(desk.window.isMinimized());
    QVERIFY(!desk.tray.IconShown());
    QVERIFY(!desk.tray.TrayIcon()->isVisible());

    available = true;
    emit desk.tray.HostWatch()->changed();
    QVERIFY(desk.tray.IconShown());
    QTRY_VERIFY(!desk.window.isVisible());
    desk.Click(QSystemTrayIcon::Trigger);
    QVERIFY(desk.window.isVisible());
    QVERIFY(!desk.window.isMinimized());
    QCOMPARE(desk.Icons(), 1);
}

QTEST_MAIN(SystrayTest)
#include "SystrayTest.moc"
