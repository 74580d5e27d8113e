// The single instance's socket without a session bus: a caller in another process gets
// one answer line; a request that never ends or grows past the limit gets none; the
// socket is the user's alone, takes the place of a stale one and goes with its server;
// the asking side tells nobody listening from nobody answering.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <cstring>

#include "ui/LineSocket.h"

class LineSocketTest : public QObject {
    Q_OBJECT
private slots:
    void callerGetsOneAnswer_data();
    void callerGetsOneAnswer();
    void socketIsTheUsersAloneAndGoes();
    void askerTellsNobodyFromNoAnswer();

private:
    QString Path() const { return dir_.filePath("tarvimo-test.socket"); }
    QTemporaryDir dir_;
};

namespace {

// Another process sends `request` as it is and prints what comes back until the server
// closes, or "[dropped]" when the server closed before it had all of it.
QByteArray AskFromOtherProcess(const QString& path, const QByteArray& request) {
    QProcess caller;
    caller.start("python3", {"-c",
                             "import socket, sys\n"
                             "s = socket.socket(socket.AF_UNIX)\n"
                             "s.connect(sys.argv[1])\n"
                             "try:\n"
                             "    s.sendall(sys.stdin.buffer.read())\n"
                             "except (BrokenPipeError, ConnectionResetError):\n"
                             "    sys.stdout.buffer.write(b'[dropped]')\n"
                             "    sys.exit(0)\n"
                             "got = b''\n"
                             "while True:\n"
                             "    try:\n"
                             "        chunk = s.recv(4096)\n"
                             "    except ConnectionResetError:\n"
                             "        break\n"
                             "    if not chunk: break\n"
                             "    got += chunk\n"
                             "sys.stdout.buffer.write(b'[' + got + b']')\n",
                             path});
    caller.write(request);
    caller.closeWriteChannel();
    // The server answers through this event loop.
    if (!QTest::qWaitFor([&] { return caller.state() == QProcess::NotRunning; }, 15000))
        return "(still running)";
    return caller.readAllStandardOutput();
}

}  // namespace

void LineSocketTest::callerGetsOneAnswer_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("heard");
    QTest::addColumn<QByteArray>("output");
    QTest::newRow("a request") << QByteArray("activate\tw\tx\n") << QByteArray("activate\tw\tx")
                               << QByteArray("[ok\n]");
    QTest::newRow("only the first line")
        << QByteArray("check\nactivate\n") << QByteArray("check") << QByteArray("[ok\n]");
    QTest::newRow("refused") << QByteArray("other\n") << QByteArray("other") << QByteArray("[]");
    QTest::newRow("no line end") << QByteArray("check") << QByteArray() << QByteArray("[]");
    QTest::newRow("past the limit, with a line end") << QByteArray(TLineServer::kLineLimit + 10, 'a') + "\n"
                                                     << QByteArray() << QByteArray("[]");
    // Dropped as soon as it is too long, not buffered until the time is up.
    QTest::newRow("no end in sight") << QByteArray(1 << 20, 'a') << QByteArray() << QByteArray("[dropped]");
}

void LineSocketTest::callerGetsOneAnswer() {
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, heard);
    QFETCH(QByteArray, output);
    QList<QByteArray> lines;
    TLineServer server([&](const QByteArray& line) {
        lines.append(line);
        return line == "other" ? QByteArray() : QByteArray("ok");
    });
    QVERIFY(server.Listen(Path()));
    QCOMPARE(AskFromOtherProcess(Path(), request), output);
    QCOMPARE(lines, heard.isEmpty() ? QList<QByteArray>{} : QList<QByteArray>{heard});
}

void LineSocketTest::socketIsTheUsersAloneAndGoes() {
    {
        QFile stale(Path());
        QVERIFY(stale.open(QIODevice::WriteOnly));
    }
    {
        TLineServer server([](const QByteArray&) { return QByteArray("ok"); });
        QVERIFY(server.Listen(Path()));
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(Path()).constData(), &info), 0);
        QVERIFY(S_ISSOCK(info.st_mode));
        QCOMPARE(info.st_mode & 0777, 0600u);
        // Nothing of the private folder it was made in stays.
        QCOMPARE(QDir(dir_.path())
                     .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"tarvimo-test.socket"});
        QCOMPARE(AskFromOtherProcess(Path(), "check\n"), QByteArray("[ok\n]"));
    }
    QVERIFY(!QFile::exists(Path()));
}

void LineSocketTest::askerTellsNobodyFromNoAnswer() {
    TLineReply reply = AskLineServer(Path(), "check", 1000, 200);
    QVERIFY(!reply.connected);
    // A listener that lets callers in and never reads them.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(Path());
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    QCOMPARE(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    QCOMPARE(::listen(fd, 4), 0);
    reply = AskLineServer(Path(), "check", 1000, 200);
    QVERIFY(reply.connected);
    QVERIFY(!reply.answered);
    ::close(fd);
    ::unlink(path.constData());
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    LineSocketTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "LineSocketTest.moc"
