// The window's size: at a start without kept settings every column of the schedule shows
// within the grid, the design's size kept where the texts fit it; the size and place the
// window had when it closed come back at the next start, from the settings file beside the
// schedule, which itself stays as it was; a settings file that is none changes nothing.
#include <sys/stat.h>

#include <QDir>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QtTest>

#include "storage/ProgramPlaces.h"
#include "tests/ui/FormFixture.h"
#include "ui/WindowGeometry.h"

namespace {

std::string Row(const std::string& description, const std::string& program, const std::string& cycle,
                const std::string& parameters) {
    return "\t" + description + "\t" + program + "\t14.12.2030 13:05\t" + cycle + "\t" + parameters + "\r\n";
}

// A few rows of a real schedule: every column wide, the cycles widest.
const std::string kWideRows =
    Row("Sicherung der Dokumente", "/usr/bin/rsync", "1 Tage Montag Dienstag Mittwoch Donnerstag Freitag",
        "-a /home/anna/Dokumente /media/sicherung") +
    Row("Zeitung lesen", "https://www.tagesschau.de/",
        "1 Tage Montag Dienstag Mittwoch Donnerstag Freitag Samstag Sonntag", "") +
    Row("Aufgabe f\xFCr B\xFCro", "/bin/true", "2 Stunden Montag Freitag", "-v");

}  // namespace

class WindowGeometryTest : public QObject, public TFormFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void firstStartShowsEveryColumn_data();
    void firstStartShowsEveryColumn();
    void firstStartStaysOnTheScreen_data();
    void firstStartStaysOnTheScreen();
    void sizeComesBackAtTheNextStart();
    void settingsThatAreNoneChangeNothing_data();
    void settingsThatAreNoneChangeNothing();

private:
    QString Settings() const { return dir_->filePath("Tarvimo.ini"); }
};

void WindowGeometryTest::init() {
    StartScriptedFixture();
}

void WindowGeometryTest::cleanup() {
    EndScriptedFixture();
}

void WindowGeometryTest::firstStartShowsEveryColumn_data() {
    QTest::addColumn<std::string>("rows");
    QTest::addColumn<bool>("fitsWhole");
    QTest::newRow("no schedule yet") << std::string() << true;
    QTest::newRow("short texts") << Row("Sicherung", "/bin/true", "1 Tage Montag", "-v") << true;
    QTest::newRow("wider than the design")
        << Row("Sicherung der Dokumente", "/usr/bin/rsync", "2 Stunden Montag Freitag", "-a /home/anna")
        << true;
    QTest::newRow("wider than the screen") << kWideRows << false;
}

void WindowGeometryTest::firstStartShowsEveryColumn() {
    QFETCH(std::string, rows);
    QFETCH(bool, fitsWhole);
    TForm1& form = Open(rows);
    QCoreApplication::processEvents();
    const QHeaderView* header = Grid()->horizontalHeader();
    const int room = Grid()->viewport()->width();
    QCOMPARE(header->count(), 5);
    QCOMPARE(Grid()->ColWidth(0), 18);
    int wanted = 0;
    for (int col = 1; col < 6; ++col) {
        const int section = col - 1;
        const QString caption = Cell(form, col, 0);
        // Whole within the grid, scrolled nowhere, its caption readable.
        QVERIFY2(header->sectionViewportPosition(section) >= 0, qPrintable(caption));
        QVERIFY2(header->sectionViewportPosition(section) + header->sectionSize(section) <= room,
                 qPrintable(caption));
        QVERIFY(Grid()->ColWidth(col) >= form.Model()->TextWidth(form.Table().GetCell(col, 0)) + 10);
        if (fitsWhole) QCOMPARE(Grid()->ColWidth(col), form.Model()->ColumnTextWidth(col) + 10);
        wanted += form.Model()->ColumnTextWidth(col) + 10;
    }
    QCOMPARE(Grid()->horizontalScrollBar()->maximum(), 0);
    // The design's size unless the texts want more; never more than the screen has.
    QCOMPARE(form.height(), 438);
    QVERIFY(form.width() >= 536);
    QVERIFY(form.width() <= form.screen()->availableGeometry().width());
    if (wanted <= 536 - 18 - 40) QCOMPARE(form.width(), 536);
    if (!fitsWhole) QVERIFY(form.width() > 536);
}

void WindowGeometryTest::firstStartStaysOnTheScreen_data() {
    QTest::addColumn<int>("wanted");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("placed");
    const QRect design(353, 120, 536, 438);
    QTest::newRow("texts fit the design") << 400 << QRect(0, 0, 1920, 1080) << design;
    QTest::newRow("wider for the texts") << 900 << QRect(0, 0, 1920, 1080) << QRect(353, 120, 900, 438);
    QTest::newRow("moved left to stay on the screen")
        << 900 << QRect(0, 0, 1024, 768) << QRect(1024 - 900, 120, 900, 438);
    QTest::newRow("at most nine tenths of the screen")
        << 2000 << QRect(0, 0, 1024, 768) << QRect(1024 - 921, 120, 921, 438);
    QTest::newRow("a screen smaller than the design")
        << 400 << QRect(0, 0, 480, 400) << QRect(480 - 432, 400 - 360, 432, 360);
    QTest::newRow("a second screen on the left")
        << 900 << QRect(-1280, 0, 1280, 1024) << QRect(-1280 + 380, 120, 900, 438);
    QTest::newRow("no screen known") << 900 << QRect() << QRect(353, 120, 900, 438);
}

void WindowGeometryTest::firstStartStaysOnTheScreen() {
    QFETCH(int, wanted);
    QFETCH(QRect, available);
    QFETCH(QRect, placed);
    QCOMPARE(FirstStartGeometry(QRect(353, 120, 536, 438), wanted, available), placed);
}

void WindowGeometryTest::sizeComesBackAtTheNextStart() {
    const std::string bytes = kHeader + kWideRows;
    TForm1& first = Open(kWideRows);
    QVERIFY(!QFile::exists(Settings()));
    first.resize(640, 520);
    first.move(40, 60);
    QTRY_COMPARE(first.size(), QSize(640, 520));
    const QRect kept = first.geometry();
    QVERIFY(first.RequestClose());
    // Beside the schedule, the schedule's bytes untouched: nothing was changed in the table.
    QVERIFY(QFile::exists(Settings()));
    QCOMPARE(QString::fromStdString(tarvimo::WindowSettingsPathFor(first.ScheduleFileName())), Settings());
    QVERIFY(ReadFile(dir_->filePath("Tarvimo.cfg")) == bytes);
    QVERIFY(TMessageBoxes::TakeLog().isEmpty());

    TForm1& second = Open("");
    QCOMPARE(second.size(), QSize(640, 520));
    QCOMPARE(second.geometry(), kept);
    // The columns fit the window kept, as at every start.
    const QHeaderView* header = Grid()->horizontalHeader();
    QVERIFY(header->sectionViewportPosition(4) + header->sectionSize(4) <= Grid()->viewport()->width());

    // A window closed maximised opens maximised, and its normal size stays the one kept.
    second.showMaximized();
    QTRY_VERIFY(second.isMaximized());
    QVERIFY(second.RequestClose());
    TForm1& third = Open("");
    QTRY_VERIFY(third.isMaximized());
    third.showNormal();
    QTRY_COMPARE(third.size(), QSize(640, 520));
    QVERIFY(ReadFile(dir_->filePath("Tarvimo.cfg")) == bytes);
}

void WindowGeometryTest::settingsThatAreNoneChangeNothing_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("no settings") << QString();
    QTest::newRow("an empty file") << QStringLiteral("empty");
    QTest::newRow("not a settings file") << QStringLiteral("garbage");
    QTest::newRow("a folder") << QStringLiteral("folder");
    // Read as a file it would wait for a writer forever.
    QTest::newRow("a pipe") << QStringLiteral("pipe");
}

void WindowGeometryTest::settingsThatAreNoneChangeNothing() {
    QFETCH(QString, kind);
    if (kind == "empty") WriteFile(Settings(), "");
    if (kind == "garbage")
        WriteFile(Settings(), "[MainWindow]\ngeometry=@ByteArray(\\x1\\x2)\n\x80\xFF\t\r\n");
    if (kind == "folder") QVERIFY(QDir(dir_->path()).mkdir("Tarvimo.ini"));
    if (kind == "pipe") QCOMPARE(::mkfifo(Settings().toLocal8Bit().constData(), 0600), 0);
    QWidget window;
    window.setGeometry(100, 100, 300, 200);
    QVERIFY(!RestoreWindowGeometry(window, Settings().toStdString()));
    QCOMPARE(window.geometry(), QRect(100, 100, 300, 200));
    TForm1& form = Open(Row("Sicherung", "/bin/true", "1 Tage Montag", "-v"));
    QCOMPARE(form.size(), QSize(536, 438));
}

QTEST_MAIN(WindowGeometryTest)
#include "WindowGeometryTest.moc"
