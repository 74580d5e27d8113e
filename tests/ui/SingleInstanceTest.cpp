// One window per schedule file, on a private session bus: the name follows the file
// (through symbolic links), a later start on the same file hands its tokens to the
// first and is told so, a start on another file claims its own.
#include <QApplication>
#include <QDBusConnection>
#include <QTemporaryDir>
#include <QtTest>
#include <filesystem>

#include "tests/support/PrivateSessionBus.h"
#include "ui/SingleInstance.h"

// Runs the claim on a schedule file against a session bus started for the test, with the first and
// the later start both played in one process. A claiming test lets one instance claim, moves a
// second one to another bus connection with AsLaterStart, and compares what the second Claim
// returns. Where tokens matter, a spy on the first instance shows what was passed on. The slots
// run on the same object, so they share one temporary directory.
Q_DECLARE_METATYPE(TActivation)

class SingleInstanceTest : public QObject {
    Q_OBJECT
private slots:
    void nameFollowsTheFileNotItsSpelling();
    void laterStartHandsOverItsTokens();
    void secondMinimisedStartOnlyChecks();
    void otherFileClaimsItsOwn();

private:
    QString Schedule(const QString& name) const { return dir_.filePath(name); }
    // A later start is another process with a bus connection of its own.
    static void AsLaterStart(TSingleInstance& instance) {
        // Connected on the first call and reused afterwards. A bus name belongs to a connection,
        // so a second instance on the first one's connection would not look like another process.
        static const QDBusConnection connection = QDBusConnection::connectToBus(
            QString::fromLocal8Bit(qgetenv("DBUS_SESSION_BUS_ADDRESS")), QStringLiteral("later"));
        instance.SetBusConnectionName(connection.name());
    }
    QTemporaryDir dir_;
};

void SingleInstanceTest::nameFollowsTheFileNotItsSpelling() {
    const QString file = Schedule("Tarvimo.cfg");
    QFile(file).open(QIODevice::WriteOnly);
    std::filesystem::create_symlink(file.toStdString(), Schedule("link.cfg").toStdString());
    const TSingleInstance direct(file.toStdString());
    QVERIFY(direct.BusName().startsWith("de.tarvimo.Tarvimo.Schedule"));
    for (const QString& other : {Schedule("link.cfg"), dir_.path() + "/./Tarvimo.cfg"}) {
        const TSingleInstance spelled(other.toStdString());
        QCOMPARE(spelled.BusName(), direct.BusName());
        QCOMPARE(spelled.SocketPath(), direct.SocketPath());
    }
    // Other.cfg was never created, so a name must also be derivable for a schedule that does not
    // exist yet.
    QVERIFY(TSingleInstance(Schedule("Other.cfg").toStdString()).BusName() != direct.BusName());
}

void SingleInstanceTest::laterStartHandsOverItsTokens() {
    const std::string file = Schedule("Tarvimo.cfg").toStdString();
    TSingleInstance first(file);
    QCOMPARE(first.Claim({}), TSingleInstance::TClaim::First);
    QSignalSpy asked(&first, &TSingleInstance::activationRequested);

    TSingleInstance later(file);
    AsLaterStart(later);
    QCOMPARE(later.Claim({"wayland-token", "x11-id_TIME42"}), TSingleInstance::TClaim::HandedOver);
    // Checked without waiting: the first instance must have signalled by the time the later Claim
    // returns.
    QCOMPARE(asked.size(), 1);
    const auto activation = asked.first().first().value<TActivation>();
    QCOMPARE(activation.waylandToken, QString("wayland-token"));
    QCOMPARE(activation.x11StartupId, QString("x11-id_TIME42"));
}

void SingleInstanceTest::secondMinimisedStartOnlyChecks() {
    const std::string file = Schedule("Tarvimo.cfg").toStdString();
    TSingleInstance first(file);
    QCOMPARE(first.Claim({}), TSingleInstance::TClaim::First);
    QSignalSpy asked(&first, &TSingleInstance::activationRequested);
    TSingleInstance later(file);
    AsLaterStart(later);
    // With false the answer is still HandedOver, but the running window is not asked to come
    // forward.
    QCOMPARE(later.Claim({}, false), TSingleInstance::TClaim::HandedOver);
    QCOMPARE(asked.size(), 0);
}

void SingleInstanceTest::otherFileClaimsItsOwn() {
    TSingleInstance first(Schedule("Tarvimo.cfg").toStdString());
    QCOMPARE(first.Claim({}), TSingleInstance::TClaim::First);
    TSingleInstance other(Schedule("Other.cfg").toStdString());
    AsLaterStart(other);
    QCOMPARE(other.Claim({}), TSingleInstance::TClaim::First);
}

int main(int argc, char** argv) {
    // Declared before the application, so it is destroyed after it.
    TPrivateSessionBus bus;
    if (!bus.Start()) return 1;
    qRegisterMetaType<TActivation>();
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    QApplication app(argc, argv);
    SingleInstanceTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "SingleInstanceTest.moc"
