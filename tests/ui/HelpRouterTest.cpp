// The help button's way through the help files, with the desktop's opener recorded.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>
#include <memory>

#include "ui/HTMLhelpRouter.h"
#include "ui/HelpWindow.h"

namespace {

// Knows a viewer for the listed names only; writes down every call.
class TRecordingOpener final : public THelpOpener {
public:
    // The list behind calls stays the test's own and must outlive the router that owns this
    // opener, so the tests declare it before the router.
    TRecordingOpener(QStringList viewers, QStringList* calls, bool browser = true)
        : viewers_(std::move(viewers)), calls_(calls), browser_(browser) {}

    // The call is logged before the answer is known, so a refused document shows up in the list
    // too.
    bool OpenDocument(const QString& fileName, const QString& directory) override {
        *calls_ << "document " + fileName + " in " + directory;
        return viewers_.contains(fileName);
    }
    bool OpenInBrowser(const QUrl& page) override {
        *calls_ << "browser " + page.toString();
        return browser_;
    }
    bool ShowInHelpWindow(const QUrl& page) override {
        *calls_ << "own window " + page.toString();
        return true;
    }

private:
    // Bare file names, compared with fileName exactly as the router passes it, without the
    // directory.
    QStringList viewers_;
    QStringList* calls_;
    bool browser_;
};

}  // namespace

// Most tests hand the router a recording opener and a temporary directory, then check the result
// of HelpCommand and the calls logged on the way. The last one opens the real help window instead.
class HelpRouterTest : public QObject {
    Q_OBJECT
private slots:
    void FallbackOrder_data();
    void FallbackOrder();
    void OnlyTheFinderCommand();
    void ExecutableDirectoryByDefault();
    void OwnWindowShowsThePage();
};

// Each row gives the files present, the documents that have a viewer, the calls expected in order,
// HelpCommand's result and whether a browser answers.
void HelpRouterTest::FallbackOrder_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("viewers");
    QTest::addColumn<QStringList>("expected");  // "%1" stands for the directory
    QTest::addColumn<bool>("success");
    QTest::addColumn<bool>("browser");

    const QStringList all = {"Tarvimo.chm", "Tarvimo.hlp", "Tarvimo.html"};
    QTest::newRow("chm with a viewer") << all << QStringList{"Tarvimo.chm", "Tarvimo.hlp"}
                                       << QStringList{"document Tarvimo.chm in %1"} << true << true;
    QTest::newRow("chm without a viewer")
        << all << QStringList{"Tarvimo.hlp"}
        << QStringList{"document Tarvimo.chm in %1", "document Tarvimo.hlp in %1"} << true << true;
    // A file that is not there is not handed to any viewer.
    QTest::newRow("no chm file") << QStringList{"Tarvimo.hlp", "Tarvimo.html"}
                                 << QStringList{"Tarvimo.chm", "Tarvimo.hlp"}
                                 << QStringList{"document Tarvimo.hlp in %1"} << true << true;
    // Both documents exist but are refused, so each is tried once before the page goes to the
    // browser.
    QTest::newRow("no viewer at all")
        << all << QStringList{}
        << QStringList{"document Tarvimo.chm in %1", "document Tarvimo.hlp in %1",
                       "browser file://%1/Tarvimo.html"}
        << true << true;
    // Viewers are listed for both documents, yet neither is tried, because only the page exists.
    QTest::newRow("fresh desktop") << QStringList{"Tarvimo.html"} << QStringList{"Tarvimo.chm", "Tarvimo.hlp"}
                                   << QStringList{"browser file://%1/Tarvimo.html"} << true << true;
    // With no file to show, the command fails without a single call, although viewers and a
    // browser would answer.
    QTest::newRow("nothing shipped") << QStringList{} << QStringList{"Tarvimo.chm", "Tarvimo.hlp"}
                                     << QStringList{} << false << true;
    // No browser for the page: the program's own window shows it, so help always opens.
    QTest::newRow("no browser") << QStringList{"Tarvimo.html"} << QStringList{}
                                << QStringList{"browser file://%1/Tarvimo.html",
                                               "own window file://%1/Tarvimo.html"}
                                << true << false;
}

void HelpRouterTest::FallbackOrder() {
    QFETCH(QStringList, files);
    QFETCH(QStringList, viewers);
    QFETCH(QStringList, expected);
    QFETCH(bool, success);
    QFETCH(bool, browser);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const QString& name : files) {
        QFile file(dir.filePath(name));
        // Opening for writing creates an empty file, which is enough because the recorder never
        // reads it.
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QStringList calls;
    THTMLhelpRouter router(std::make_unique<TRecordingOpener>(viewers, &calls, browser), dir.path());
    QCOMPARE(router.HelpCommand(THTMLhelpRouter::HELP_FINDER, 0), success);
    for (QString& line : expected) line = line.arg(dir.path());
    // Comparing the whole list checks the order and also that nothing is tried after the first
    // success.
    QCOMPARE(calls, expected);
}

void HelpRouterTest::OnlyTheFinderCommand() {
    QTemporaryDir dir;
    QFile html(dir.filePath("Tarvimo.html"));
    // The page must be there: with the same file the finder command reaches the browser, so a
    // refusal below can only come from the command number.
    QVERIFY(html.open(QIODevice::WriteOnly));
    QStringList calls;
    THTMLhelpRouter router(std::make_unique<TRecordingOpener>(QStringList{}, &calls), dir.path());
    QVERIFY(!router.HelpCommand(1 /* HELP_CONTEXT */, 42));
    QVERIFY(calls.isEmpty());
}

void HelpRouterTest::ExecutableDirectoryByDefault() {
    QStringList calls;
    // The directory argument is left out here, so the router has to find its own.
    THTMLhelpRouter router(std::make_unique<TRecordingOpener>(QStringList{}, &calls));
    QCOMPARE(router.Directory(), QCoreApplication::applicationDirPath());
}

// The window the router falls back on shows the page itself, and a second request reuses it.
void HelpRouterTest::OwnWindowShowsThePage() {
    QTemporaryDir dir;
    QFile html(dir.filePath("Tarvimo.html"));
    QVERIFY(html.open(QIODevice::WriteOnly));
    // The three escaped bytes are an en dash in UTF-8. The page names no charset, so the text
    // check below also covers how the window decodes it.
    html.write("<html><body><h1 id=\"inhalt\">Tarvimo \xe2\x80\x93 Hilfe</h1></body></html>");
    // Closing flushes the buffered text to disk before the window loads the page.
    html.close();
    QTextBrowser* window = ShowHelpWindow(QUrl::fromLocalFile(html.fileName()));
    QVERIFY(window && window->isVisible());
    QCOMPARE(window->windowTitle(), QString::fromUtf8("Hilfe – Tarvimo"));
    QVERIFY2(window->toPlainText().contains(QString::fromUtf8("Tarvimo – Hilfe")),
             qPrintable(window->toPlainText()));
    // The first window is still open at this point, and the same pointer must come back instead of
    // a second window.
    QCOMPARE(ShowHelpWindow(QUrl::fromLocalFile(html.fileName())), window);
    window->close();
}

// The help window is a widget and needs the QApplication this macro creates; applicationDirPath
// relies on an application object as well.
QTEST_MAIN(HelpRouterTest)
#include "HelpRouterTest.moc"
