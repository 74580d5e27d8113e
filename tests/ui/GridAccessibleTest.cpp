// What a screen reader is told of the grid: the table and its counts, cells with the
// texts the grid draws (Windows-1252 bytes beyond ASCII included), header cells, the
// markers of the fixed column, hit tests in screen coordinates, the focused and selected
// cells with their notices, and a table whose rows were removed.
#include <QAccessible>
#include <QScrollBar>
#include <QtTest>
#include <memory>
#include <vector>

#include "GridAccessible.h"
#include "ScheduleModel.h"
#include "SortGrid.h"

namespace {

// As many rows as the largest schedules have: nothing may cost per row.
constexpr int kRows = 100000;
// The fixed column is grid column 0 and the captions are grid row 0, so the table interface counts
// from the first data cell: cellAt(r, c) is grid column c + 1, row r + 1.
constexpr int kCols = 6;  // the marker column and five data columns

// Copied out of the event, since the event object belongs to whoever raised it and may be gone
// once the handler returns. The child is the flat index that the table's child() takes, or -1 when
// the notice concerns the table as a whole.
struct TNotice {
    QAccessible::Event type;
    int child;
    bool checkedChanged;
};

// The handler is a plain function without captures, so the log it fills has to be reachable
// without a test object. It outlives each test, which is why init() empties it.
std::vector<TNotice>& Notices() {
    static std::vector<TNotice> notices;
    return notices;
}

// Takes the grid's notices in the place of the platform's bridge.
void RecordNotice(QAccessibleEvent* event) {
    bool checkedChanged = false;
    // Only a StateChanged event is of the class that carries changedStates(), so the type is
    // tested before the cast.
    if (event->type() == QAccessible::StateChanged)
        checkedChanged = static_cast<QAccessibleStateChangeEvent*>(event)->changedStates().checked;
    Notices().push_back({event->type(), event->child(), checkedChanged});
}

// Tells that such a notice came at least once since the log was last cleared; neither its order
// nor its repetition counts.
bool Noticed(QAccessible::Event type, int child) {
    for (const TNotice& notice : Notices())
        if (notice.type == type && notice.child == child) return true;
    return false;
}

}  // namespace

// Each test gets a fresh table, model and grid from init() and questions them only through Qt's
// accessibility interfaces, comparing the answers with the model, the grid's geometry or fixed
// texts. The notice handler is installed once around all the tests.
class GridAccessibleTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void gridIsATableOfItsDataCells();
    void cellsSayWhatTheGridShows();
    void childrenIndexesAndHitTestsAgree();
    void rowHeadersTellAndSwitchTheMarker();
    void focusAndSelectionFollowTheCurrentCell();
    void wholeTableSelectedIsCountedNotListed();
    void removedRowsLeaveNoCellsBehind();

private:
    // Looked up from the widget at every call, so it works only between init() and cleanup(),
    // while grid_ exists. The interface is not the caller's to delete.
    QAccessibleInterface* Table() const { return QAccessible::queryAccessibleInterface(grid_.get()); }
    QAccessibleTableInterface* TableOf() const { return Table()->tableInterface(); }
    TGridAccessible* Grid() const { return dynamic_cast<TGridAccessible*>(Table()); }
    static QPoint Center(const QAccessibleInterface* iface) { return iface->rect().center(); }

    // Each of these three refers to the one before it, so they are built in this order and must be
    // destroyed in the reverse one.
    std::unique_ptr<tarvimo::TScheduleTable> table_;
    std::unique_ptr<TScheduleModel> model_;
    std::unique_ptr<TSortGrid> grid_;
    TGridAccessible::TNoticeHandler previousHandler_ = nullptr;
};

void GridAccessibleTest::initTestCase() {
    previousHandler_ = TGridAccessible::SetNoticeHandler(RecordNotice);
}

void GridAccessibleTest::cleanupTestCase() {
    TGridAccessible::SetNoticeHandler(previousHandler_);
}

void GridAccessibleTest::init() {
    // One row more than kRows, because row 0 holds the captions; the data rows are 1 to kRows.
    table_ = std::make_unique<tarvimo::TScheduleTable>(kCols, kRows + 1);
    table_->WriteCaptions();
    // 0xE4 is a-umlaut and 0x80 the euro sign in Windows-1252.
    table_->SetCell(1, 1, "Gr\xE4tsch \x80");
    table_->SetCell(2, 1, "/usr/bin/true");
    table_->SetCell(1, kRows, "letzte");
    // Rows 2 and 3 get a marker and row 1 keeps none, which gives
    // rowHeadersTellAndSwitchTheMarker() its three cases.
    table_->SetCell(0, 2, tarvimo::kMarkerOff);
    table_->SetCell(0, 3, tarvimo::kMarkerRunning);
    model_ = std::make_unique<TScheduleModel>(*table_);
    grid_ = std::make_unique<TSortGrid>();
    grid_->SetGridModel(model_.get());
    // A window 213 pixels high cannot show 100000 rows, so the last row starts off screen, as
    // cellsSayWhatTheGridShows() expects.
    grid_->resize(400, 17 * 12 + 9);
    grid_->show();
    QVERIFY(QTest::qWaitForWindowExposed(grid_.get()));
    // Showing the grid may raise notices of its own; the tests are to see only those they cause.
    Notices().clear();
}

void GridAccessibleTest::cleanup() {
    // The grid goes first, since it still points to the model, and the model to the table.
    grid_.reset();
    model_.reset();
    table_.reset();
}

void GridAccessibleTest::gridIsATableOfItsDataCells() {
    QAccessibleInterface* table = Table();
    QVERIFY(table);
    QCOMPARE(table->role(), QAccessible::Table);
    QVERIFY(TableOf());
    QCOMPARE(TableOf()->rowCount(), kRows);
    QCOMPARE(TableOf()->columnCount(), kCols - 1);
    // The caption row and the fixed column are children too.
    QCOMPARE(table->childCount(), (kRows + 1) * kCols);
    QVERIFY(table->state().extSelectable);

    // The viewport gives the same table, not Qt's generic one.
    QAccessibleInterface* viewport = QAccessible::queryAccessibleInterface(grid_->viewport());
    QVERIFY(dynamic_cast<TGridAccessible*>(viewport));
    QCOMPARE(viewport->tableInterface()->rowCount(), kRows);
}

void GridAccessibleTest::cellsSayWhatTheGridShows() {
    QAccessibleTableInterface* table = TableOf();
    QAccessibleInterface* cell = table->cellAt(0, 0);
    QVERIFY(cell);
    QCOMPARE(cell->role(), QAccessible::Cell);
    const QString shown = QStringLiteral("Gr\u00e4tsch \u20ac");
    // The model is checked against the literal first, so a failure here points to the decoding of
    // the bytes and one further down to the accessible cell.
    QCOMPARE(model_->CellText(1, 1), shown);
    QCOMPARE(cell->text(QAccessible::Name), shown);
    QCOMPARE(cell->text(QAccessible::Value), shown);
    QCOMPARE(table->cellAt(0, 1)->text(QAccessible::Name), QStringLiteral("/usr/bin/true"));
    QCOMPARE(table->cellAt(kRows - 1, 0)->text(QAccessible::Name), QStringLiteral("letzte"));
    // Asked again, the same interface.
    QCOMPARE(table->cellAt(0, 0), cell);

    QAccessibleTableCellInterface* place = cell->tableCellInterface();
    QVERIFY(place);
    QCOMPARE(place->rowIndex(), 0);
    QCOMPARE(place->columnIndex(), 0);
    QCOMPARE(place->rowExtent(), 1);
    QCOMPARE(place->columnExtent(), 1);
    QCOMPARE(place->table(), Table());
    QVERIFY(cell->state().editable);

    const QList<QAccessibleInterface*> captions = place->columnHeaderCells();
    QCOMPARE(captions.size(), 1);
    QCOMPARE(captions.first()->role(), QAccessible::ColumnHeader);
    QCOMPARE(captions.first()->text(QAccessible::Name), QStringLiteral("Beschreibung"));
    const QList<QAccessibleInterface*> rowHeaders = place->rowHeaderCells();
    QCOMPARE(rowHeaders.size(), 1);
    QCOMPARE(rowHeaders.first()->role(), QAccessible::RowHeader);

    // Every caption, the 0xFC of "Ausfuehrung" included, names its column.
    for (int column = 0; column < kCols - 1; ++column)
        QCOMPARE(table->columnDescription(column), model_->CellText(column + 1, 0));
    // The loop compares two texts that could both be decoded wrongly in the same way; this literal
    // settles what the caption must read.
    QCOMPARE(table->columnDescription(2), QStringLiteral("Ausf\u00fchrung"));

    // On screen where the grid draws it.
    const QRect drawn = grid_->CellRect(1, 1);
    // CellRect() answers in viewport coordinates, while accessible rectangles are in screen
    // coordinates, so the corner is mapped and the size kept.
    QCOMPARE(cell->rect(), QRect(grid_->viewport()->mapToGlobal(drawn.topLeft()), drawn.size()));
    QVERIFY(!cell->state().offscreen);
    QVERIFY(table->cellAt(kRows - 1, 0)->state().offscreen);
}

void GridAccessibleTest::childrenIndexesAndHitTestsAgree() {
    QAccessibleInterface* table = Table();
    struct TPlace {
        int col, row;
        QAccessible::Role role;
    };
    const TPlace places[] = {
        {0, 0, QAccessible::ColumnHeader},  // the corner, over the markers
        {1, 0, QAccessible::ColumnHeader}, {5, 0, QAccessible::ColumnHeader}, {0, 1, QAccessible::RowHeader},
        {0, 3, QAccessible::RowHeader},    {1, 1, QAccessible::Cell},         {4, 7, QAccessible::Cell},
    };
    for (const TPlace& place : places) {
        const QString where = QStringLiteral("col %1 row %2").arg(place.col).arg(place.row);
        // Children are numbered row by row, with captions and markers included: column 4 of row 7
        // is 7 * 6 + 4 = 46.
        const int index = place.row * kCols + place.col;
        QAccessibleInterface* cell = table->child(index);
        QVERIFY2(cell, qPrintable(where));
        QCOMPARE(cell->role(), place.role);
        QCOMPARE(cell->parent(), table);
        QCOMPARE(table->indexOfChild(cell), index);
        QVERIFY2(!cell->rect().isEmpty(), qPrintable(where));
        QVERIFY2(table->childAt(Center(cell).x(), Center(cell).y()) == cell, qPrintable(where));
    }
    QVERIFY(!table->child(-1));
    // Indexes run from 0 to childCount() - 1, so the count itself is already one too far.
    QVERIFY(!table->child(table->childCount()));

    // Far down, after scrolling there, the same agreement; outside the grid nothing.
    grid_->verticalScrollBar()->setValue(grid_->verticalScrollBar()->maximum());
    // The marker column, the first and the last data column of the bottom row, children 600000,
    // 600001 and 600005; the last of these is the highest index there is.
    for (const int col : {0, 1, 5}) {
        QAccessibleInterface* last = table->child(kRows * kCols + col);
        QVERIFY(!last->state().offscreen);
        QCOMPARE(table->childAt(Center(last).x(), Center(last).y()), last);
    }
    const QPoint outside = grid_->mapToGlobal(QPoint(-5, -5));
    QVERIFY(!table->childAt(outside.x(), outside.y()));
}

void GridAccessibleTest::rowHeadersTellAndSwitchTheMarker() {
    QAccessibleTableInterface* table = TableOf();
    // The row is counted as cellAt() counts it, so row 1 here is grid row 2, which init() marked
    // as switched off.
    struct TCase {
        int row;
        bool on;
        QString name;
    };
    const TCase cases[] = {
        {0, true, QStringLiteral("eingeschaltet")},
        {1, false, QStringLiteral("ausgeschaltet")},
        {2, true, QStringLiteral("eingeschaltet, wird gestartet")},
    };
    for (const TCase& row : cases) {
        // cellAt() reaches data cells only, so the marker's header is fetched through a cell of
        // the same row.
        QAccessibleInterface* header =
            table->cellAt(row.row, 0)->tableCellInterface()->rowHeaderCells().first();
        QVERIFY(header->state().checkable);
        QCOMPARE(bool(header->state().checked), row.on);
        QCOMPARE(header->text(QAccessible::Name), row.name);
        QCOMPARE(table->rowDescription(row.row), row.name);
    }
    QCOMPARE(Table()->child(0)->text(QAccessible::Name), QStringLiteral("Zustand"));

    // Pressing the header does what a click on the marker does: the form switches the row.
    std::vector<int> pressedRows;
    // Takes the form's part, since the grid only reports the press. It holds references to locals
    // of this test, so nothing may press the grid after the test returns. A failed QCOMPARE leaves
    // just this handler, not the test.
    grid_->OnMouseDown = [&](Qt::MouseButton button, Qt::KeyboardModifiers, int col, int row) {
        QCOMPARE(button, Qt::LeftButton);
        QCOMPARE(col, 0);
        pressedRows.push_back(row);
        const bool off = table_->GetCell(0, row) == tarvimo::kMarkerOff;
        model_->SetCellText(0, row, off ? QString() : QStringLiteral("#"));
    };
    // Child 12 is column 0 of grid row 2, the row that is switched off; one toggle must therefore
    // switch it on.
    QAccessibleInterface* off = Table()->child(2 * kCols);
    QAccessibleActionInterface* action = off->actionInterface();
    QVERIFY(action);
    QCOMPARE(action->actionNames(), QStringList{QAccessibleActionInterface::toggleAction()});
    action->doAction(QAccessibleActionInterface::toggleAction());
    QCOMPARE(pressedRows, std::vector<int>{2});
    QVERIFY(off->state().checked);
    QCOMPARE(off->text(QAccessible::Name), QStringLiteral("eingeschaltet"));
    // The reader hears the new state of that header.
    bool told = false;
    // Every matching notice overwrites the result, so the last one for this header decides.
    for (const TNotice& notice : Notices())
        if (notice.type == QAccessible::StateChanged && notice.child == 2 * kCols)
            told = notice.checkedChanged;
    QVERIFY(told);
    QVERIFY(Noticed(QAccessible::NameChanged, 2 * kCols));
}

void GridAccessibleTest::focusAndSelectionFollowTheCurrentCell() {
    grid_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(grid_.get()));
    grid_->setFocus();
    QAccessibleTableInterface* table = TableOf();
    // A new grid has its current cell at column 1, row 1, so this cell holds focus and selection
    // before the move.
    QAccessibleInterface* before = table->cellAt(0, 0);
    QVERIFY(before->state().focused);
    QVERIFY(before->state().selected);
    Notices().clear();

    grid_->SetCurrentCell(3, 5);
    // The grid takes column before row and counts the fixed ones, the table takes row before
    // column and does not: grid column 3, row 5 is cellAt(4, 2).
    QAccessibleInterface* now = table->cellAt(4, 2);
    QVERIFY(now->state().focused);
    QVERIFY(now->state().selected);
    QVERIFY(now->tableCellInterface()->isSelected());
    QVERIFY(!before->state().focused);
    QVERIFY(!before->state().selected);
    QCOMPARE(Table()->focusChild(), now);
    QCOMPARE(table->selectedCellCount(), 1);
    QCOMPARE(table->selectedCells(), QList<QAccessibleInterface*>{now});
    // A row counts as selected only when all of its five data cells are, and here it is one.
    QVERIFY(table->selectedRows().isEmpty());

    // The notices name cells by flat index: 5 * 6 + 3 = 33 for the new cell and 1 * 6 + 1 = 7 for
    // the old one.
    const int nowChild = Table()->indexOfChild(now), beforeChild = Table()->indexOfChild(before);
    QVERIFY(Noticed(QAccessible::Focus, nowChild));
    QVERIFY(Noticed(QAccessible::SelectionAdd, nowChild));
    QVERIFY(Noticed(QAccessible::SelectionRemove, beforeChild));

    // A cell's own action makes it current.
    QAccessibleInterface* other = table->cellAt(9, 1);
    other->actionInterface()->doAction(QAccessibleActionInterface::setFocusAction());
    QCOMPARE(grid_->Col(), 2);
    QCOMPARE(grid_->Row(), 10);
    QVERIFY(other->state().focused);
}

void GridAccessibleTest::wholeTableSelectedIsCountedNotListed() {
    QAccessibleTableInterface* table = TableOf();
    Notices().clear();
    grid_->selectAll();
    // All 500000 data cells are counted, but the list stops at its fixed limit, so a reader asking
    // for it does not make an interface for each cell.
    QCOMPARE(table->selectedCellCount(), kRows * (kCols - 1));
    QCOMPARE(table->selectedCells().size(), TGridAccessible::kMostSelectedCellsListed);
    QCOMPARE(table->selectedCells().first(), table->cellAt(0, 0));
    QCOMPARE(table->selectedRowCount(), kRows);
    QCOMPARE(table->selectedColumnCount(), kCols - 1);
    QVERIFY(table->isRowSelected(kRows - 1));
    QVERIFY(table->isColumnSelected(4));
    // Child -1 means the table itself: one notice stands for the whole change.
    QVERIFY(Noticed(QAccessible::SelectionWithin, -1));

    // Selecting one row through the table replaces the grid's one rectangle.
    QVERIFY(table->selectRow(7));
    QCOMPARE(table->selectedRows(), QList<int>{7});
    QCOMPARE(table->selectedCellCount(), kCols - 1);
    QVERIFY(!table->isColumnSelected(0));
    QVERIFY(table->unselectRow(7));
    QCOMPARE(table->selectedCellCount(), 0);
    // The last data row is kRows - 1, so this row and column -1 lie outside the table; both
    // requests are refused with false.
    QVERIFY(!table->selectRow(kRows));
    QVERIFY(!table->selectColumn(-1));
}

void GridAccessibleTest::removedRowsLeaveNoCellsBehind() {
    QAccessibleInterface* table = Table();
    QAccessibleInterface* last = TableOf()->cellAt(kRows - 1, 0);
    QVERIFY(last);
    // Taken while the cell is still there, because after the table drops it only the id can be
    // asked about, not the pointer.
    const QAccessible::Id lastId = QAccessible::uniqueId(last);

    grid_->DeleteRow(kRows);
    QCOMPARE(TableOf()->rowCount(), kRows - 1);
    QCOMPARE(table->childCount(), kRows * kCols);
    QVERIFY(!TableOf()->cellAt(kRows - 1, 0));
    QVERIFY(!TableOf()->cellAt(0, kCols - 1));
    QVERIFY(!TableOf()->cellAt(-1, 0));
    // Index 600000 was the marker of the removed row; with 100000 rows left, captions included,
    // the last child is 599999.
    QVERIFY(!table->child(kRows * kCols));
    // A cell made before is no cell of the table any more, and says so without harm.
    QVERIFY(!last->isValid());
    QVERIFY(last->text(QAccessible::Name).isEmpty());
    QVERIFY(last->rect().isEmpty());
    QCOMPARE(table->indexOfChild(last), -1);

    // Told of the removal as the item view tells it, the table drops what it made.
    QAccessibleTableModelChangeEvent removed(grid_.get(), QAccessibleTableModelChangeEvent::RowsRemoved);
    removed.setFirstRow(kRows - 1);
    removed.setLastRow(kRows - 1);
    TableOf()->modelChange(&removed);
    // From here on `last` points to a deleted interface and must not be used.
    QVERIFY(!QAccessible::accessibleInterface(lastId));
    QCOMPARE(TableOf()->cellAt(0, 0)->text(QAccessible::Name), QStringLiteral("Gr\u00e4tsch \u20ac"));

    // The new row goes in at the top, yet the address that was empty after the removal has a cell
    // again, since cells are found by position.
    grid_->InsertRow(1);
    QCOMPARE(TableOf()->rowCount(), kRows);
    QVERIFY(TableOf()->cellAt(kRows - 1, 0));
}

QTEST_MAIN(GridAccessibleTest)
#include "GridAccessibleTest.moc"
