#pragma once
// A session bus of the test's own (dbus-daemon), started before anything of Qt asks for
// one and pointed to by DBUS_SESSION_BUS_ADDRESS; it ends with this object.
#include <QByteArray>
#include <QProcess>
#include <QtGlobal>

class TPrivateSessionBus {
public:
    bool Start() {
        daemon_.setProgram(QStringLiteral("dbus-daemon"));
        daemon_.setArguments(
            {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        daemon_.start();
        if (!daemon_.waitForStarted(10000) || !daemon_.waitForReadyRead(10000)) {
            qCritical("dbus-daemon did not start");
            return false;
        }
        qputenv("DBUS_SESSION_BUS_ADDRESS", daemon_.readLine().trimmed());
        return true;
    }

    ~TPrivateSessionBus() {
        daemon_.terminate();
        daemon_.waitForFinished(5000);
    }

private:
    QProcess daemon_;
};
