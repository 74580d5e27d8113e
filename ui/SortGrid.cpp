/*
 * Shows a grid model as data cells in the viewport, with a caption header, a fixed column and a
 * corner around it, and turns mouse and keys into edits, sorts and moves. Typing goes into the
 * model at each keystroke; ValidateCell judges it later against the baseline, the text the cell
 * had when TakeBaseline last ran. Sorting, moving, inserting and deleting therefore keep one
 * order: validate, change the model under restructuring_, take a new baseline. Presses on the
 * fixed parts come through eventFilter before the headers see them. Rows sit at multiples of
 * kRowHeight, shifted by rowOffset_.
 */
#include "SortGrid.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBasicTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>
#include <numeric>

#include "GridAccessible.h"
#include "GridSort.h"

namespace {

// Sets a flag for the lifetime of the guard, restoring the old value after.
class TFlagGuard {
public:
    explicit TFlagGuard(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
    // Putting back the old value instead of false lets guards on one flag nest.
    ~TFlagGuard() { flag_ = old_; }
    TFlagGuard(const TFlagGuard&) = delete;
    TFlagGuard& operator=(const TFlagGuard&) = delete;

private:
    bool& flag_;
    bool old_;
};

// These are the positions a user fills in the grid's own mask notation, before QtInputMask
// translates it.
bool IsMaskPlaceholder(QChar c) { return c == u'0' || c == u'9'; }

}  // namespace

// The in-place editor: remembers its cell and whether the user changed anything.
class TCellEditor final : public QLineEdit {
public:
    TCellEditor(QWidget* parent, int col, int row, const QString& mask) : QLineEdit(parent), col(col), row(row), mask(mask) {}

    // The text handed to the cell: with a mask, unfilled positions as blanks, and a
    // trailing part after the mask's last blank left out when all its positions are
    // unfilled (a date without its time).
    QString HandedText() const {
        // With the mask "00/00/0000 00:00" and only the date typed, the editor shows "24.12.2024
        // __:__". The underscores become blanks, the mask's last blank is at 10, and no digit
        // position after it is filled, so the cell gets "24.12.2024". A single typed hour digit
        // would keep the whole tail. displayText() is used because text() leaves out unfilled
        // positions and would shift the rest.
        if (mask.isEmpty()) return text();
        QString shown = displayText();
        for (QChar& c : shown)
            if (c == u'_') c = u' ';
        // An index into the mask serves for the shown text too: each mask character takes one
        // place on screen, as the backslashes and the ending that QtInputMask adds are not
        // displayed.
        const qsizetype lastBlank = mask.lastIndexOf(u' ');
        if (lastBlank > 0 && lastBlank < shown.size()) {
            bool tailEmpty = true;
            for (qsizetype i = lastBlank + 1; i < mask.size() && i < shown.size(); ++i)
                if (IsMaskPlaceholder(mask[i]) && shown[i] != u' ') tailEmpty = false;
            if (tailEmpty) shown.truncate(lastBlank);
        }
        return shown;
    }

    const int col;
    const int row;
    const QString mask;
    bool loaded = false;
    // Set by a user's keystroke and lowered in closeEditor once the last report is out. Loading
    // the cell's text does not set it.
    bool edited = false;
};

// Leads Qt's editing calls back to the grid, which makes the editor, writes its text and decides
// what Enter does.
class TGridDelegate final : public QStyledItemDelegate {
public:
    explicit TGridDelegate(TSortGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
        return grid_->CreateEditor(parent, index);
    }

    // Loads the cell once: the cell follows the editor keystroke by keystroke, and the
    // view's refresh after each write must not put the caret back.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        auto* cellEditor = static_cast<TCellEditor*>(editor);
        if (cellEditor->loaded) return;
        cellEditor->loaded = true;
        // setText does not emit textEdited, so loading neither writes to the model nor counts as
        // an edit.
        cellEditor->setText(grid_->model_->CellText(grid_->model_->GridCol(index), grid_->model_->GridRow(index)));
    }

    // Nothing is left to commit: EditorTextEdited has already put each keystroke into the model.
    // Qt's default would write the editor's text by a second way, past HandedText.
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}

    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override {
        editor->setGeometry(option.rect);
    }

    // A constant, so that no cell has to be measured. Because of it, fitting a column to its
    // contents gives 64 pixels or the caption's hint, whichever is wider, as long as there are
    // rows.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {64, TSortGrid::kRowHeight};
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Enter is taken before the base class sees it, since its own handling would commit
            // and close the editor without ValidateCell.
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                grid_->EditorEnter(static_cast<TCellEditor*>(object));
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    TSortGrid* grid_;
};

// The caption row: a header that draws its sections as the grid's fixed cells.
class TGridHeader final : public QHeaderView {
public:
    explicit TGridHeader(TSortGrid* grid) : QHeaderView(Qt::Horizontal, grid), grid_(grid) {}

    // The grid fixes the header's height, which is all it asks the hint for. The base
    // class would lay out the captions of up to two hundred sections to find it.
    QSize sizeHint() const override { return {length(), maximumHeight()}; }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        if (!rect.isValid() || !grid_->model_) return;
        QStyleOptionHeader option;
        initStyleOption(&option);
        option.rect = rect;
        option.section = logicalIndex;
        // Header sections count data columns only. With one fixed column, section 2 is grid column
        // 3, and its caption stands in grid row 0.
        grid_->PaintFixedSection(*painter, option, this, logicalIndex + grid_->model_->FixedCols(), 0);
    }

private:
    TSortGrid* grid_;
};

// The fixed column: one header section per data row, placed by arithmetic as the rows
// are. A left press and drag moves a row the way a header moves its sections: the row
// goes where the pointer passed the middle of another row.
class TRowHeader final : public QWidget {
public:
    explicit TRowHeader(TSortGrid* grid) : QWidget(grid), grid_(grid) {
        setFocusPolicy(Qt::NoFocus);
        setBackgroundRole(QPalette::Button);
        setAutoFillBackground(true);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        TGridModel* model = grid_->model_;
        if (!model || grid_->DataRowCount() == 0) return;
        QPainter painter(this);
        const QRect area = event->rect();
        const int last = grid_->DataRowCount() - 1;
        const int first = std::max(0, grid_->RowAt(std::max(0, area.top())));
        // RowAt gives -1 below the last row, so a strip that reaches into the empty part ends at
        // the last row.
        const int upTo = grid_->RowAt(area.bottom()) < 0 ? last : grid_->RowAt(area.bottom());
        // The lower edge of the last row painted; the empty part begins one pixel below it.
        int bottom = -1;
        for (int row = first; row <= upTo; ++row) {
            const QRect rect(0, grid_->RowY(row), width(), TSortGrid::kRowHeight);
            bottom = rect.bottom();
            painter.save();
            QStyleOptionHeader option;
            InitStyleOption(option);
            option.rect = rect;
            option.section = row;
            grid_->PaintFixedSection(painter, option, this, 0, row + model->FixedRows());
            painter.restore();
        }
        // Below the last row, the empty part of a header.
        if (bottom < area.bottom()) {
            QStyleOption option;
            option.initFrom(this);
            option.state &= ~QStyle::State_Horizontal;
            option.rect = QRect(0, bottom + 1, width(), height() - bottom - 1);
            style()->drawControl(QStyle::CE_HeaderEmptyArea, &option, &painter, this);
        }
    }

    void mousePressEvent(QMouseEvent* event) override {
        // A second button pressed during a drag must not replace the row being dragged.
        if (pressed_ >= 0 || event->button() != Qt::LeftButton) return;
        // Below the last row this is -1, which the move and release handlers read as no press. The
        // grid's event filter has seen the press first and lets left presses through to here.
        pressed_ = target_ = grid_->RowAt(event->position().toPoint().y());
        pressY_ = event->position().toPoint().y();
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        if (pressed_ < 0) return;
        lastY_ = event->position().toPoint().y();
        // The distance counts only until the drag begins; after that the row follows the smallest
        // move, also back to where it started.
        if (!Moving() && std::abs(lastY_ - pressY_) < QApplication::startDragDistance()) return;
        if (!Moving()) ShowIndicator();
        // Beyond the top or bottom the rows scroll, a step at a time.
        if (lastY_ < 0 || lastY_ >= height())
            autoScroll_.start(50, this);
        else
            autoScroll_.stop();
        Follow();
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton || pressed_ < 0) return;
        // EndDrag sets both rows to -1, so they are copied first. It runs before the move is
        // reported because OnSectionMoved can call the validation handler, and by then the drag
        // must be over and its picture gone.
        const int from = pressed_, to = target_;
        const bool moving = Moving();
        EndDrag();
        if (moving && from != to) grid_->OnSectionMoved(Qt::Vertical, from, to);
    }

    void timerEvent(QTimerEvent* event) override {
        if (event->timerId() != autoScroll_.timerId()) return QWidget::timerEvent(event);
        QScrollBar* bar = grid_->verticalScrollBar();
        // While the pointer rests outside the widget no move events come, so the timer keeps the
        // rows going. setValue leads to scrollContentsBy, which updates the row offset; Follow
        // then finds the target among the rows now in view and puts the picture back under the
        // pointer.
        bar->setValue(bar->value() + (lastY_ < 0 ? -bar->singleStep() : bar->singleStep()));
        Follow();
    }

private:
    // Whether a pressed row is being dragged (the pointer went further than a click does).
    bool Moving() const { return indicator_ != nullptr; }

    // QHeaderView's own section look: raised, enabled when the header is.
    void InitStyleOption(QStyleOptionHeader& option) const {
        option.initFrom(this);
        option.state = QStyle::State_None | QStyle::State_Raised;
        option.orientation = Qt::Vertical;
        if (isEnabled()) option.state |= QStyle::State_Enabled;
    }

    // The dragged section follows the pointer; the target is the row the pointer passed
    // the middle of, counted from the dragged row (a header's rule).
    void Follow() {
        // A pointer beyond an edge counts as being on the edge row. Below the last row RowAt gives
        // -1 and the earlier target stays.
        const int y = std::clamp(lastY_, 0, std::max(0, height() - 1));
        const int row = grid_->RowAt(y);
        if (row >= 0) {
            // Say row 2 is dragged. Over row 4 the target is 3 in the upper half and 4 from past
            // the middle; over row 0 it is 1 in the lower half and 0 in the upper. A neighbour is
            // thus passed only when the pointer crosses its middle.
            const int middle = grid_->RowY(row) + TSortGrid::kRowHeight / 2;
            if (row < pressed_)
                target_ = y < middle ? row : row + 1;
            else if (row > pressed_)
                target_ = y > middle ? row : row - 1;
            else
                target_ = pressed_;
        }
        // Taking off grabY_ keeps the picture under the pointer at the point where it was gripped,
        // and the clamp keeps it inside the column.
        indicator_->move(0, std::clamp(lastY_ - grabY_, 0, std::max(0, height() - indicator_->height())));
    }

    void ShowIndicator() {
        const QRect section(0, grid_->RowY(pressed_), width(), TSortGrid::kRowHeight);
        grabY_ = pressY_ - section.top();
        // The picture is made in device pixels and told its ratio, so the painter below can go on
        // in logical units: at a ratio of 2, a section of 40 by 20 gets 80 by 40 pixels and stays
        // sharp.
        QPixmap picture(section.size() * devicePixelRatio());
        picture.setDevicePixelRatio(devicePixelRatio());
        picture.fill(Qt::transparent);
        {
            // The inner block ends the painter before the label takes the picture; a pixmap should
            // not be copied while it is being painted on.
            QPainter painter(&picture);
            painter.setOpacity(0.75);
            QStyleOptionHeader option;
            InitStyleOption(option);
            option.rect = QRect(QPoint(0, 0), section.size());
            option.section = pressed_;
            grid_->PaintFixedSection(painter, option, this, 0, pressed_ + grid_->model_->FixedRows());
        }
        indicator_ = new QLabel(this);
        indicator_->setPixmap(picture);
        indicator_->resize(section.size());
        indicator_->move(section.topLeft());
        indicator_->show();
    }

    void EndDrag() {
        autoScroll_.stop();
        // A null indicator is what Moving() takes for "no drag", so deleting the picture and
        // clearing the pointer belong together.
        delete indicator_;
        indicator_ = nullptr;
        pressed_ = target_ = -1;
    }

    TSortGrid* grid_;
    int pressed_ = -1;
    int target_ = -1;
    int pressY_ = 0;
    // May lie outside the widget: a negative value makes the timer scroll up, one past the height
    // down.
    int lastY_ = 0;
    int grabY_ = 0;
    QLabel* indicator_ = nullptr;
    QBasicTimer autoScroll_;
};

// The cell where the caption row meets the fixed column, drawn as a table's corner.
class TCornerButton final : public QAbstractButton {
public:
    explicit TCornerButton(QWidget* parent) : QAbstractButton(parent) { setFocusPolicy(Qt::NoFocus); }

protected:
    void paintEvent(QPaintEvent*) override {
        QStyleOptionHeader option;
        option.initFrom(this);
        option.state = QStyle::State_None;
        if (isEnabled()) option.state |= QStyle::State_Enabled;
        if (isActiveWindow()) option.state |= QStyle::State_Active;
        if (isDown()) option.state |= QStyle::State_Sunken;
        option.rect = rect();
        option.position = QStyleOptionHeader::OnlyOneSection;
        QPainter painter(this);
        style()->drawControl(QStyle::CE_Header, &option, &painter, this);
    }
};

TSortGrid::TSortGrid(QWidget* parent) : QAbstractItemView(parent) {
    TGridAccessible::Install();
    horizontal_ = new TGridHeader(this);
    vertical_ = new TRowHeader(this);
    corner_ = new TCornerButton(this);
    setItemDelegate(new TGridDelegate(this));

    setTabKeyNavigation(false);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // A double click is not among the triggers, because HandleCellPress opens the editor itself
    // when the cell pressed is already the current one.
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed);

    vertical_->setFixedWidth(fixedColWidth_);

    horizontal_->setFirstSectionMovable(true);
    // Qt's own minimum would stop SetColWidth from making a column as narrow as 0.
    horizontal_->setMinimumSectionSize(0);
    horizontal_->setDefaultSectionSize(64);
    horizontal_->setSectionResizeMode(QHeaderView::Interactive);
    horizontal_->setSectionsMovable(true);
    // The header is to take no clicks of its own: sorting is decided in HeaderMouse. Left drags
    // still move and resize sections.
    horizontal_->setSectionsClickable(false);
    horizontal_->setHighlightSections(false);
    horizontal_->setStretchLastSection(false);
    // TGridHeader::sizeHint returns the maximum height, so it needs this fixed value; without one
    // it would report Qt's huge default.
    horizontal_->setFixedHeight(kRowHeight);

    // A QHeaderView gets its mouse events on its viewport, so the filter goes there; the row
    // header and the corner are plain widgets and are watched directly.
    horizontal_->viewport()->installEventFilter(this);
    vertical_->installEventFilter(this);
    corner_->installEventFilter(this);

    // What a table view does when its columns change.
    connect(horizontal_, &QHeaderView::sectionResized, this, [this] {
        updateGeometries();
        viewport()->update();
    });
    connect(horizontal_, &QHeaderView::sectionCountChanged, this, [this] {
        updateGeometries();
        viewport()->update();
    });
    connect(horizontal_, &QHeaderView::sectionHandleDoubleClicked, this, &TSortGrid::ResizeColumnToContents);
    connect(horizontal_, &QHeaderView::geometriesChanged, this, &TSortGrid::updateGeometries);
    connect(horizontal_, &QHeaderView::sectionMoved, this,
            [this](int, int oldVisual, int newVisual) { OnSectionMoved(Qt::Horizontal, oldVisual, newVisual); });
    // Listening to the whole application also shows focus passing between the grid, its editor and
    // its headers, which focus events of the grid alone would not tell apart from leaving it.
    connect(qApp, &QApplication::focusChanged, this, &TSortGrid::OnFocusChanged);
}

// The headers go on sending while the widget below tears down its children; nothing of
// this class may answer them any more.
TSortGrid::~TSortGrid() {
    disconnect(qApp, nullptr, this, nullptr);
    disconnect(horizontal_, nullptr, this, nullptr);
}

QHeaderView* TSortGrid::horizontalHeader() const {
    return horizontal_;
}

// The model must not be null: OnModelReset reads it at once.
void TSortGrid::SetGridModel(TGridModel* model) {
    model_ = model;
    horizontal_->setModel(model);
    setModel(model);
    // Connected after both setModel calls. Qt calls slots in the order of connection, so at a
    // reset the header and the view have taken in the new model before OnModelReset asks for the
    // current cell.
    connect(model, &QAbstractItemModel::modelReset, this, &TSortGrid::OnModelReset);
    for (auto changed : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved,
                         &QAbstractItemModel::columnsInserted, &QAbstractItemModel::columnsRemoved})
        connect(model, changed, this, &TSortGrid::RowsChanged);
    connect(model, &QAbstractItemModel::layoutChanged, this, &TSortGrid::RowsChanged);
    connect(model, &QAbstractItemModel::headerDataChanged, this,
            [this](Qt::Orientation orientation, int first, int last) {
                if (orientation != Qt::Vertical) return;
                vertical_->update();
                TGridAccessible::RowHeadersChanged(this, first, last);
            });
    OnModelReset();
}

void TSortGrid::OnModelReset() {
    UpdateFixedParts();
    RowsChanged();
    // A reset leaves no current cell. The first data cell becomes current, so that keys and Col()
    // and Row() have one to work with; an empty table goes without.
    if (!currentIndex().isValid() && model_->rowCount() > 0 && model_->columnCount() > 0)
        selectionModel()->setCurrentIndex(model_->index(0, 0), QItemSelectionModel::ClearAndSelect);
    // From here on the baseline has to describe the new table, or a text of the old one would make
    // an untouched cell look edited.
    TakeBaseline();
}

void TSortGrid::UpdateFixedParts() {
    horizontal_->setVisible(model_->FixedRows() > 0);
    vertical_->setVisible(model_->FixedCols() > 0);
    updateGeometries();
}

void TSortGrid::RowsChanged() {
    updateGeometries();
    viewport()->update();
    vertical_->update();
}

// Counts data rows only; a grid row number is higher by the model's fixed rows.
int TSortGrid::DataRowCount() const {
    return model_ ? model_->rowCount() : 0;
}

int TSortGrid::RowAt(int y) const {
    const int position = y + rowOffset_;
    // Tested before the division, which rounds towards zero: with rows of 20 pixels, position -5
    // would otherwise give row 0. With an offset of 50, y 15 is position 65 and so row 3.
    if (position < 0) return -1;
    const int row = position / kRowHeight;
    return row < DataRowCount() ? row : -1;
}

int TSortGrid::RowY(int row) const {
    // The reverse of RowAt, for any row, in view or not: with rows of 20 pixels and an offset of
    // 50, row 3 starts at 10 and row 2 at -10.
    return row * kRowHeight - rowOffset_;
}

// As a table view's header places its sections: per item, the scroll bar's value is
// the top row, except at its end, where the last row rests on the bottom edge.
void TSortGrid::UpdateRowOffset() {
    const QScrollBar* bar = verticalScrollBar();
    int offset = bar->value();
    // Take ten rows of 20 pixels in a view 90 high: four fit whole, so the bar ends at 6. Value 5
    // gives offset 100. Value 6 gives 200 - 90 = 110, where 120 would leave ten empty pixels below
    // the last row. The test for a maximum above 0 matters when all rows fit, since the
    // subtraction would then go negative.
    if (verticalScrollMode() == QAbstractItemView::ScrollPerItem)
        offset = bar->maximum() > 0 && bar->value() == bar->maximum()
                     ? DataRowCount() * kRowHeight - viewport()->height()
                     : bar->value() * kRowHeight;
    rowOffset_ = offset;
}

void TSortGrid::updateGeometries() {
    // Setting the margins and the header's geometry below can lead back into this method; the flag
    // ends such a call at once.
    if (layingOut_) return;
    TFlagGuard guard(layingOut_);
    // isHidden() tells whether a part was hidden on purpose. isVisible() would be false for all of
    // them until the window is shown, and the first layout would leave no room for the headers.
    const int left = vertical_->isHidden() ? 0 : fixedColWidth_;
    const int top = horizontal_->isHidden()
                        ? 0
                        : std::clamp(horizontal_->sizeHint().height(), horizontal_->minimumHeight(),
                                     horizontal_->maximumHeight());
    setViewportMargins(left, top, 0, 0);
    // Read after the margins are set, because they move and shrink the viewport; the fixed parts
    // are then placed in the margin around it.
    const QRect area = viewport()->geometry();
    vertical_->setGeometry(area.left() - left, area.top(), left, area.height());
    horizontal_->setGeometry(area.left(), area.top() - top, area.width(), top);
    // A hidden widget is not sent its resize event, so the header's layout is brought up to date
    // by calling its slot by name, which also gets past its being protected.
    if (horizontal_->isHidden()) QMetaObject::invokeMethod(horizontal_, "updateGeometries");
    corner_->setHidden(horizontal_->isHidden() || vertical_->isHidden());
    corner_->setGeometry(area.left() - left, area.top() - top, left, top);

    // The scroll bars as a table view sets them: in whole columns and rows unless the
    // style scrolls by pixels.
    QSize size = viewport()->size();
    const QSize largest = maximumViewportSize();
    const int width = horizontal_->length(), height = DataRowCount() * kRowHeight;
    // When the whole table fits without scroll bars, it is measured against that larger area.
    // Otherwise the room taken by one bar could be the very reason for the other, and both would
    // stay.
    if (largest.width() >= width && largest.height() >= height) size = largest;

    const int columns = horizontal_->count();
    int columnsInView = 0;
    // Counted from the last column backwards, as this gives the furthest position the bar needs.
    // Widths 100, 100, 200 and 150 in a view of 360: 150 and 350 fit, 450 does not, so two columns
    // are in view and the bar runs from 0 to 2.
    for (int used = 0, visual = columns - 1; visual >= 0; --visual) {
        used += horizontal_->sectionSize(horizontal_->logicalIndex(visual));
        if (used > size.width()) break;
        ++columnsInView;
    }
    // A last column wider than the view still counts as one; otherwise the range would run past
    // it.
    columnsInView = std::max(columnsInView, 1);
    QScrollBar* across = horizontalScrollBar();
    if (horizontalScrollMode() == QAbstractItemView::ScrollPerItem) {
        across->setRange(0, columns - columnsInView);
        across->setPageStep(columnsInView);
        if (columnsInView >= columns) horizontal_->setOffset(0);
        across->setSingleStep(1);
    } else {
        across->setPageStep(size.width());
        across->setRange(0, width - size.width());
        across->setSingleStep(std::max(size.width() / (columnsInView + 1), 2));
    }

    const int rows = DataRowCount();
    // At least one, even in a view lower than a row. Without any rows the range would end at -1,
    // which Qt raises to 0.
    const int rowsInView = std::max(1, std::min(rows, size.height() / kRowHeight));
    QScrollBar* down = verticalScrollBar();
    if (verticalScrollMode() == QAbstractItemView::ScrollPerItem) {
        down->setRange(0, rows - rowsInView);
        down->setPageStep(rowsInView);
        down->setSingleStep(1);
    } else {
        down->setPageStep(size.height());
        down->setRange(0, height - size.height());
        down->setSingleStep(std::max(size.height() / (rowsInView + 1), 2));
    }
    // The offset can change though the bar's value does not: at the end of the range it depends on
    // the viewport's height. It is worked out anew here, and the rows are repainted only if they
    // really moved.
    const int oldOffset = rowOffset_;
    UpdateRowOffset();
    if (rowOffset_ != oldOffset) {
        viewport()->update();
        vertical_->update();
    }
    QAbstractItemView::updateGeometries();
}

// Qt passes the distance in scroll bar units, which are columns and rows when scrolling by item.
// Both are replaced by the pixels the offsets really moved: in ten rows of 20 pixels and a view of
// 90, the step from value 5 to 6 moves the offset from 100 to 110, so dy becomes -10.
void TSortGrid::scrollContentsBy(int dx, int dy) {
    if (dx) {
        const int old = horizontal_->offset();
        const QScrollBar* across = horizontalScrollBar();
        if (horizontalScrollMode() == QAbstractItemView::ScrollPerItem) {
            if (across->maximum() > 0 && across->value() == across->maximum())
                horizontal_->setOffsetToLastSection();
            else
                horizontal_->setOffsetToSectionPosition(across->value());
        } else {
            horizontal_->setOffset(across->value());
        }
        dx = old - horizontal_->offset();
    }
    if (dy) {
        const int old = rowOffset_;
        UpdateRowOffset();
        dy = old - rowOffset_;
        vertical_->scroll(0, dy);
    }
    // QWidget::scroll takes child widgets along, so an open editor stays on its cell.
    viewport()->scroll(dx, dy);
}

int TSortGrid::horizontalOffset() const {
    return horizontal_->offset();
}

int TSortGrid::verticalOffset() const {
    return rowOffset_;
}

bool TSortGrid::isIndexHidden(const QModelIndex&) const {
    return false;
}

QRect TSortGrid::visualRect(const QModelIndex& index) const {
    // An index of another model has no place here; the empty rectangle also keeps it out of
    // regions and repaints.
    if (!index.isValid() || index.model() != model_) return {};
    return {horizontal_->sectionViewportPosition(index.column()), RowY(index.row()),
            horizontal_->sectionSize(index.column()), kRowHeight};
}

QModelIndex TSortGrid::indexAt(const QPoint& point) const {
    if (!model_) return {};
    const int row = RowAt(point.y()), column = horizontal_->logicalIndexAt(point.x());
    return row >= 0 && column >= 0 ? model_->index(row, column) : QModelIndex();
}

void TSortGrid::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid() || index.model() != model_) return;
    // Across: the column comes into view, at the left edge when it was left of it.
    const int viewWidth = viewport()->width();
    const int x = horizontal_->sectionPosition(index.column()) - horizontal_->offset();
    const int cellWidth = horizontal_->sectionSize(index.column());
    QScrollBar* across = horizontalScrollBar();
    if (horizontalScrollMode() == QAbstractItemView::ScrollPerItem) {
        const bool leftOfView = x<0, rightOfView = x + cellWidth> viewWidth;
        // The bar counts visual positions. For a column beyond the right edge, the loop walks left
        // while whole columns still fit before it: with columns of 100 in a view of 250, column 4
        // takes 3 along, a third would make 300, so the bar goes to 3 and column 4 is the last one
        // whole in view.
        int visual = horizontal_->visualIndex(index.column());
        if (hint == PositionAtCenter || rightOfView) {
            const int room = hint == PositionAtCenter ? viewWidth / 2 : viewWidth;
            for (int used = cellWidth; visual > 0; --visual) {
                used += horizontal_->sectionSize(horizontal_->logicalIndex(visual - 1));
                if (used > room) break;
            }
        }
        if (rightOfView || hint == PositionAtCenter || leftOfView) across->setValue(visual);
    } else if (x < 0 || cellWidth > viewWidth) {
        // x is measured from the view's edge; adding the offset gives the position in the whole
        // row, which the bar holds when scrolling by pixels.
        across->setValue(x + horizontal_->offset());
    } else if (x + cellWidth > viewWidth) {
        across->setValue(x + horizontal_->offset() - viewWidth + cellWidth);
    }

    // Down: to the top edge from above, to the bottom edge from below.
    const int viewHeight = viewport()->height();
    const int y = RowY(index.row());
    // EnsureVisible turns into a definite edge only for a row that is not wholly in view. For any
    // other row the hint stays as it is, and none of the branches below moves the bar. In a view
    // lower than a row the top edge wins.
    if (y < 0 || kRowHeight > viewHeight) {
        if (hint == EnsureVisible) hint = PositionAtTop;
    } else if (y + kRowHeight > viewHeight) {
        if (hint == EnsureVisible) hint = PositionAtBottom;
    }
    QScrollBar* down = verticalScrollBar();
    if (verticalScrollMode() == QAbstractItemView::ScrollPerItem) {
        // Row 10 at the bottom of a view of 90 with rows of 20: rows 9, 8 and 7 still fit above
        // it, which makes 80, and row 6 would make 100, so 7 becomes the top row.
        int top = index.row();
        if (hint == PositionAtBottom || hint == PositionAtCenter) {
            const int room = hint == PositionAtCenter ? viewHeight / 2 : viewHeight;
            for (int used = kRowHeight; top > 0; --top) {
                used += kRowHeight;
                if (used > room) break;
            }
        }
        if (hint == PositionAtBottom || hint == PositionAtCenter || hint == PositionAtTop)
            down->setValue(top);
    } else {
        const int position = index.row() * kRowHeight;
        if (hint == PositionAtTop)
            down->setValue(position);
        else if (hint == PositionAtBottom)
            down->setValue(position - viewHeight + kRowHeight);
        else if (hint == PositionAtCenter)
            down->setValue(position - (viewHeight - kRowHeight) / 2);
    }
    update(index);
}

// The moves of a table view: arrows by one cell, Home and End to the row's ends (with
// Ctrl to the table's), a page by what the view shows.
QModelIndex TSortGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
    if (!model_) return {};
    const int bottom = model_->rowCount() - 1, right = model_->columnCount() - 1;
    if (bottom < 0 || right < 0) return {};
    const QModelIndex current = currentIndex();
    // Without a current cell, any movement key starts at the first cell.
    if (!current.isValid()) return model_->index(0, horizontal_->logicalIndex(0));
    int row = current.row();
    // Columns are stepped through in the order shown, and turned back into model columns at the
    // end.
    int visual = horizontal_->visualIndex(current.column());
    switch (cursorAction) {
        case MoveUp:
            row = std::max(0, row - 1);
            break;
        case MoveDown:
            row = std::min(bottom, row + 1);
            break;
        case MoveLeft:
            visual = std::max(0, visual - 1);
            break;
        case MoveRight:
            visual = std::min(right, visual + 1);
            break;
        case MovePrevious:
            // Before the first column it goes on at the end of the row above, and from the first
            // row to the last one. MoveNext does the reverse, so the two go round the table.
            if (--visual < 0) visual = right, row = row > 0 ? row - 1 : bottom;
            break;
        case MoveNext:
            if (++visual > right) visual = 0, row = row < bottom ? row + 1 : 0;
            break;
        case MoveHome:
            visual = 0;
            if (modifiers & Qt::ControlModifier) row = 0;
            break;
        case MoveEnd:
            visual = right;
            if (modifiers & Qt::ControlModifier) row = bottom;
            break;
        case MovePageUp: {
            // With rows of 20, a view of 200 and an offset of 200, row 12 ends at y 59; 200 higher
            // is position 59, which is row 2, ten rows up. RowAt's -1 means above the first row
            // here and past the last one in MovePageDown, so one falls back to 0 and the other to
            // the bottom row.
            const int found = RowAt(visualRect(current).bottom() - viewport()->height());
            return model_->index(found < 0 ? 0 : found, current.column());
        }
        case MovePageDown: {
            const int found = RowAt(visualRect(current).top() + viewport()->height());
            return model_->index(found < 0 ? bottom : found, current.column());
        }
    }
    return model_->index(row, horizontal_->logicalIndex(visual));
}

void TSortGrid::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    // A selection can be dragged in any direction, so the corners are sorted first. If either lies
    // outside the cells, the selection stays as it was.
    const QModelIndex topLeft =
        indexAt(QPoint(std::min(rect.left(), rect.right()), std::min(rect.top(), rect.bottom())));
    const QModelIndex bottomRight =
        indexAt(QPoint(std::max(rect.left(), rect.right()), std::max(rect.top(), rect.bottom())));
    if (!selectionModel() || !topLeft.isValid() || !bottomRight.isValid()) return;
    QItemSelection selection;
    const QItemSelectionRange range(topLeft, bottomRight);
    if (!range.isEmpty()) selection.append(range);
    selectionModel()->select(selection, command);
}

QRegion TSortGrid::visualRegionForSelection(const QItemSelection& selection) const {
    QRegion region;
    const QRect view = viewport()->rect();
    for (const QItemSelectionRange& range : selection) {
        if (!range.isValid() || range.model() != model_) continue;
        const QRect rect = visualRect(range.topLeft()).united(visualRect(range.bottomRight()));
        region += rect.intersected(view);
    }
    return region;
}

void TSortGrid::paintEvent(QPaintEvent* event) {
    if (!model_ || DataRowCount() == 0 || model_->columnCount() == 0) return;
    QPainter painter(viewport());
    const QRect area = event->rect();
    const int last = DataRowCount() - 1;
    const int first = std::max(0, RowAt(std::max(0, area.top())));
    const int upTo = RowAt(area.bottom()) < 0 ? last : RowAt(area.bottom());
    const int leftmost = std::max(0, horizontal_->visualIndexAt(area.left()));
    // Right of the last column the header answers -1, which stands for painting up to the last
    // one.
    const int rightmost = horizontal_->visualIndexAt(area.right()) < 0
                              ? horizontal_->count() - 1
                              : horizontal_->visualIndexAt(area.right());
    const QItemSelectionModel* selection = selectionModel();
    for (int row = first; row <= upTo; ++row) {
        for (int visual = leftmost; visual <= rightmost; ++visual) {
            const QModelIndex index = model_->index(row, horizontal_->logicalIndex(visual));
            const QRect rect = visualRect(index);
            if (!rect.intersects(area)) continue;
            PaintCell(painter, model_->GridCol(index), model_->GridRow(index), rect, false,
                      selection && selection->isSelected(index));
        }
    }
}

// As a table view: the widest size hint of the cells shown, which all ask the same.
int TSortGrid::sizeHintForColumn(int column) const {
    if (!model_ || DataRowCount() == 0) return -1;
    const QModelIndex index = model_->index(std::max(0, RowAt(0)), column);
    return itemDelegateForIndex(index)->sizeHint(QStyleOptionViewItem(), index).width();
}

void TSortGrid::ResizeColumnToContents(int column) {
    horizontal_->resizeSection(column,
                               std::max(sizeHintForColumn(column), horizontal_->sectionSizeHint(column)));
}

// The size at which the whole table would show without scrolling, with the room for the headers
// included.
QSize TSortGrid::viewportSizeHint() const {
    return {(vertical_->isHidden() ? 0 : fixedColWidth_) + horizontal_->length(),
            (horizontal_->isHidden() ? 0 : horizontal_->height()) + DataRowCount() * kRowHeight};
}

// Col() and Row() answer in grid coordinates, with the fixed parts counted in, and -1 when no cell
// is current.
int TSortGrid::Col() const {
    const QModelIndex current = currentIndex();
    return current.isValid() && model_ ? model_->GridCol(current) : -1;
}

int TSortGrid::Row() const {
    const QModelIndex current = currentIndex();
    return current.isValid() && model_ ? model_->GridRow(current) : -1;
}

void TSortGrid::SetCurrentCell(int col, int row) {
    const QModelIndex cell = model_->IndexOfCell(col, row);
    if (cell.isValid()) selectionModel()->setCurrentIndex(cell, QItemSelectionModel::ClearAndSelect);
}

int TSortGrid::ColWidth(int col) const {
    if (!model_ || col < 0) return 0;
    if (col < model_->FixedCols()) return vertical_->width();
    return horizontal_->sectionSize(col - model_->FixedCols());
}

void TSortGrid::SetColWidth(int col, int width) {
    if (!model_ || col < 0 || col >= model_->GridColCount()) return;
    width = std::max(0, width);
    // The width is kept in fixedColWidth_ as well, because updateGeometries takes the left margin
    // from there.
    if (col < model_->FixedCols()) {
        fixedColWidth_ = width;
        vertical_->setFixedWidth(width);
        updateGeometries();
    } else {
        horizontal_->resizeSection(col - model_->FixedCols(), width);
    }
}

QWidget* TSortGrid::CellWidget(int col, int row) const {
    if (!model_) return nullptr;
    const bool fixedCol = col < model_->FixedCols(), fixedRow = row < model_->FixedRows();
    if (fixedCol && fixedRow) return corner_;
    if (fixedRow) return horizontal_->viewport();
    if (fixedCol) return vertical_;
    return viewport();
}

// The rectangle is relative to the widget that CellWidget names for the same cell, not to the
// grid, so the two have to be used together.
QRect TSortGrid::CellRect(int col, int row) const {
    if (!model_) return {};
    const int fc = model_->FixedCols(), fr = model_->FixedRows();
    const bool fixedCol = col < fc, fixedRow = row < fr;
    if (fixedCol && fixedRow) return corner_ ? corner_->rect() : QRect();
    if (fixedRow) {
        const int section = col - fc;
        return {horizontal_->sectionViewportPosition(section), 0, horizontal_->sectionSize(section), horizontal_->height()};
    }
    if (fixedCol) {
        const int section = row - fr;
        // RowY would work out a place for rows that do not exist, so the range is checked here.
        if (section < 0 || section >= DataRowCount()) return {};
        return {0, RowY(section), vertical_->width(), kRowHeight};
    }
    return visualRect(model_->IndexOfCell(col, row));
}

bool TSortGrid::EditorMode() const { return !editor_.isNull(); }

QLineEdit* TSortGrid::Editor() const { return editor_.data(); }

void TSortGrid::ShowEditor() {
    if (!EditorMode() && currentIndex().isValid()) edit(currentIndex());
}

QString TSortGrid::QtInputMask(const QString& mask, char dateSeparator, char timeSeparator) {
    // Characters that mean something in a Qt mask get a backslash, so that they show as
    // themselves.
    static const QString special = QStringLiteral("AaNnXx90Dd#HhBb><!\\[]{}");
    QString qt;
    for (QChar c : mask) {
        // The digits trade places because Qt uses 9 for a required digit and 0 for an optional
        // one. With a date separator of '.', "00/00/0000" becomes "99.99.9999;_".
        if (c == u'0')
            qt += u'9';
        else if (c == u'9')
            qt += u'0';
        else if (c == u'/')
            qt += QChar::fromLatin1(dateSeparator);
        else if (c == u':')
            qt += QChar::fromLatin1(timeSeparator);
        else if (special.contains(c))
            qt += QStringLiteral("\\") + c;
        else
            qt += c;
    }
    // Names the underscore as the sign for an unfilled position, which HandedText looks for.
    return qt + QStringLiteral(";_");
}

QWidget* TSortGrid::CreateEditor(QWidget* parent, const QModelIndex& index) {
    const int col = model_->GridCol(index), row = model_->GridRow(index);
    QString mask;
    // The handler fills in the mask for this cell; left empty, the editor takes free text.
    if (OnGetEditMask) OnGetEditMask(col, row, mask);
    auto* editor = new TCellEditor(parent, col, row, mask);
    editor->setFrame(false);
    editor->setFont(font());
    // The mask is in place before setEditorData loads the cell, so the loaded text is laid out in
    // its positions.
    if (!mask.isEmpty()) editor->setInputMask(QtInputMask(mask, DateLocale.dateSeparator, DateLocale.timeSeparator));
    connect(editor, &QLineEdit::textEdited, this, [this, editor] { EditorTextEdited(editor); });
    editor_ = editor;
    return editor;
}

void TSortGrid::EditorTextEdited(TCellEditor* editor) {
    editor->edited = true;
    const QString text = editor->HandedText();
    // A keystroke that leaves the handed text as it was does not mark the table as modified.
    // OnSetEditText is told in either case.
    if (text != model_->CellText(editor->col, editor->row)) {
        model_->SetModified(true);
        model_->SetCellText(editor->col, editor->row, text);
    }
    if (OnSetEditText) OnSetEditText(editor->col, editor->row, text);
}

void TSortGrid::EditorEnter(TCellEditor* editor) {
    // The text is judged while the editor is still open. The handler, and then the change of
    // focus, may each close the editor; hence the guarded pointer and the second look at editor_
    // before it is closed here.
    if (focused_) ValidateCell();
    QPointer<TCellEditor> open(editor);
    setFocus(Qt::OtherFocusReason);
    if (open && editor_ == editor) closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void TSortGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    auto* cellEditor = static_cast<TCellEditor*>(editor);
    // Cleared before the handler is called, so that EditorMode() already says no while it runs.
    if (editor_ == cellEditor) editor_.clear();
    // The cell already holds every change; a changed editor reports its text once more.
    if (cellEditor->edited && OnSetEditText) OnSetEditText(cellEditor->col, cellEditor->row, cellEditor->HandedText());
    // A repeated close of the same editor then reports nothing.
    cellEditor->edited = false;
    QAbstractItemView::closeEditor(editor, hint);
}

void TSortGrid::CloseOpenEditor() {
    if (!editor_) return;
    // The focus goes to the grid first: a hidden editor would hand it to some other
    // widget, and the grid would count as left.
    setFocus(Qt::MouseFocusReason);
    // Taking the focus away can already have closed the editor through the delegate, so it is
    // looked at again.
    if (editor_) closeEditor(editor_, QAbstractItemDelegate::NoHint);
}

bool TSortGrid::OwnsWidget(QWidget* widget) const { return widget && (widget == this || isAncestorOf(widget)); }

bool TSortGrid::HasGridFocus() const { return OwnsWidget(QApplication::focusWidget()); }

void TSortGrid::OnFocusChanged(QWidget* old, QWidget* now) {
    // A window losing or regaining activation is not the grid losing its focus.
    if (!now) return;
    // A press on the headers hands the focus to the grid before the press arrives,
    // which closes the editor: the press must still count as one made while editing.
    if (dynamic_cast<TCellEditor*>(old) && OwnsWidget(old) && QGuiApplication::mouseButtons() != Qt::NoButton) {
        editorLostToPress_ = true;  // until the press itself arrives
    }
    const bool wasIn = OwnsWidget(old), nowIn = OwnsWidget(now);
    if (wasIn && !nowIn) {
        // While a check is running, its handler may open a box that takes the focus; checking_
        // keeps that from starting a second check of the same text.
        if (focused_ && !checking_) ValidateCell();
        focused_ = false;
    } else if (nowIn && !focused_) {
        focused_ = true;
        // Taken on entering the grid, not when the focus passes between its own parts: a baseline
        // taken on the way from the editor to the grid would hide the text just typed.
        TakeBaseline();
    }
}

// Remembers the cell, its text and the table's modified mark, which together are what ValidateCell
// needs to undo a refused entry completely.
void TSortGrid::TakeBaseline() {
    baseCol_ = Col();
    baseRow_ = Row();
    baseText_ = model_ ? model_->CellText(baseCol_, baseRow_) : QString();
    baseModified_ = model_ && model_->Modified();
}

void TSortGrid::ValidateCell() {
    if (checking_ || !model_) return;
    {
        TFlagGuard guard(checking_);
        const int col = baseCol_, row = baseRow_;
        const QString text = model_->CellText(col, row);
        // A cell that still holds its baseline text is not judged, even if it was edited and typed
        // back.
        if (col >= 0 && row >= 0 && text != baseText_) {
            QString value = text;
            bool valid = true;
            if (OnCellValidate) OnCellValidate(col, row, value, valid);
            // The handler may have written to the cell itself, so its text is read again before it
            // is compared with the value handed back.
            const QString now = model_->CellText(col, row);
            // An accepted value can come back tidied, such as "8:00" as "08:00", and is then
            // written to the cell.
            if (valid) {
                if (value != now) model_->SetCellText(col, row, value);
            } else {
                // For a refused entry, a value the handler changed goes into the cell; left alone,
                // the old text returns. If "08:00" was overtyped with "99:99" in an unmodified
                // table, the cell shows "08:00" again and the table counts as unmodified.
                model_->SetCellText(col, row, value != now ? value : baseText_);
                model_->SetModified(baseModified_);
            }
        }
    }
    // What was just judged becomes the new baseline, so the same text is not judged twice.
    TakeBaseline();
}

void TSortGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QAbstractItemView::currentChanged(current, previous);
    TGridAccessible::CurrentCellChanged(this, current);
    // This judges the cell of the baseline, the one being left, not the new current one. While
    // rows or columns are being moved, the baseline's coordinates may already belong to another
    // cell, so those methods validate beforehand and the check is skipped here.
    if (focused_ && !restructuring_) ValidateCell();
}

void TSortGrid::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    QAbstractItemView::selectionChanged(selected, deselected);
    TGridAccessible::SelectionChanged(this, selected, deselected);
}

void TSortGrid::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (focused_) ValidateCell();
        if (!EditorMode()) ShowEditor();
        return;
    }
    // Keys that would insert or delete rows and columns do nothing here.
    QAbstractItemView::keyPressEvent(event);
}

void TSortGrid::FireMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int col, int row) {
    if (OnMouseDown) OnMouseDown(button, shift, col, row);
}

void TSortGrid::HandleCellPress(QMouseEvent* event) {
    editorLostToPress_ = false;
    const QModelIndex cell = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && cell.isValid()) {
        // Asked before the base class moves the current cell: the first press on a cell makes it
        // current, the next one opens its editor.
        const bool wasCurrent = cell == currentIndex();
        QAbstractItemView::mousePressEvent(event);
        setFocus(Qt::MouseFocusReason);
        if (wasCurrent) {
            if (focused_) ValidateCell();
            ShowEditor();
        }
    } else {
        // Another button, or a press beside the cells, ends editing and leaves the current cell
        // where it is. CloseOpenEditor does nothing without an editor, so the focus is set
        // separately.
        CloseOpenEditor();
        setFocus(Qt::MouseFocusReason);
    }
    // The handler is called last, when the current cell, focus and editor are settled. A press
    // beside the cells is reported as -1, -1.
    if (cell.isValid())
        FireMouseDown(event->button(), event->modifiers(), model_->GridCol(cell), model_->GridRow(cell));
    else
        FireMouseDown(event->button(), event->modifiers(), -1, -1);
}

void TSortGrid::mousePressEvent(QMouseEvent* event) { HandleCellPress(event); }

// Each press of a double click acts as a press.
void TSortGrid::mouseDoubleClickEvent(QMouseEvent* event) { HandleCellPress(event); }

bool TSortGrid::SortReleaseAllowed(const QMouseEvent* event) const {
    // The focus is asked for again at release, since the press handler may have moved it
    // elsewhere. A held modifier or a second button still down also calls the sort off.
    return HasGridFocus() && !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) &&
           event->buttons() == Qt::NoButton;
}

bool TSortGrid::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    const bool mouse = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick ||
                       type == QEvent::MouseButtonRelease || type == QEvent::MouseMove;
    if (!mouse || !model_) return QAbstractItemView::eventFilter(watched, event);
    auto* mouseEvent = static_cast<QMouseEvent*>(event);
    if (watched == horizontal_->viewport()) return HeaderMouse(Qt::Horizontal, mouseEvent);
    if (watched == vertical_) return HeaderMouse(Qt::Vertical, mouseEvent);
    if (watched == corner_) return CornerMouse(mouseEvent);
    return QAbstractItemView::eventFilter(watched, event);
}

// Returning true keeps the event from the header; returning false lets the header go on with its
// own dragging and resizing.
bool TSortGrid::HeaderMouse(Qt::Orientation orientation, QMouseEvent* event) {
    const QEvent::Type type = event->type();
    const QPoint pos = event->position().toPoint();
    const bool horizontal = orientation == Qt::Horizontal;
    const int logical = horizontal ? horizontal_->logicalIndexAt(pos.x()) : RowAt(pos.y());
    // A pressed button keeps the mouse with the header, so moves and releases can arrive from
    // outside it; they count as no cell.
    const bool inside = logical >= 0 && (horizontal ? horizontal_->rect() : vertical_->rect()).contains(pos);
    const int col = !inside ? -1 : orientation == Qt::Horizontal ? logical + model_->FixedCols() : 0;
    const int row = !inside ? -1 : orientation == Qt::Horizontal ? 0 : logical + model_->FixedRows();

    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        // Either the editor is still open, or the change of focus before this press has just
        // closed it. SortByColumn needs to know, as it does not reorder rows during editing.
        editingAtPress_ = EditorMode() || editorLostToPress_;
        editorLostToPress_ = false;
        CloseOpenEditor();
        setFocus(Qt::MouseFocusReason);
        if (orientation == Qt::Vertical && event->button() == Qt::LeftButton && inside) {
            // Whether this press toggles or moves the row is known only at release.
            pendingMarker_ = {true, row, event->modifiers(), pos};
            return false;
        }
        // A sort needs press and release of the same button. The left one is left out because the
        // header uses it for moving and resizing columns.
        if (orientation == Qt::Horizontal && event->button() != Qt::LeftButton) sortPressButton_ = event->button();
        FireMouseDown(event->button(), event->modifiers(), col, row);
        return event->button() != Qt::LeftButton;
    }
    if (type == QEvent::MouseMove) {
        // TRowHeader starts a drag by the vertical distance alone, which is at most the length
        // measured here. A press that became a drag has thus already lost its marker, and one
        // gesture cannot both move a row and toggle it.
        if (pendingMarker_.active && (pos - pendingMarker_.pos).manhattanLength() >= QApplication::startDragDistance())
            pendingMarker_.active = false;
        return false;
    }
    // Release.
    if (orientation == Qt::Vertical && event->button() == Qt::LeftButton && pendingMarker_.active) {
        pendingMarker_.active = false;
        // The press is reported now, with the row and the modifier keys it had then. The release
        // still goes on to TRowHeader, which has to end its own press.
        FireMouseDown(Qt::LeftButton, pendingMarker_.shift, 0, pendingMarker_.row);
        return false;
    }
    if (orientation == Qt::Horizontal && event->button() != Qt::LeftButton && event->button() == sortPressButton_) {
        sortPressButton_ = Qt::NoButton;
        if (inside && SortReleaseAllowed(event)) SortByColumn(col);
        // Cleared here as well, because a release that may not sort does not reach SortByColumn.
        editingAtPress_ = false;
        return true;
    }
    return false;
}

bool TSortGrid::CornerMouse(QMouseEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        editingAtPress_ = EditorMode() || editorLostToPress_;
        editorLostToPress_ = false;
        CloseOpenEditor();
        setFocus(Qt::MouseFocusReason);
        cornerPressButton_ = event->button();
        FireMouseDown(event->button(), event->modifiers(), 0, 0);
        // The corner's own button handling gets none of these events. As nothing can be dragged
        // here, the left button sorts too.
        return true;
    }
    if (type == QEvent::MouseButtonRelease && event->button() == cornerPressButton_) {
        cornerPressButton_ = Qt::NoButton;
        const bool sortButton = event->button() == Qt::LeftButton || event->button() == Qt::RightButton ||
                                event->button() == Qt::MiddleButton;
        if (sortButton && corner_->rect().contains(event->position().toPoint()) && SortReleaseAllowed(event))
            SortByColumn(0);
        editingAtPress_ = false;
    }
    return true;
}

void TSortGrid::SortByColumn(int col) {
    // The direction turns at each call, whichever column is meant, and the arrow with it, even
    // when the rows are then left alone because of an open editor or fewer than two data rows.
    sortAscending_ = !sortAscending_;
    sortColumn_ = col;
    horizontal_->viewport()->update();
    const bool editing = editingAtPress_ || EditorMode();
    editingAtPress_ = false;
    if (!model_ || editing || model_->GridRowCount() - model_->FixedRows() < 2) return;

    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A destructor restores the cursor on every way out, an exception included.
    struct TRestoreCursor {
        ~TRestoreCursor() { QApplication::restoreOverrideCursor(); }
    } restoreCursor;

    // A text just typed is judged in its own row, before the rows move.
    if (focused_) ValidateCell();
    const int first = model_->FixedRows(), count = model_->GridRowCount() - first;
    // The views point to text they do not own, so they are read for the order before the model is
    // changed, and not afterwards.
    std::vector<std::string_view> texts;
    texts.reserve(static_cast<std::size_t>(count));
    for (int row = first; row < first + count; ++row) texts.push_back(model_->CellBytes(col, row));
    std::vector<int> order = SortedOrder(texts, !sortAscending_, DecimalSeparator, DateLocale);
    bool changed = false;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i] != static_cast<int>(i)) changed = true;
        // SortedOrder counts from the first data row, the model from the top of the grid: with one
        // fixed row, 2, 0, 1 becomes 3, 1, 2.
        order[i] += first;
    }
    // A column already in order leaves the table unmodified.
    if (changed) {
        TFlagGuard guard(restructuring_);
        model_->ReorderGridRows(first, order);
        model_->SetModified(true);
    }
    TakeBaseline();
}

void TSortGrid::OnSectionMoved(Qt::Orientation orientation, int oldVisual, int newVisual) {
    // Moving the section back emits sectionMoved once more; the flag stops that call here.
    if (revertingMove_ || !model_) return;
    if (orientation == Qt::Horizontal) {
        // The model holds the order; the header goes back to showing it as it is.
        TFlagGuard guard(revertingMove_);
        horizontal_->moveSection(newVisual, oldVisual);
    }
    // The text typed is judged at its old place, while the baseline's coordinates still fit.
    if (focused_) ValidateCell();
    TFlagGuard guard(restructuring_);
    if (orientation == Qt::Vertical) {
        const int fr = model_->FixedRows();
        model_->MoveGridRow(oldVisual + fr, newVisual + fr);
    } else {
        const int fc = model_->FixedCols();
        std::vector<int> widths;
        // Read after the section went back, so the widths stand in the model's column order before
        // the move.
        for (int i = 0; i < horizontal_->count(); ++i) widths.push_back(horizontal_->sectionSize(i));
        model_->MoveGridColumn(oldVisual + fc, newVisual + fc);
        // A column takes its width along.
        const int width = widths[static_cast<std::size_t>(oldVisual)];
        // Moving column 0 to 2 with widths 50, 80 and 120: taking 50 out leaves 80, 120, and
        // putting it in at 2 gives 80, 120, 50. The new position counts after the removal, as the
        // header reports it.
        widths.erase(widths.begin() + oldVisual);
        widths.insert(widths.begin() + newVisual, width);
        for (int i = 0; i < static_cast<int>(widths.size()); ++i) horizontal_->resizeSection(i, widths[static_cast<std::size_t>(i)]);
    }
    model_->SetModified(true);
    TakeBaseline();
}

void TSortGrid::InsertRow(int index) {
    // Judged first, because a row inserted above would shift the cell the baseline names.
    if (focused_) ValidateCell();
    {
        TFlagGuard guard(restructuring_);
        model_->InsertGridRow(index);
    }
    // The number of rows has changed, so the scroll ranges and the visibility of the fixed parts
    // are worked out anew.
    UpdateFixedParts();
    TakeBaseline();
}

void TSortGrid::DeleteRow(int index) {
    if (focused_) ValidateCell();
    {
        TFlagGuard guard(restructuring_);
        model_->DeleteGridRow(index);
    }
    UpdateFixedParts();
    // Deleting can leave no current cell; the first one then takes its place, if there is any.
    if (!currentIndex().isValid() && model_->rowCount() > 0 && model_->columnCount() > 0)
        selectionModel()->setCurrentIndex(model_->index(0, 0), QItemSelectionModel::ClearAndSelect);
    TakeBaseline();
}

void TSortGrid::PaintFixedSection(QPainter& painter, QStyleOptionHeader& option, const QWidget* header,
                                  int col, int row) {
    // The style draws only the section's surface. The text comes from PaintCell, so that the
    // format and draw handlers work for fixed cells as for data cells.
    option.text.clear();
    option.state |= QStyle::State_Raised;
    if (header->isEnabled()) option.state |= QStyle::State_Enabled;
    header->style()->drawControl(QStyle::CE_HeaderSection, &option, &painter, header);
    PaintCell(painter, col, row, option.rect, true, false);
}

void TSortGrid::PaintCell(QPainter& painter, int col, int row, const QRect& rect, bool header, bool selected) {
    // The format handler can lower this flag to keep the default text from being drawn; OnDrawCell
    // then paints the cell. It is raised before each cell, so one cell's choice does not reach the
    // next.
    DefaultDrawing = true;
    if (OnGetCellFormat) OnGetCellFormat(col, row);
    if (!header && selected) painter.fillRect(rect, palette().brush(QPalette::Highlight));
    if (DefaultDrawing) {
        painter.save();
        // Without the clip, a long text would run into the neighbouring cell.
        painter.setClipRect(rect);
        painter.setFont(font());
        painter.setPen(palette().color(header ? QPalette::ButtonText : selected ? QPalette::HighlightedText : QPalette::Text));
        int x = rect.left() + 2;
        // Only a caption in a data column gets the arrow; after a sort by the fixed column none is
        // drawn.
        if (header && row == 0 && col == sortColumn_ && col >= model_->FixedCols()) {
            // The sort arrow in front of the caption: up after a descending sort.
            const int top = rect.top() + (rect.height() - 4) / 2;
            QPolygon arrow;
            if (sortAscending_)
                arrow << QPoint(x, top) << QPoint(x + 6, top) << QPoint(x + 3, top + 3);
            else
                arrow << QPoint(x, top + 3) << QPoint(x + 6, top + 3) << QPoint(x + 3, top);
            painter.setBrush(Qt::black);
            painter.setPen(Qt::black);
            painter.drawPolygon(arrow);
            painter.setPen(palette().color(QPalette::ButtonText));
            // The arrow is 6 pixels wide, and 4 more keep the text off it.
            x += 10;
        }
        // right() is the last pixel inside, hence the + 1: in a cell from 100 to 163 the text
        // starts at 102 and has 62 pixels, or 52 beside the arrow.
        painter.drawText(QRect(x, rect.top() + 2, rect.right() - x + 1, rect.height() - 2),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, model_->CellText(col, row));
        painter.restore();
    } else if (OnDrawCell) {
        painter.save();
        OnDrawCell(col, row, rect, painter);
        painter.restore();
    }
    DefaultDrawing = true;
}
