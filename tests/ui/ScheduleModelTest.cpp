// The model over the schedule table: Qt's model checks, announcements of outside
// writes, and the column widths kept cell by cell.
#include <QtTest>

#include <QAbstractItemModelTester>
#include <QFontMetrics>
#include <QTemporaryDir>

#include <fstream>
#include <random>
#include <thread>

#include "ScheduleFile.h"
#include "ScheduleModel.h"

namespace {

int MeasuredWidest(const tarvimo::TScheduleTable& table, const QFont& font, int col) {
    const QFontMetrics metrics(font);
    int widest = 0;
    for (int row = 0; row < table.RowCount(); ++row)
        widest = std::max(widest, metrics.horizontalAdvance(TScheduleModel::BytesToText(table.GetCell(col, row))));
    return widest;
}

// Texts of every kind the widths meet: empty, umlauts, texts measured whole, texts
// across the 64-byte blocks of the sums.
const std::vector<std::string>& MixedTexts() {
    static const std::vector<std::string> texts = {"",
                                                   "#",
                                                   "Aufgabe f\xFCr B\xFCro",
                                                   "/bin/true",
                                                   "14.12.2004 13:05",
                                                   "x\x01y",
                                                   "2 Stunden Montag Dienstag Mittwoch Donnerstag Freitag Samstag Sonntag",
                                                   std::string(130, 'i'),
                                                   "\xAD\x80\xFF"};
    return texts;
}

QFont CellFont() {
    QFont font;
    font.setPixelSize(11);
    font.setKerning(false);
    return font;
}

}  // namespace

class ScheduleModelTest : public QObject {
    Q_OBJECT
private slots:
    void passesModelChecksThroughEveryChange();
    void outsideWritesAreAnnouncedOnce();
    void widthsFollowEveryChange();
    void largeTableIsMeasuredAlongsideTheCaller();
    void widthsMeasuredWhileReadingAreTakenOver_data();
    void widthsMeasuredWhileReadingAreTakenOver();
    void bytesRoundTrip();
};

void ScheduleModelTest::passesModelChecksThroughEveryChange() {
    tarvimo::TScheduleTable table(6, 4);
    table.WriteCaptions();
    TScheduleModel model(table);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.SetCellText(1, 1, "b");
    model.SetCellText(1, 2, "a");
    model.MoveGridRow(1, 3);
    model.MoveGridColumn(2, 4);
    model.ReorderGridRows(1, {3, 1, 2});
    model.InsertGridRow(2);
    model.DeleteGridRow(1);
    table.SetRowCount(1);  // only the captions: no fixed row any more
    QCOMPARE(model.rowCount(), 1);
    table.SetRowCount(3);
    QCOMPARE(model.rowCount(), 2);
}

void ScheduleModelTest::outsideWritesAreAnnouncedOnce() {
    tarvimo::TScheduleTable table(6, 101);
    table.WriteCaptions();
    TScheduleModel model(table);
    QSignalSpy data(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy headers(&model, &QAbstractItemModel::headerDataChanged);
    for (int row = 1; row <= 100; ++row) {
        table.SetCell(3, row, "15.12.2004 10:00");  // what the tick writes
        table.SetCell(3, row, "15.12.2004 10:00");  // the same again: no change at all
    }
    table.SetCell(0, 7, "*");
    QCOMPARE(data.size(), 0);
    model.FlushChanges();
    QCOMPARE(data.size(), 1);
    QCOMPARE(data[0][0].toModelIndex(), model.index(0, 0));  // one rectangle over all the writes
    QCOMPARE(data[0][1].toModelIndex(), model.index(99, 2));
    QCOMPARE(headers.size(), 1);  // the marker column is the vertical header
    model.FlushChanges();
    QCOMPARE(data.size(), 1);
    // A write through the model is announced at once, for its cell only.
    model.SetCellText(2, 5, "/bin/true");
    QCOMPARE(data.size(), 2);
    QCOMPARE(data[1][0].toModelIndex(), model.index(4, 1));
}

void ScheduleModelTest::widthsFollowEveryChange() {
    tarvimo::TScheduleTable table(6, 40);
    table.WriteCaptions();
    TScheduleModel model(table);
    model.SetMeasureFont(CellFont());
    std::mt19937 random(20041214);
    const char* words[] = {"", "a", "Aufgabe f\xFCr B\xFCro", "WWWWWWWW", "/bin/true", "14.12.2004 13:05", "iii", "x\x01y"};
    for (int step = 0; step < 400; ++step) {
        const int col = static_cast<int>(random() % 6), row = 1 + static_cast<int>(random() % (table.RowCount() - 1));
        switch (random() % 8) {
            case 0: model.MoveGridRow(row, 1 + static_cast<int>(random() % (table.RowCount() - 1))); break;
            case 1: model.MoveGridColumn(1 + col % 5, 1 + static_cast<int>(random() % 5)); break;
            case 2: model.InsertGridRow(row); break;
            case 3: model.DeleteGridRow(row); break;
            default: table.SetCell(col, row, words[random() % std::size(words)]); break;
        }
        for (int c = 0; c < 6; ++c) QCOMPARE(model.ColumnTextWidth(c), MeasuredWidest(table, CellFont(), c));
    }
}

void ScheduleModelTest::largeTableIsMeasuredAlongsideTheCaller() {
    // Enough cells to be shared out among threads, texts across the 64-byte blocks of the
    // sums, and one widest text far down.
    tarvimo::TScheduleTable table(6, 8001);
    table.WriteCaptions();
    std::mt19937 random(20041214);
    const std::vector<std::string>& words = MixedTexts();
    for (int row = 1; row < table.RowCount(); ++row)
        for (int col = 0; col < 6; ++col) table.SetCell(col, row, words[random() % words.size()]);
    table.SetCell(4, 6543, std::string(300, 'W'));
    TScheduleModel model(table);
    model.SetMeasureFont(CellFont());
    QCOMPARE(model.CellText(4, 6543), QString(300, 'W'));  // reading goes on meanwhile
    for (int c = 0; c < 6; ++c) QCOMPARE(model.ColumnTextWidth(c), MeasuredWidest(table, CellFont(), c));
    // Changes right after a measuring has started wait for it, and keep the counts.
    model.SetMeasureFont(CellFont());
    model.SetCellText(4, 6543, "x");
    model.MoveGridRow(2, 8000);
    model.DeleteGridRow(3);
    for (int c = 0; c < 6; ++c) QCOMPARE(model.ColumnTextWidth(c), MeasuredWidest(table, CellFont(), c));
}

void ScheduleModelTest::widthsMeasuredWhileReadingAreTakenOver_data() {
    QTest::addColumn<int>("fontFromCall");  // -1: never
    QTest::addColumn<int>("aheadPixelSize");
    QTest::addColumn<bool>("unevenRow");
    QTest::addColumn<int>("toldPieces");  // -1: all
    QTest::addColumn<bool>("alongside");  // measured by this thread, read by another
    QTest::addColumn<bool>("takenOver");
    QTest::newRow("font before the read") << 0 << 11 << false << -1 << false << true;
    QTest::newRow("font after some pieces") << 2 << 11 << false << -1 << false << true;
    QTest::newRow("rows left to measure") << 0 << 11 << false << 3 << false << true;
    QTest::newRow("font never came") << -1 << 11 << false << -1 << false << false;
    QTest::newRow("another font") << 0 << 13 << false << -1 << false << false;
    QTest::newRow("uneven rows") << 0 << 11 << true << -1 << false << false;
    QTest::newRow("alongside") << 0 << 11 << false << -1 << true << true;
    QTest::newRow("alongside, font after some pieces") << 2 << 11 << false << -1 << true << true;
    QTest::newRow("alongside, uneven rows") << 0 << 11 << true << -1 << true << false;
}

void ScheduleModelTest::widthsMeasuredWhileReadingAreTakenOver() {
    QFETCH(int, fontFromCall);
    QFETCH(int, aheadPixelSize);
    QFETCH(bool, unevenRow);
    QFETCH(int, toldPieces);
    QFETCH(bool, alongside);
    QFETCH(bool, takenOver);
    // Enough rows for several pieces and for the rest to be shared out among threads;
    // texts measured whole, and the widest text of a column far down.
    const std::vector<std::string>& words = MixedTexts();
    std::mt19937 random(20041214);
    QTemporaryDir dir;
    const std::string path = dir.filePath("plan.cfg").toStdString();
    {
        std::ofstream file(path, std::ios::binary);
        for (int row = 0; row < 30000; ++row) {
            const int cols = unevenRow && row == 20000 ? 7 : 6;
            for (int col = 0; col < cols; ++col)
                file << (col ? "\t" : "")
                     << (row == 17001 && col == 4 ? std::string(300, 'W') : words[random() % words.size()]);
            file << "\r\n";
        }
    }
    QFont aheadFont = CellFont();
    aheadFont.setPixelSize(aheadPixelSize);
    TWidthsReadAhead ahead;
    tarvimo::TScheduleTable table;
    int call = 0;
    const auto read = [&] {
        tarvimo::LoadDelimitedFile(table, path, '\t',
                                   [&](const tarvimo::TTableRows& rows, std::size_t first, std::size_t count) {
                                       if (call == fontFromCall) ahead.SetFont(aheadFont);
                                       if (toldPieces < 0 || call < toldPieces)
                                           ahead.RowsRead(rows, first, count);
                                       ++call;
                                   });
        ahead.ReadEnded();
    };
    if (alongside) {
        ahead.BeginAlongside();
        std::thread reader(read);
        ahead.MeasureAlongside();
        reader.join();
    } else {
        read();
    }
    QVERIFY(call > std::max(fontFromCall, toldPieces) + 1);

    TScheduleModel model(table);
    QCOMPARE(model.SetMeasureFont(CellFont(), std::move(ahead)), takenOver);
    for (int c = 0; c < table.ColCount(); ++c)
        QCOMPARE(model.ColumnTextWidth(c), MeasuredWidest(table, CellFont(), c));
    // The counts taken over follow changes as measured ones do: the widest text goes.
    model.SetCellText(4, 17001, "x");
    model.DeleteGridRow(3);
    for (int c = 0; c < table.ColCount(); ++c)
        QCOMPARE(model.ColumnTextWidth(c), MeasuredWidest(table, CellFont(), c));
}

void ScheduleModelTest::bytesRoundTrip() {
    std::string all;
    for (int byte = 0; byte < 256; ++byte) all.push_back(static_cast<char>(byte));
    QCOMPARE(TScheduleModel::TextToBytes(TScheduleModel::BytesToText(all)), all);
    QCOMPARE(TScheduleModel::BytesToText("\x80\xFC"), QString::fromUtf8("€ü"));
    QCOMPARE(TScheduleModel::TextToBytes(QString::fromUtf8("a\u4E2D")), std::string("a?"));
}

QTEST_MAIN(ScheduleModelTest)
#include "ScheduleModelTest.moc"
