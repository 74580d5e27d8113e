// The grid's placing of rows it keeps nothing for: cells, fixed cells and hit tests at
// every scroll position, the table moves of the keyboard, and presses and drags on the
// fixed column of rows far down.
#include <QHeaderView>
#include <QScrollBar>
#include <QtTest>
#include <memory>

#include "ui/ScheduleModel.h"
#include "ui/grid/SortGrid.h"

namespace {

constexpr int kRows = 1000;

QString TextOfRow(int row) {
    return QStringLiteral("r%1").arg(row);
}

}  // namespace

class SortGridTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void cellsFixedCellsAndHitTestsAgreeAtEveryScrollPosition();
    void keysMoveAsInATable();
    void currentCellIsScrolledIntoView();
    void pressesAndDragsOnTheFixedColumnFindTheirRow();
    void headerDragsMoveTheTableNotOnlyTheHeaders();
    void cellsFollowTheFixedColumnsWidth();
    void sortArrowWidensItsColumn();

private:
    // The dark pixels of a caption cell from `skip` pixels after the text's start to 2
    // before the cell's end: the caption's ink, as far as the cell shows it.
    int CaptionInk(int col, int skip) const;
    // Drags with the left button from one point of a widget to another, as a hand does.
    static void Drag(QWidget* widget, QPoint from, QPoint to);

    QModelIndex Cell(int col, int row) const { return model_->IndexOfCell(col, row); }

    std::unique_ptr<tarvimo::TScheduleTable> table_;
    std::unique_ptr<TScheduleModel> model_;
    std::unique_ptr<TSortGrid> grid_;
};

void SortGridTest::init() {
    table_ = std::make_unique<tarvimo::TScheduleTable>(6, kRows + 1);
    table_->WriteCaptions();
    for (int row = 1; row <= kRows; ++row) table_->SetCell(1, row, TextOfRow(row).toStdString());
    model_ = std::make_unique<TScheduleModel>(*table_);
    grid_ = std::make_unique<TSortGrid>();
    grid_->SetGridModel(model_.get());
    // Not a whole number of rows high: the last row shown is cut.
    grid_->resize(400, 17 * 12 + 9);
    grid_->show();
    QVERIFY(QTest::qWaitForWindowExposed(grid_.get()));
}

void SortGridTest::cleanup() {
    grid_.reset();
    model_.reset();
    table_.reset();
}

void SortGridTest::cellsFixedCellsAndHitTestsAgreeAtEveryScrollPosition() {
    QScrollBar* bar = grid_->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    const int height = grid_->viewport()->height();
    for (int value : {0, 7, bar->maximum() / 2, bar->maximum() - 1, bar->maximum()}) {
        bar->setValue(value);
        if (value < bar->maximum()) QCOMPARE(grid_->visualRect(Cell(1, value + 1)).top(), 0);
        int shown = 0;
        for (int y = 0; y < height; ++y) {
            const QModelIndex at = grid_->indexAt(QPoint(5, y));
            QVERIFY2(at.isValid(),
                     qPrintable(QStringLiteral("nothing at y %1, scrolled to %2").arg(y).arg(value)));
            const QRect cell = grid_->visualRect(at);
            QVERIFY(cell.top() <= y && y <= cell.bottom());
            QCOMPARE(cell.height(), TSortGrid::kRowHeight);
            const int row = model_->GridRow(at);
            QCOMPARE(grid_->CellRect(0, row), QRect(0, cell.top(), grid_->ColWidth(0), cell.height()));
            shown = row;
        }
        QVERIFY(shown <= kRows);
    }
    // At the end of the scroll bar the last row rests on the bottom edge.
    QCOMPARE(grid_->visualRect(Cell(1, kRows)).bottom(), height - 1);
    QVERIFY(!grid_->indexAt(QPoint(5, height)).isValid());
}

void SortGridTest::keysMoveAsInATable() {
    grid_->SetCurrentCell(1, 1);
    QTest::keyClick(grid_.get(), Qt::Key_Up);  // nothing above the first row
    QCOMPARE(grid_->Row(), 1);
    QTest::keyClick(grid_.get(), Qt::Key_Down);
    QTest::keyClick(grid_.get(), Qt::Key_Right);
    QCOMPARE(std::pair(grid_->Col(), grid_->Row()), std::pair(2, 2));
    QTest::keyClick(grid_.get(), Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(std::pair(grid_->Col(), grid_->Row()), std::pair(5, kRows));
    QTest::keyClick(grid_.get(), Qt::Key_Down);  // nothing below the last row
    QCOMPARE(grid_->Row(), kRows);
    QTest::keyClick(grid_.get(), Qt::Key_Home);
    QCOMPARE(std::pair(grid_->Col(), grid_->Row()), std::pair(1, kRows));
    // A page down is as many rows as the view shows whole; a page up goes back.
    grid_->SetCurrentCell(3, 100);
    QTest::keyClick(grid_.get(), Qt::Key_PageDown);
    QCOMPARE(grid_->Row(), 100 + grid_->viewport()->height() / TSortGrid::kRowHeight);
    QTest::keyClick(grid_.get(), Qt::Key_PageUp);
    QCOMPARE(grid_->Row(), 100);
    QTest::keyClick(grid_.get(), Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(std::pair(grid_->Col(), grid_->Row()), std::pair(1, 1));
}

void SortGridTest::currentCellIsScrolledIntoView() {
    const QRect view = grid_->viewport()->rect();
    grid_->SetCurrentCell(2, 900);
    QVERIFY(view.contains(grid_->visualRect(Cell(2, 900))));
    // From below, the cell comes in at the bottom edge; from above, at the top.
    QVERIFY(grid_->visualRect(Cell(2, 900)).bottom() >= view.bottom() - TSortGrid::kRowHeight);
    grid_->SetCurrentCell(2, 40);
    QCOMPARE(grid_->visualRect(Cell(2, 40)).top(), 0);
    grid_->SetCurrentCell(5, kRows);
    QCOMPARE(grid_->visualRect(Cell(5, kRows)).bottom(), view.bottom());
}

void SortGridTest::pressesAndDragsOnTheFixedColumnFindTheirRow() {
    QList<std::pair<int, int>> pressed;
    connect(grid_.get(), &TSortGrid::OnMouseDown,
            [&](Qt::MouseButton, Qt::KeyboardModifiers, int col, int row) {
                pressed.append({col, row});
            });
    grid_->verticalScrollBar()->setValue(50);
    QWidget* fixed = grid_->CellWidget(0, 53);
    QTest::mouseClick(fixed, Qt::LeftButton, {}, grid_->CellRect(0, 53).center());
    QCOMPARE(pressed, (QList<std::pair<int, int>>{{0, 53}}));

    // A row dragged up goes before the row whose middle the pointer passed.
    const QPoint from = grid_->CellRect(0, 56).center();
    const QPoint to = grid_->CellRect(0, 53).center() - QPoint(0, 3);
    QTest::mousePress(fixed, Qt::LeftButton, {}, from);
    for (int y = from.y(); y >= to.y(); y -= 3) {
        QMouseEvent move(QEvent::MouseMove, QPoint(from.x(), y), fixed->mapToGlobal(QPoint(from.x(), y)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(fixed, &move);
    }
    QTest::mouseRelease(fixed, Qt::LeftButton, {}, to);
    QCOMPARE(pressed.size(), 1);  // a drag is no marker press
    QCOMPARE(model_->CellText(1, 53), TextOfRow(56));
    QCOMPARE(model_->CellText(1, 54), TextOfRow(53));
    QCOMPARE(model_->CellText(1, 57), TextOfRow(57));
    QVERIFY(model_->Modified());
}

void SortGridTest::Drag(QWidget* widget, QPoint from, QPoint to) {
    QTest::mousePress(widget, Qt::LeftButton, {}, from);
    const int steps = 10;
    for (int step = 1; step <= steps; ++step) {
        const QPoint at = from + (to - from) * step / steps;
        QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
    }
    QTest::mouseRelease(widget, Qt::LeftButton, {}, to);
}

// A header on its own only shows a dragged section elsewhere. The tick and the save read
// the table by position, so the cells must move, and the headers must show the table's
// order as it now is (no section left visually moved).
void SortGridTest::headerDragsMoveTheTableNotOnlyTheHeaders() {
    for (int col = 1; col <= 5; ++col) grid_->SetColWidth(col, 40 + 10 * col);
    QWidget* captions = grid_->CellWidget(1, 0);
    Drag(captions, grid_->CellRect(1, 0).center(), grid_->CellRect(3, 0).center() + QPoint(10, 0));
    QCOMPARE(model_->CellText(3, 0), QString("Beschreibung"));
    QCOMPARE(model_->CellText(1, 0), QString("Programm"));
    QCOMPARE(model_->CellText(3, 7), TextOfRow(7));
    QCOMPARE(grid_->ColWidth(3), 50);  // the width went along
    QCOMPARE(grid_->ColWidth(1), 60);

    QWidget* markers = grid_->CellWidget(0, 2);
    Drag(markers, grid_->CellRect(0, 2).center(), grid_->CellRect(0, 5).center() + QPoint(0, 4));
    QCOMPARE(model_->CellText(3, 5), TextOfRow(2));
    QCOMPARE(model_->CellText(3, 2), TextOfRow(3));

    for (QHeaderView* header : {grid_->horizontalHeader(), grid_->verticalHeader()})
        for (int visual = 0; visual < header->count(); ++visual)
            QCOMPARE(header->logicalIndex(visual), visual);
    // What is drawn where is what the table holds there.
    QCOMPARE(grid_->indexAt(grid_->CellRect(3, 5).center()), Cell(3, 5));
}

// A shown grid whose fixed column gets another width lays its cells and captions out
// beside it at once, whatever width it had on the way.
void SortGridTest::cellsFollowTheFixedColumnsWidth() {
    for (const int width : {10, 30, 18}) {
        grid_->SetColWidth(0, width);
        QApplication::processEvents();
        QCOMPARE(grid_->ColWidth(0), width);
        const int beside = grid_->verticalHeader()->geometry().right() + 1;
        QCOMPARE(grid_->viewport()->geometry().left(), beside);
        QCOMPARE(grid_->horizontalHeader()->geometry().left(), beside);
    }
}

int SortGridTest::CaptionInk(int col, int skip) const {
    const QRect cell = grid_->CellRect(col, 0);
    const QImage image = grid_->CellWidget(col, 0)
                             ->grab(cell.adjusted(2 + skip, 2, -2, 0))
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ink += qGray(image.pixel(x, y)) < 100;
    return ink;
}

// The arrow of a sorted column stands in front of its caption and moves it right: the
// column makes room for both, so the caption stays whole, also when a later fit would set
// it narrower. A column wide enough already keeps its width, and the column the arrow
// left may be set narrow again.
void SortGridTest::sortArrowWidensItsColumn() {
    const QFontMetrics metrics(grid_->font());
    const auto captionWidth = [&](int col) { return metrics.horizontalAdvance(model_->CellText(col, 0)); };
    for (int col = 1; col <= 5; ++col) grid_->SetColWidth(col, captionWidth(col) + 10);
    const int whole = CaptionInk(2, 0);
    QVERIFY(whole > 0);

    grid_->SortByColumn(2);
    QVERIFY(grid_->SortArrowAt(2));
    const int sorted = captionWidth(2) + TSortGrid::kSortArrowWidth + 10;
    QCOMPARE(grid_->ColWidth(2), sorted);
    QCOMPARE(grid_->horizontalHeader()->sectionSize(1), sorted);
    QCOMPARE(CaptionInk(2, TSortGrid::kSortArrowWidth), whole);
    grid_->SetColWidth(2, captionWidth(2) + 5);
    QCOMPARE(grid_->ColWidth(2), sorted);
    QCOMPARE(grid_->ColWidth(1), captionWidth(1) + 10);  // the others as they were

    grid_->SetColWidth(3, 300);
    grid_->SortByColumn(3);
    QCOMPARE(grid_->ColWidth(3), 300);
    grid_->SetColWidth(2, captionWidth(2) + 5);
    QCOMPARE(grid_->ColWidth(2), captionWidth(2) + 5);
    // The marker column's header shows no arrow and makes no room for one.
    grid_->SortByColumn(0);
    QVERIFY(!grid_->SortArrowAt(3));
    grid_->SetColWidth(3, captionWidth(3) + 10);
    QCOMPARE(grid_->ColWidth(3), captionWidth(3) + 10);
}

QTEST_MAIN(SortGridTest)
#include "SortGridTest.moc"
