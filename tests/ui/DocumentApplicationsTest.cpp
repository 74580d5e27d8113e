// Whether the desktop has an application for a document, with a stand-in xdg-mime first on
// PATH that writes down every question: a type found to have an application is asked once,
// one without is asked again, and a desktop that does not answer holds the window's event
// loop for no longer than its bound, the loop going on meanwhile.

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "ui/DocumentApplications.h"

class DocumentApplicationsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void typeWithApplicationIsAskedOnce();
    void typeWithoutApplicationIsAskedAgain();
    void silentDesktopEndsInTimeAndTheLoopGoesOn();

private:
    // xdg-mime answers "query default TYPE" with `answer` (or, stuck, never), and appends
    // TYPE to the question log.
    void FakeXdgMime(const QString& answer, bool stuck = false);
    QString Document(const QString& name);
    QStringList Questions();

    std::unique_ptr<QTemporaryDir> dir_;
    QByteArray oldPath_;
};

void DocumentApplicationsTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir(dir_->path()).mkdir("bin"));
    oldPath_ = qgetenv("PATH");
    qputenv("PATH", dir_->filePath("bin").toUtf8() + ":" + oldPath_);
}

void DocumentApplicationsTest::cleanup() {
    qputenv("PATH", oldPath_);
    dir_.reset();
}

void DocumentApplicationsTest::FakeXdgMime(const QString& answer, bool stuck) {
    QFile script(dir_->filePath("bin/xdg-mime"));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(
        QStringLiteral("#!/bin/sh\n"
                       "[ \"$1 $2\" = \"query default\" ] || exit 1\n"
                       "printf '%s\\n' \"$3\" >> '%1'\n"
                       "%2\n"
                       "printf '%s\\n' '%3'\n")
            .arg(dir_->filePath("questions"), QString::fromLatin1(stuck ? "exec sleep 30" : ""), answer)
            .toUtf8());
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

QString DocumentApplicationsTest::Document(const QString& name) {
    QFile file(dir_->filePath(name));
    if (file.open(QIODevice::WriteOnly)) file.write("Inhalt\n");
    return file.fileName();
}

QStringList DocumentApplicationsTest::Questions() {
    QFile log(dir_->filePath("questions"));
    if (!log.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
}

// The cache lives for the run, so each test asks about a type of its own.
void DocumentApplicationsTest::typeWithApplicationIsAskedOnce() {
    FakeXdgMime(QStringLiteral("betrachter.desktop"));
    QVERIFY(DesktopHasApplicationFor(Document("a.csv")));
    QVERIFY(DesktopHasApplicationFor(Document("b.csv")));
    QCOMPARE(Questions(), QStringList{"text/csv"});
}

void DocumentApplicationsTest::typeWithoutApplicationIsAskedAgain() {
    FakeXdgMime(QString());
    QVERIFY(!DesktopHasApplicationFor(Document("a.svg")));
    QVERIFY(!DesktopHasApplicationFor(Document("b.svg")));
    QCOMPARE(Questions(), (QStringList{"image/svg+xml", "image/svg+xml"}));
    // Once the user has set one up, the next question finds it.
    FakeXdgMime(QStringLiteral("betrachter.desktop"));
    QVERIFY(DesktopHasApplicationFor(Document("c.svg")));
}

void DocumentApplicationsTest::silentDesktopEndsInTimeAndTheLoopGoesOn() {
    FakeXdgMime(QStringLiteral("betrachter.desktop"), true);
    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(100);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!DesktopHasApplicationFor(Document("a.pdf")));
    QVERIFY2(clock.elapsed() < 10000, "the answer waited for the stuck desktop");
    QVERIFY2(ticks >= 5, "the event loop stood still while the desktop was asked");
}

QTEST_MAIN(DocumentApplicationsTest)
#include "DocumentApplicationsTest.moc"
