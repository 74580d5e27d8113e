// The failure notice on a private session bus of its own, started by this test, with a
// small notification service in the test that records what it is sent and can report
// a click on a notice.
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QtTest>

#include "tests/support/PrivateSessionBus.h"
#include "ui/FailureNotice.h"

namespace {

// Doubles as the bus name the recorder claims and as the interface of the signals sent by Emit, so
// it has to stay equal to the "D-Bus Interface" class info below.
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

}  // namespace

// Qt derives the D-Bus signatures from the slots' C++ types: Notify becomes susssasa{sv}i, the
// signature callers of the notification interface use. Changing a parameter's type or place here
// would make incoming calls miss the slot. Calls are delivered through the event loop of the
// test's own thread, so a test sees a notice only after it has let the loop run.
class TRecordingNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // The fields are filled by position in Notify, and "replaces" comes first here although it is
    // the second argument of the call.
    struct TNotice {
        uint replaces;
        QString app, icon, summary, body;
        QStringList actions;
        QVariantMap hints;
    };
    QList<TNotice> received;
    // Can be changed while the service runs: the markup test adds "body-markup" and takes it out
    // again.
    QStringList capabilities{QStringLiteral("body"), QStringLiteral("actions")};

public slots:
    QStringList GetCapabilities() { return capabilities; }
    // The last argument, the expiry time, is accepted for the signature's sake and not recorded.
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int) {
        received << TNotice{replaces, app, icon, summary, body, actions, hints};
        // Ids follow from the list's length after appending: the first notice after a clear gets
        // 101, the second 102. A notice that replaces another gets a new id too, which the
        // expected values in the tests rely on.
        return static_cast<uint>(100 + received.size());
    }
};

// The service connection and the recorder are shared by all tests, so a test that counts notices
// first clears the list; that also starts the ids at 101 again.
class FailureNoticeTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void titles_data();
    void titles();
    void failuresTogetherMakeOneNoticeThatReplacesTheLast();
    void manyFailuresOrLongNamesMakeAShortNotice();
    void missedRunsGatherIntoANoticeOfTheirOwn();
    void missedRunsAndFailuresEachReplaceOnlyTheirOwnNotice();
    void clickOnOurNoticeAsksForTheWindow();
    void bodyIsEscapedOnlyForAServiceThatReadsMarkup();
    // Qt Test runs the slots in the order of declaration. This one gives up the service name and
    // does not claim it again, so it has to stay last.
    void withoutServiceNothingIsSentAndNothingWaits();

private:
    // Sends from the service's own connection, so the signal carries the owner of the notification
    // name as its sender. A failed check leaves only this helper, not the test that called it.
    void Emit(const QString& name, const QList<QVariant>& arguments) {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kService, name);
        signal.setArguments(arguments);
        QVERIFY(service_.send(signal));
    }

    // QDBusConnection has no default constructor; the empty name gives an unconnected placeholder
    // until initTestCase assigns the real connection.
    QDBusConnection service_{QString()};
    TRecordingNotifications recorder_;
};

void FailureNoticeTest::initTestCase() {
    // The service on a connection of its own, as a desktop's notification daemon is.
    service_ = QDBusConnection::connectToBus(QString::fromLocal8Bit(qgetenv("DBUS_SESSION_BUS_ADDRESS")),
                                             QStringLiteral("recorder"));
    QVERIFY(service_.isConnected());
    // The object goes onto the connection before the name is claimed, so whoever sees the name can
    // already call it.
    QVERIFY(service_.registerObject(kPath, &recorder_, QDBusConnection::ExportAllSlots));
    QVERIFY(service_.registerService(kService));
    // Asked over the session bus connection rather than service_, which shows that both are on the
    // same bus before a test sends anything.
    QTRY_VERIFY(QDBusConnection::sessionBus().interface()->isServiceRegistered(kService).value());
}

void FailureNoticeTest::cleanupTestCase() {
    service_.unregisterService(kService);
    QDBusConnection::disconnectFromBus(QStringLiteral("recorder"));
}

// A single name follows the program's name, several follow their count. Three names are still
// listed in full; the shortening beyond that is tested with 200 rows below.
void FailureNoticeTest::titles_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("title");
    QTest::newRow("one") << QStringList{"Sicherung"} << QString("Tarvimo: Sicherung");
    QTest::newRow("three") << QStringList{"Sicherung", "Bericht", "/usr/bin/abgleich"}
                           << QString("3 Programme fehlgeschlagen: Sicherung, Bericht, /usr/bin/abgleich");
}

void FailureNoticeTest::titles() {
    QFETCH(QStringList, names);
    QFETCH(QString, title);
    QCOMPARE(TFailureNotice::Title(names), title);
}

void FailureNoticeTest::missedRunsGatherIntoANoticeOfTheirOwn() {
    recorder_.received.clear();
    TFailureNotice notice([] { return nullptr; });
    // The last argument is the number of runs behind the line, and the title adds these up: 12 + 1
    // gives 13 runs, though only two names were added.
    notice.AddMissed(QStringLiteral("Sicherung"),
                     QString::fromUtf8("12 Läufe verpasst, 04.01.2027 08:00:00 bis 04.01.2027 08:11:00: "
                                       "Tarvimo lief nicht"),
                     12);
    notice.AddMissed(QStringLiteral("Bericht"),
                     QString::fromUtf8("1 Lauf verpasst, 04.01.2027 07:00:00: Tarvimo lief nicht"), 1);
    // No Flush here: the notice has to go out by itself once the gathering time is over, with
    // three seconds to spare for a slow machine.
    QTRY_COMPARE_WITH_TIMEOUT(recorder_.received.size(), 1, TFailureNotice::kGatherMs + 3000);
    const auto sent = recorder_.received.first();
    QCOMPARE(sent.summary, QString::fromUtf8("13 Läufe verpasst: Sicherung, Bericht"));
    QVERIFY(sent.body.startsWith(QString::fromUtf8("12 Läufe verpasst, 04.01.2027 08:00:00")));
    // Actions alternate between key and label, so mid(2) skips the first pair and leaves the
    // history button.
    QCOMPARE(sent.actions.mid(2), (QStringList{"history", "Verlauf anzeigen"}));
    QCOMPARE(TFailureNotice::MissedTitle({QStringLiteral("Sicherung")}, 1),
             QStringLiteral("1 Lauf verpasst: Sicherung"));
}

// Runs missed at the start and a failure a moment later: both stay on screen, and each
// later notice replaces the one of its own kind.
void FailureNoticeTest::missedRunsAndFailuresEachReplaceOnlyTheirOwnNotice() {
    recorder_.received.clear();
    TFailureNotice notice([] { return nullptr; });
    notice.AddMissed(QStringLiteral("Sicherung"),
                     QString::fromUtf8("1 Lauf verpasst, 04.01.2027 07:00:00: Tarvimo lief nicht"), 1);
    notice.Add(QStringLiteral("Bericht"), QStringLiteral("/usr/bin/bericht beendet mit 1"));
    // Sends both kinds at once, the missed runs first, which is why they are entry 0 with id 101
    // and the failure is entry 1 with id 102.
    notice.Flush();
    QTRY_COMPARE(recorder_.received.size(), 2);
    QTest::qWait(100);  // the service's answers with the notices' ids arrive
    const uint missedId = 100 + 1, failedId = 100 + 2;
    QCOMPARE(recorder_.received.at(0).summary, QString::fromUtf8("1 Lauf verpasst: Sicherung"));
    QCOMPARE(recorder_.received.at(1).summary, QStringLiteral("Tarvimo: Bericht"));
    // Zero means a new notice: the failure must not take the place of the missed runs shown just
    // before it.
    QCOMPARE(recorder_.received.at(1).replaces, 0u);

    notice.Add(QStringLiteral("Bericht"), QStringLiteral("/usr/bin/bericht beendet mit 2"));
    notice.Flush();
    QTRY_COMPARE(recorder_.received.size(), 3);
    QCOMPARE(recorder_.received.last().replaces, failedId);
    QTest::qWait(100);
    notice.AddMissed(QStringLiteral("Sicherung"),
                     QString::fromUtf8("2 Läufe verpasst, 04.01.2027 08:00:00 bis 04.01.2027 08:01:00: "
                                       "Rechner schlief oder Tarvimo war angehalten"),
                     2);
    notice.Flush();
    QTRY_COMPARE(recorder_.received.size(), 4);
    // Still 101, although a failure notice was replaced in between: the two kinds keep their last
    // ids apart.
    QCOMPARE(recorder_.received.last().replaces, missedId);
}

void FailureNoticeTest::failuresTogetherMakeOneNoticeThatReplacesTheLast() {
    recorder_.received.clear();
    TFailureNotice notice([] { return nullptr; });
    notice.Add(QString::fromUtf8("Tägliche Sicherung"),
               QStringLiteral("/usr/bin/sicherung konnte nicht gestartet werden: Datei nicht gefunden"));
    notice.Add(QStringLiteral("Bericht"), QStringLiteral("/usr/bin/bericht beendet mit 1"));
    // Nothing yet: more may come within the gathering time.
    QTest::qWait(200);
    // Holds only while kGatherMs is clearly longer than the 200 ms waited above.
    QCOMPARE(recorder_.received.size(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(recorder_.received.size(), 1, TFailureNotice::kGatherMs + 3000);
    const auto first = recorder_.received.first();
    QCOMPARE(first.app, QString("Tarvimo"));
    QCOMPARE(first.summary, QString::fromUtf8("2 Programme fehlgeschlagen: Tägliche Sicherung, Bericht"));
    QCOMPARE(first.body,
             QStringLiteral("/usr/bin/sicherung konnte nicht gestartet werden: Datei nicht gefunden\n"
                            "/usr/bin/bericht beendet mit 1"));
    // The installed icon and desktop entry carry the application id.
    QCOMPARE(first.icon, QString("de.tarvimo.Tarvimo"));
    QCOMPARE(first.hints.value("desktop-entry").toString(), QString("de.tarvimo.Tarvimo"));
    // "default" is the key a service reports when the notice itself is clicked rather than one of
    // its buttons.
    QVERIFY(first.actions.contains("default"));
    QCOMPARE(first.actions.mid(2), (QStringList{"history", "Verlauf anzeigen"}));
    QCOMPARE(first.replaces, 0u);

    // The next failure replaces that notice instead of piling up beside it.
    QTest::qWait(100);  // the service's answer with the notice's id arrives
    notice.Add(QStringLiteral("Bericht"), QStringLiteral("/usr/bin/bericht beendet mit 2"));
    notice.Flush();
    QTRY_COMPARE(recorder_.received.size(), 2);
    QCOMPARE(recorder_.received.last().summary, QString("Tarvimo: Bericht"));
    QCOMPARE(recorder_.received.last().replaces, 101u);
}

// A tick that finds 200 rows failing, or a description as long as a cell can hold: the
// notice stays a few lines.
void FailureNoticeTest::manyFailuresOrLongNamesMakeAShortNotice() {
    recorder_.received.clear();
    TFailureNotice notice([] { return nullptr; });
    for (int row = 1; row <= 200; ++row)
        notice.Add(QStringLiteral("Zeile %1").arg(row),
                   QStringLiteral("/usr/bin/p%1 beendet mit 1").arg(row));
    notice.Flush();
    QTRY_COMPARE(recorder_.received.size(), 1);
    // Three names and the rest as a number: 3 + 197 = 200. The body below shows five details
    // instead, so its rest is 195.
    QCOMPARE(recorder_.received.last().summary,
             QString("200 Programme fehlgeschlagen: Zeile 1, Zeile 2, Zeile 3 und 197 weitere"));
    QCOMPARE(recorder_.received.last().body, QString::fromUtf8("/usr/bin/p1 beendet mit 1\n"
                                                               "/usr/bin/p2 beendet mit 1\n"
                                                               "/usr/bin/p3 beendet mit 1\n"
                                                               "/usr/bin/p4 beendet mit 1\n"
                                                               "/usr/bin/p5 beendet mit 1\n"
                                                               "… und 195 weitere"));

    // Ends in "…", never in half a character (a name of emoji is two UTF-16 units each).
    for (const QString& unit : {QStringLiteral("x"), QString::fromUtf8("\xF0\x9F\x98\x80")}) {
        const QString name = unit.repeated(5000);
        const QString detail = QStringLiteral("/usr/bin/") + name + QStringLiteral(" beendet mit 1");
        // The text before the name is 9 UTF-16 units long in the first title and 28 in the second.
        // A cut at a fixed length would therefore split an emoji in one of the two, whichever
        // limit is used.
        for (const QString& title : {TFailureNotice::Title({name}), TFailureNotice::Title({name, name})}) {
            QVERIFY2(title.size() <= 200, qPrintable(title));
            // At least one whole character of the name has to survive the cut, not just the
            // prefix.
            QVERIFY(title.contains(QStringLiteral(": ") + unit));
            QVERIFY(title.endsWith(QString::fromUtf8("…")));
            // Half a surrogate pair cannot be written as UTF-8 and comes back as a replacement
            // character, so the comparison would fail.
            QCOMPARE(QString::fromUtf8(title.toUtf8()), title);  // no lone surrogate
        }
        // Long details are cut line by line: the second still gets its own line and is not pushed
        // out by the first.
        const QStringList lines = TFailureNotice::Text({detail, detail}).split('\n');
        QCOMPARE(lines.size(), 2);
        for (const QString& line : lines) {
            QVERIFY(line.size() <= 200 && line.endsWith(QString::fromUtf8("…")));
            QCOMPARE(QString::fromUtf8(line.toUtf8()), line);
        }
    }
}

// A description such as "Sicherung <Büro> & Archiv" would otherwise be cut or dropped by
// a service that reads the body as markup.
void FailureNoticeTest::bodyIsEscapedOnlyForAServiceThatReadsMarkup() {
    const QString detail = QString::fromUtf8("Sicherung <Büro> & Archiv beendet mit 1");
    // Without markup first, as the capability stays in the shared list once added. It is set
    // before the notice object is made, so an object that asks early sees it as well.
    for (const bool markup : {false, true}) {
        recorder_.received.clear();
        if (markup) recorder_.capabilities << QStringLiteral("body-markup");
        TFailureNotice notice([] { return nullptr; });
        notice.Add(QStringLiteral("Sicherung"), detail);
        notice.Flush();
        QTRY_COMPARE(recorder_.received.size(), 1);
        QCOMPARE(recorder_.received.first().body,
                 markup ? QString::fromUtf8("Sicherung &lt;Büro&gt; &amp; Archiv beendet mit 1") : detail);
    }
    // The recorder outlives this test, so later ones get the plain capabilities back.
    recorder_.capabilities.removeAll(QStringLiteral("body-markup"));
}

void FailureNoticeTest::clickOnOurNoticeAsksForTheWindow() {
    recorder_.received.clear();
    TFailureNotice notice([] { return nullptr; });
    QSignalSpy asked(&notice, &TFailureNotice::windowRequested);
    notice.Add(QStringLiteral("Sicherung"), QStringLiteral("/usr/bin/sicherung beendet mit 1"));
    notice.Flush();
    QTRY_COMPARE(recorder_.received.size(), 1);
    // The id has to be back before the signals below, or 101 could not be recognised as our
    // notice.
    QTest::qWait(100);
    // Another program's notice, and another action of ours, do nothing.
    Emit("ActionInvoked", {7u, QStringLiteral("default")});
    Emit("ActionInvoked", {101u, QStringLiteral("other")});
    // The token comes in a signal of its own ahead of the click, and windowRequested has to hand
    // it on as its argument.
    Emit("ActivationToken", {101u, QStringLiteral("token-1")});
    Emit("ActionInvoked", {101u, QStringLiteral("default")});
    QTRY_COMPARE(asked.size(), 1);
    QCOMPARE(asked.first().first().toString(), QString("token-1"));
    // Leaves time for a surplus request to show; the count must still be one after four signals.
    QTest::qWait(100);
    QCOMPARE(asked.size(), 1);

    // "Verlauf anzeigen" asks for the window and then for the history.
    QSignalSpy history(&notice, &TFailureNotice::historyRequested);
    QCOMPARE(history.size(), 0);
    Emit("ActionInvoked", {101u, QStringLiteral("history")});
    QTRY_COMPARE(history.size(), 1);
    // One request from the click before and one from the history button.
    QCOMPARE(asked.size(), 2);
}

void FailureNoticeTest::withoutServiceNothingIsSentAndNothingWaits() {
    service_.unregisterService(kService);
    // Waits until the client's side sees the name gone; otherwise the notice could still find the
    // service.
    QTRY_VERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(kService).value());
    recorder_.received.clear();
    TFailureNotice notice([] { return nullptr; });
    QElapsedTimer timer;
    timer.start();
    notice.Add(QStringLiteral("Sicherung"), QStringLiteral("/usr/bin/sicherung beendet mit 1"));
    notice.Flush();
    // Flush must return at once instead of sitting out a D-Bus reply timeout, which is 25 seconds
    // by default.
    QVERIFY(timer.elapsed() < 2000);
    QTest::qWait(100);
    QCOMPARE(recorder_.received.size(), 0);
}

// Written out instead of QTEST_MAIN because the bus has to run before the application object and
// the first use of the session bus, whose connection Qt then keeps. Being declared first, the bus
// is also destroyed last, after the test and its connections.
int main(int argc, char** argv) {
    TPrivateSessionBus bus;
    if (!bus.Start()) return 1;
    QApplication app(argc, argv);
    FailureNoticeTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "FailureNoticeTest.moc"
