// The tray follows a StatusNotifierItem watcher on a private session bus of its own:
// the watcher's name coming and going and its host registering and leaving are announced
// by the bus, and the window goes into the tray or out of it as they come, with nothing
// asking in between.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QSystemTrayIcon>
#include <QWidget>
#include <QtTest>
#include <atomic>

#include "tests/support/PrivateSessionBus.h"
#include "ui/Systray.h"

namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kPath = QStringLiteral("/StatusNotifierWatcher");

// The desktop's watcher, as far as the question about its host goes. It answers on a
// thread of its own: the window asks it with a blocking call.
class TFakeWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ HostRegistered)
public:
    bool HostRegistered() const { return host; }
    std::atomic<bool> host = true;
};

}  // namespace

class TrayHostWatchTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void followsTheWatcherAndItsHost();

private:
    void Announce(const char* signal) {
        QVERIFY(desktop_.send(QDBusMessage::createSignal(kPath, kWatcher, QString::fromLatin1(signal))));
    }

    QDBusConnection desktop_{QString()};
    QThread desk_;
    TFakeWatcher watcher_;
};

void TrayHostWatchTest::initTestCase() {
    // The watcher on a connection of its own, as the desktop's is.
    desktop_ = QDBusConnection::connectToBus(QString::fromLocal8Bit(qgetenv("DBUS_SESSION_BUS_ADDRESS")),
                                             QStringLiteral("desktop"));
    QVERIFY(desktop_.isConnected());
    desk_.start();
    watcher_.moveToThread(&desk_);
    QVERIFY(desktop_.registerObject(kPath, &watcher_, QDBusConnection::ExportAllProperties));
}

void TrayHostWatchTest::cleanupTestCase() {
    desktop_.unregisterObject(kPath);
    QDBusConnection::disconnectFromBus(QStringLiteral("desktop"));
    desk_.quit();
    desk_.wait();
}

void TrayHostWatchTest::followsTheWatcherAndItsHost() {
    QWidget window;
    window.setWindowIcon(QIcon(":/images/SpeedButton5.xpm"));
    TSystray tray;
    int asked = 0;
    // Whether there is a notification area: the real question to the bus, counted.
    tray.TrayAvailable = [&] {
        ++asked;
        return tray.StatusNotifierHost();
    };
    tray.Attach(&window);
    window.show();
    tray.Minimize();
    QVERIFY(!tray.IconShown());
    QVERIFY(window.isVisible());

    // A desktop whose watcher starts later, with its host.
    QVERIFY(desktop_.registerService(kWatcher));
    QTRY_VERIFY(tray.IconShown());
    QTRY_VERIFY(!window.isVisible());

    // The host leaves: the window comes back, minimised.
    watcher_.host = false;
    Announce("StatusNotifierHostUnregistered");
    QTRY_VERIFY(window.isVisible());
    QVERIFY(!tray.IconShown());
    QVERIFY(window.isMinimized());

    // Nothing announced, nothing asked.
    asked = 0;
    QTest::qWait(3500);
    QCOMPARE(asked, 0);

    watcher_.host = true;
    Announce("StatusNotifierHostRegistered");
    QTRY_VERIFY(tray.IconShown());
    QTRY_VERIFY(!window.isVisible());

    // The watcher's name goes with the desktop's panel.
    QVERIFY(desktop_.unregisterService(kWatcher));
    QTRY_VERIFY(window.isVisible());
    QVERIFY(!tray.IconShown());
}

int main(int argc, char** argv) {
    TPrivateSessionBus bus;
    if (!bus.Start()) return 1;
    QApplication app(argc, argv);
    TrayHostWatchTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "TrayHostWatchTest.moc"
