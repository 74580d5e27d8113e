// Whether the desktop has an application for a document, as the window asks it, with a
// stand-in xdg-mime first on PATH that writes down every question: the answer comes from
// the event loop and never keeps it waiting, is kept per file and type, is asked again for
// a file written anew and after the desktop's MIME data changed, and a desktop that does
// not answer gives none within its bound.

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "ui/DocumentApplications.h"

class DocumentApplicationsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void answerComesFromTheEventLoopAndIsKept();
    void changedMimeDataIsAskedAgain();
    void fileWrittenAnewIsAskedAgain();
    void silentDesktopGivesNoneAndTheLoopGoesOn();

private:
    // xdg-mime answers "query filetype FILE" with the file's first line and "query
    // default TYPE" with the TYPE's entry in the test's mimeapps.list (or, stuck,
    // never); every question goes into the question log.
    void FakeXdgMime(bool stuck = false);
    void SetDefaults(const QString& lines);
    QString Document(const QString& name, const QString& type);
    QStringList Questions();
    // The answer as a caller that waits for it gets it.
    std::optional<bool> Awaited(TDocumentApplications& applications, const QString& path);

    std::unique_ptr<QTemporaryDir> dir_;
    QMap<QByteArray, QByteArray> oldEnv_;
};

void DocumentApplicationsTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    for (const char* sub : {"bin", "config", "data/applications", "data/mime", "empty"})
        QVERIFY(QDir(dir_->path()).mkpath(sub));
    for (const QByteArray name :
         {"PATH", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS"})
        oldEnv_[name] = qgetenv(name.constData());
    qputenv("PATH", dir_->filePath("bin").toUtf8() + ":" + oldEnv_["PATH"]);
    qputenv("XDG_CONFIG_HOME", dir_->filePath("config").toUtf8());
    qputenv("XDG_DATA_HOME", dir_->filePath("data").toUtf8());
    qputenv("XDG_CONFIG_DIRS", dir_->filePath("empty").toUtf8());
    qputenv("XDG_DATA_DIRS", dir_->filePath("empty").toUtf8());
    FakeXdgMime();
    SetDefaults("[Default Applications]\ntext/csv=betrachter.desktop\n");
}

void DocumentApplicationsTest::cleanup() {
    for (auto it = oldEnv_.begin(); it != oldEnv_.end(); ++it) qputenv(it.key().constData(), it.value());
    dir_.reset();
}

void DocumentApplicationsTest::FakeXdgMime(bool stuck) {
    QFile script(dir_->filePath("bin/xdg-mime"));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\n"
                                "printf '%s %s\\n' \"$2\" \"$3\" >> '%1'\n"
                                "%2\n"
                                "case \"$2\" in\n"
                                "  filetype) head -n 1 \"$3\" ;;\n"
                                "  default) sed -n \"s|^$3=||p\" \"$XDG_CONFIG_HOME/mimeapps.list\" ;;\n"
                                "  *) exit 1 ;;\n"
                                "esac\n")
                     .arg(dir_->filePath("questions"), QString::fromLatin1(stuck ? "exec sleep 30" : ""))
                     .toUtf8());
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

void DocumentApplicationsTest::SetDefaults(const QString& lines) {
    // Written beside and renamed over, as a desktop's settings do.
    QFile list(dir_->filePath("config/mimeapps.list.new"));
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write(lines.toUtf8());
    list.close();
    QFile::remove(dir_->filePath("config/mimeapps.list"));
    QVERIFY(QFile::rename(list.fileName(), dir_->filePath("config/mimeapps.list")));
}

// The stand-in reads the type from the first line.
QString DocumentApplicationsTest::Document(const QString& name, const QString& type) {
    QFile file(dir_->filePath(name));
    if (file.open(QIODevice::WriteOnly)) file.write(type.toUtf8() + "\nInhalt\n");
    return file.fileName();
}

QStringList DocumentApplicationsTest::Questions() {
    QFile log(dir_->filePath("questions"));
    if (!log.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
}

std::optional<bool> DocumentApplicationsTest::Awaited(TDocumentApplications& applications,
                                                      const QString& path) {
    std::optional<bool> answer;
    applications.WhenAnswered(path.toStdString(), this, [&](bool has) { answer = has; });
    [&] { QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), 10000); }();
    return answer;
}

void DocumentApplicationsTest::answerComesFromTheEventLoopAndIsKept() {
    TDocumentApplications applications;
    const QString a = Document("a.csv", "text/csv"), b = Document("b.csv", "text/csv");
    const QString svg = Document("c.svg", "image/svg+xml");
    QCOMPARE(applications.Known(a.toStdString()), std::nullopt);
    QCOMPARE(Awaited(applications, a), std::optional<bool>(true));
    QCOMPARE(applications.Known(a.toStdString()), std::optional<bool>(true));
    // Another file of the known type costs its type question only.
    QCOMPARE(Awaited(applications, b), std::optional<bool>(true));
    QCOMPARE(Awaited(applications, svg), std::optional<bool>(false));
    QCOMPARE(applications.Known(svg.toStdString()), std::optional<bool>(false));
    QCOMPARE(Questions(), (QStringList{"filetype " + a, "default text/csv", "filetype " + b,
                                       "filetype " + svg, "default image/svg+xml"}));
    QCOMPARE(applications.Known((dir_->filePath("fehlt.csv")).toStdString()), std::optional<bool>(false));
}

void DocumentApplicationsTest::changedMimeDataIsAskedAgain() {
    TDocumentApplications applications;
    QSignalSpy changed(&applications, &TDocumentApplications::desktopChanged);
    const QString svg = Document("c.svg", "image/svg+xml");
    QCOMPARE(Awaited(applications, svg), std::optional<bool>(false));
    // Files beside it that decide nothing leave the answers alone.
    QFile other(dir_->filePath("config/kdeglobals"));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.close();
    QTest::qWait(600);
    QCOMPARE(changed.count(), 0);
    // The user sets up an application for the type.
    SetDefaults("[Default Applications]\nimage/svg+xml=zeichner.desktop\n");
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, 10000);
    QCOMPARE(applications.Known(svg.toStdString()), std::nullopt);
    QCOMPARE(Awaited(applications, svg), std::optional<bool>(true));
    // A desktop entry installed in the data folder counts as well.
    QFile entry(dir_->filePath("data/applications/zeichner.desktop"));
    QVERIFY(entry.open(QIODevice::WriteOnly));
    entry.close();
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 2, 10000);
}

void DocumentApplicationsTest::fileWrittenAnewIsAskedAgain() {
    TDocumentApplications applications;
    const QString path = Document("d.dat", "image/svg+xml");
    QCOMPARE(Awaited(applications, path), std::optional<bool>(false));
    QTest::qWait(20);  // a different change time also on a coarse clock
    Document("d.dat", "text/csv");
    QCOMPARE(Awaited(applications, path), std::optional<bool>(true));
}

void DocumentApplicationsTest::silentDesktopGivesNoneAndTheLoopGoesOn() {
    FakeXdgMime(true);
    TDocumentApplications applications;
    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(100);
    const QString path = Document("e.csv", "text/csv");
    QCOMPARE(applications.Known(path.toStdString()), std::nullopt);
    QCOMPARE(ticks, 0);  // asked without running the event loop
    QCOMPARE(Awaited(applications, path), std::optional<bool>(false));
    QVERIFY2(ticks >= 5, "the event loop stood still while the desktop was asked");
    // Not answered is not kept: asked again.
    QCOMPARE(applications.Known(path.toStdString()), std::nullopt);
}

QTEST_MAIN(DocumentApplicationsTest)
#include "DocumentApplicationsTest.moc"
