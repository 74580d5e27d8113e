// The model over the schedule table: Qt's model checks, announcements of outside
// writes, the column widths kept cell by cell, and widths sharing the grid's room.
#include <QAbstractItemModelTester>
#include <QFontMetrics>
#include <QtTest>
#include <random>

#include "ui/ScheduleModel.h"

namespace {

int MeasuredWidest(const tarvimo::TScheduleTable& table, const QFont& font, int col) {
    const QFontMetrics metrics(font);
    int widest = 0;
    for (int row = 0; row < table.RowCount(); ++row)
        widest =
            std::max(widest, metrics.horizontalAdvance(TScheduleModel::BytesToText(table.GetCell(col, row))));
    return widest;
}

// Texts of every kind the widths meet: empty, umlauts, texts measured whole, texts
// across the 64-byte blocks of the sums.
const std::vector<std::string>& MixedTexts() {
    static const std::vector<std::string> texts = {
        "",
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
    void largeTableIsMeasuredAsTheFontMeasures();
    void hugeTextsCostTheirBytesNotALayout();
    void bytesRoundTrip();
    void widthsShareTheRoom_data();
    void widthsShareTheRoom();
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
    const char* words[] = {
        "", "a", "Aufgabe f\xFCr B\xFCro", "WWWWWWWW", "/bin/true", "14.12.2004 13:05", "iii", "x\x01y"};
    for (int step = 0; step < 400; ++step) {
        const int col = static_cast<int>(random() % 6),
                  row = 1 + static_cast<int>(random() % (table.RowCount() - 1));
        switch (random() % 8) {
            case 0:
                model.MoveGridRow(row, 1 + static_cast<int>(random() % (table.RowCount() - 1)));
                break;
            case 1:
                model.MoveGridColumn(1 + col % 5, 1 + static_cast<int>(random() % 5));
                break;
            case 2:
                model.InsertGridRow(row);
                break;
            case 3:
                model.DeleteGridRow(row);
                break;
            default:
                table.SetCell(col, row, words[random() % std::size(words)]);
                break;
        }
        for (int c = 0; c < 6; ++c) QCOMPARE(model.ColumnTextWidth(c), MeasuredWidest(table, CellFont(), c));
    }
}

void ScheduleModelTest::largeTableIsMeasuredAsTheFontMeasures() {
    // Texts of every kind, large enough that a second thread measures the lower half:
    // the widest text there, the next widest in the upper half, so the halves' counts
    // must have been joined for the width to fall back right when the widest goes.
    tarvimo::TScheduleTable table(6, 20001);
    table.WriteCaptions();
    std::mt19937 random(20041214);
    const std::vector<std::string>& words = MixedTexts();
    for (int row = 1; row < table.RowCount(); ++row)
        for (int col = 0; col < 6; ++col) table.SetCell(col, row, words[random() % words.size()]);
    table.SetCell(4, 16543, std::string(300, 'W'));
    table.SetCell(4, 2345, std::string(200, 'W'));
    TScheduleModel model(table);
    model.SetMeasureFont(CellFont());
    for (int c = 0; c < 6; ++c) QCOMPARE(model.ColumnTextWidth(c), MeasuredWidest(table, CellFont(), c));
    model.SetCellText(4, 16543, "x");
    model.MoveGridRow(2, 8000);
    model.DeleteGridRow(3);
    for (int c = 0; c < 6; ++c) QCOMPARE(model.ColumnTextWidth(c), MeasuredWidest(table, CellFont(), c));
}

// A line of megabytes (a file that is no schedule) is measured by its bytes' advances;
// its column is as wide as a column can be, and gives way again when the text goes.
void ScheduleModelTest::hugeTextsCostTheirBytesNotALayout() {
    tarvimo::TScheduleTable table(6, 3);
    table.WriteCaptions();
    std::string huge(20 << 20, 'W');
    for (std::size_t i = 0; i < huge.size(); i += 97) huge[i] = '\x01';  // would need a layout
    table.SetCell(2, 1, huge);
    TScheduleModel model(table);
    model.SetMeasureFont(CellFont());
    QCOMPARE(model.ColumnTextWidth(2), TColumnTextWidths::kMaxWidth);
    model.SetCellText(2, 1, "x");
    QCOMPARE(model.ColumnTextWidth(2), MeasuredWidest(table, CellFont(), 2));
}

void ScheduleModelTest::bytesRoundTrip() {
    std::string all;
    for (int byte = 0; byte < 256; ++byte) all.push_back(static_cast<char>(byte));
    QCOMPARE(TScheduleModel::TextToBytes(TScheduleModel::BytesToText(all)), all);
    QCOMPARE(TScheduleModel::BytesToText("\x80\xFC"), QString::fromUtf8("€ü"));
    QCOMPARE(TScheduleModel::TextToBytes(QString::fromUtf8("a\u4E2D")), std::string("a?"));
}

void ScheduleModelTest::widthsShareTheRoom_data() {
    QTest::addColumn<std::vector<int>>("wanted");
    QTest::addColumn<std::vector<int>>("least");
    QTest::addColumn<int>("room");
    QTest::addColumn<std::vector<int>>("widths");
    const std::vector<int> wanted = {160, 170, 108, 410, 260}, least = {90, 70, 80, 50, 70};
    QTest::newRow("room for all") << wanted << least << 1108 << wanted;
    QTest::newRow("more room than wanted") << wanted << least << 5000 << wanted;
    // The widest give way to one common width; the narrow keep theirs.
    QTest::newRow("one pixel short") << wanted << least << 1107 << std::vector<int>{160, 170, 108, 409, 260};
    QTest::newRow("the two widest cut")
        << wanted << least << 838 << std::vector<int>{160, 170, 108, 200, 200};
    QTest::newRow("all cut to one width")
        << wanted << least << 500 << std::vector<int>{100, 100, 100, 100, 100};
    // No column below its caption, where the caption is what the room leaves.
    QTest::newRow("down to the captions") << wanted << least << 360 << std::vector<int>{90, 70, 80, 50, 70};
    QTest::newRow("captions above a common width")
        << wanted << least << 400 << std::vector<int>{90, 76, 80, 76, 76};
    // When not even the captions fit, no cutting brings every column into view.
    QTest::newRow("captions do not fit") << wanted << least << 359 << wanted;
    QTest::newRow("no room") << wanted << least << 0 << wanted;
    QTest::newRow("no columns") << std::vector<int>{} << std::vector<int>{} << 100 << std::vector<int>{};
    QTest::newRow("empty columns") << std::vector<int>{10, 10} << std::vector<int>{10, 10} << 5
                                   << std::vector<int>{10, 10};
}

void ScheduleModelTest::widthsShareTheRoom() {
    QFETCH(std::vector<int>, wanted);
    QFETCH(std::vector<int>, least);
    QFETCH(int, room);
    QFETCH(std::vector<int>, widths);
    QCOMPARE(FitColumnWidthsInto(wanted, least, room), widths);
}

QTEST_MAIN(ScheduleModelTest)
#include "ScheduleModelTest.moc"
