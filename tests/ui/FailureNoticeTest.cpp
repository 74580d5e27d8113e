// The failure notice on a private session bus of its own, started by this test, with a
// small notification service in the test that records what it is sent.
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QtTest>
#include <cstdlib>

#include "ui/FailureNotice.h"

class TRecordingNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QStringList received;

public slots:
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout) {
        Q_UNUSED(replaces);
        Q_UNUSED(icon);
        Q_UNUSED(actions);
        Q_UNUSED(hints);
        Q_UNUSED(timeout);
        received << app + " | " + summary + " | " + body;
        return static_cast<uint>(received.size());
    }
};

class FailureNoticeTest : public QObject {
    Q_OBJECT
private slots:
    void withoutServiceNothingIsSentAndNothingWaits();
    void noticeReachesTheNotificationService();
};

void FailureNoticeTest::withoutServiceNothingIsSentAndNothingWaits() {
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    TFailureNotice notice([] { return nullptr; });
    QElapsedTimer timer;
    timer.start();
    notice.Show(QStringLiteral("Tarvimo: Sicherung"), QStringLiteral("/usr/bin/sicherung beendet mit 1"));
    QVERIFY(timer.elapsed() < 2000);
}

void FailureNoticeTest::noticeReachesTheNotificationService() {
    // The service on a connection of its own, as a desktop's notification daemon is.
    QDBusConnection service = QDBusConnection::connectToBus(
        QString::fromLocal8Bit(qgetenv("DBUS_SESSION_BUS_ADDRESS")), QStringLiteral("recorder"));
    QVERIFY(service.isConnected());
    TRecordingNotifications recorder;
    QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &recorder,
                                   QDBusConnection::ExportAllSlots));
    QVERIFY(service.registerService(QStringLiteral("org.freedesktop.Notifications")));
    QTRY_VERIFY(QDBusConnection::sessionBus()
                    .interface()
                    ->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications"))
                    .value());

    TFailureNotice notice([] { return nullptr; });
    notice.Show(QString::fromUtf8("Tarvimo: Tägliche Sicherung"),
                QStringLiteral("/usr/bin/sicherung konnte nicht gestartet werden: Datei nicht gefunden"));
    QTRY_COMPARE(recorder.received.size(), 1);
    QCOMPARE(
        recorder.received.first(),
        QString::fromUtf8("Tarvimo | Tarvimo: Tägliche Sicherung | /usr/bin/sicherung konnte nicht gestartet "
                          "werden: Datei nicht gefunden"));
    service.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    QDBusConnection::disconnectFromBus(QStringLiteral("recorder"));
}

// A session bus of our own before anything of Qt asks for one.
int main(int argc, char** argv) {
    QProcess daemon;
    daemon.setProgram(QStringLiteral("dbus-daemon"));
    daemon.setArguments(
        {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    daemon.start();
    if (!daemon.waitForStarted(10000) || !daemon.waitForReadyRead(10000)) {
        qCritical("dbus-daemon did not start");
        return 1;
    }
    const QByteArray address = daemon.readLine().trimmed();
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    int result;
    {
        QApplication app(argc, argv);
        FailureNoticeTest test;
        result = QTest::qExec(&test, argc, argv);
    }
    daemon.terminate();
    daemon.waitForFinished(5000);
    return result;
}

#include "FailureNoticeTest.moc"
