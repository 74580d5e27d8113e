// The header sort's column kinds and orders.
#include <QtTest>

#include "ui/GridSort.h"

// Feeds columns of cell texts to SortedOrder and compares the row indexes it returns, and in one
// test the column kind it reports, with fixed expectations. Each position in a result holds the
// index of the input text that belongs there. QtTest calls a _data slot before the slot of the
// same name and runs that slot once per row, so column names and types must match the QFETCH
// lines.
class GridSortTest : public QObject {
    Q_OBJECT
private slots:
    void kinds_data();
    void kinds();
    void ordersStableInBothDirections_data();
    void ordersStableInBothDirections();
    void textIgnoresCaseOnlyForAtoZ();
};

void GridSortTest::kinds_data() {
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QList<int>>("descending");
    QTest::newRow("numbers with decimal comma")
        << QStringList{"10", "9,5", "-3", "1e2"} << int(TSortKind::skNumber) << QList<int>{3, 0, 1, 2};
    QTest::newRow("dot is no decimal separator")
        << QStringList{"1.5", "x"} << int(TSortKind::skText) << QList<int>{1, 0};
    // Compared as text, 15.12.2004 would lead; by value 02.01.2005 does, which gives 0, 2, 1.
    QTest::newRow("date-times by value") << QStringList{"02.01.2005 10:00", "01.02.2004 10:00", "15.12.2004"}
                                         << int(TSortKind::skDateTime) << QList<int>{0, 2, 1};
    // A single empty text turns the column to text, where 15.12.2004 ranks above 02.01.2005 and
    // the empty cell comes last.
    QTest::newRow("one empty cell makes text")
        << QStringList{"02.01.2005 10:00", "", "15.12.2004"} << int(TSortKind::skText) << QList<int>{2, 0, 1};
    QTest::newRow("times") << QStringList{"9:05", "13:00:10", "13:00"} << int(TSortKind::skDateTime)
                           << QList<int>{1, 2, 0};
    // The code of * is higher than that of #, and equal markers keep their input order: 1 before
    // 4, 0 before 3.
    QTest::newRow("markers") << QStringList{"", "#", "*", "", "#"} << int(TSortKind::skText)
                             << QList<int>{2, 1, 4, 0, 3};
}

void GridSortTest::kinds() {
    QFETCH(QStringList, texts);
    QFETCH(int, kind);
    QFETCH(QList<int>, descending);
    std::vector<std::string> bytes;
    for (const QString& t : texts) bytes.push_back(t.toStdString());
    // The views point into bytes, so that vector must be complete first; a later push_back could
    // move the strings.
    std::vector<std::string_view> views(bytes.begin(), bytes.end());
    TSortKind found{};
    const std::vector<int> order = SortedOrder(views, true, ',', tarvimo::GermanDateLocale(), &found);
    QCOMPARE(int(found), kind);
    QCOMPARE(QList<int>(order.begin(), order.end()), descending);
}

void GridSortTest::ordersStableInBothDirections_data() {
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<int>>("ascending");
    QTest::addColumn<QList<int>>("descending");
    // Equal keys stay in input order both ways, so descending is 0, 2, 4, 1, 3 and not ascending
    // read backwards, 4, 2, 0, 3, 1.
    QTest::newRow("text") << QStringList{"b", "a", "B", "A", "b"} << QList<int>{1, 3, 0, 2, 4}
                          << QList<int>{0, 2, 4, 1, 3};
    // A date alone is its midnight, and 1 and 1,0 are the same number: equal keys.
    QTest::newRow("date-times") << QStringList{"02.01.2005 10:00", "01.01.2005", "02.01.2005 10:00",
                                               "01.01.2005 00:00"}
                                << QList<int>{1, 3, 0, 2} << QList<int>{0, 2, 1, 3};
    QTest::newRow("numbers") << QStringList{"1", "-2", "1,0", "-2", "1"} << QList<int>{1, 3, 0, 2, 4}
                             << QList<int>{0, 2, 4, 1, 3};
}

void GridSortTest::ordersStableInBothDirections() {
    QFETCH(QStringList, texts);
    QFETCH(QList<int>, ascending);
    QFETCH(QList<int>, descending);
    std::vector<std::string> bytes;
    for (const QString& t : texts) bytes.push_back(t.toStdString());
    const std::vector<std::string_view> views(bytes.begin(), bytes.end());
    const auto up = SortedOrder(views, false, ',', tarvimo::GermanDateLocale());
    const auto down = SortedOrder(views, true, ',', tarvimo::GermanDateLocale());
    QCOMPARE(QList<int>(up.begin(), up.end()), ascending);
    QCOMPARE(QList<int>(down.begin(), down.end()), descending);
}

void GridSortTest::textIgnoresCaseOnlyForAtoZ() {
    // "\xFC" (u-umlaut) and "\xDC" (U-umlaut) keep their codes: upper case sorts first.
    std::vector<std::string_view> texts{"\xFC", "\xDC", "z"};
    // z is 0x7A, below 0xDC and 0xFC. With the umlauts' case folded they would tie and the result
    // would be 2, 0, 1.
    const auto ascending = SortedOrder(texts, false, ',', tarvimo::GermanDateLocale());
    QCOMPARE(QList<int>(ascending.begin(), ascending.end()), (QList<int>{2, 1, 0}));
}

QTEST_APPLESS_MAIN(GridSortTest)
#include "GridSortTest.moc"
