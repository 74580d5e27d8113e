/*
 * Draws the table's fixed row and column as header sections: the style paints the section and any
 * sort arrow, then the host draws the cell's content on top.
 */
#include "ui/grid/GridHeaders.h"

#include <QPainter>
#include <QStyleOptionHeader>

#include "ui/grid/GridModel.h"

TGridHeader::TGridHeader(Qt::Orientation orientation, THeaderHost& host, QWidget* parent)
    : QHeaderView(orientation, parent), host_(host) {}

QSize TGridHeader::sizeHint() const {
    // The breadth is the maximum size, which is meaningful only because the grid gives each header
    // a fixed height or width.
    return orientation() == Qt::Horizontal ? QSize(length(), maximumHeight())
                                           : QSize(maximumWidth(), length());
}

void TGridHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    const TGridModel* model = host_.GridModel();
    if (!rect.isValid() || !model) return;
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.rect = rect;
    option.section = logicalIndex;
    option.state |= QStyle::State_Raised;
    if (isEnabled()) option.state |= QStyle::State_Enabled;
    style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);
    const bool across = orientation() == Qt::Horizontal;
    // Sections count from the first unfixed cell: with one fixed column, section 2 across the top
    // is grid column 3, row 0.
    const int col = across ? logicalIndex + model->FixedCols() : 0;
    const int row = across ? 0 : logicalIndex + model->FixedRows();
    if (across && host_.SortArrowAt(col)) {
        // The style's own arrow: up after a descending sort, down after an ascending one.
        QStyleOptionHeader arrow = option;
        arrow.sortIndicator = sortIndicatorOrder() == Qt::AscendingOrder ? QStyleOptionHeader::SortDown
                                                                         : QStyleOptionHeader::SortUp;
        // The arrow is 7 pixels wide, leaving 3 of its reserved 10 as a gap, and 6 high, centred
        // in the section.
        arrow.rect = QRect(rect.left() + 2, rect.top() + (rect.height() - 6) / 2, kSortArrowWidth - 3, 6);
        style()->drawPrimitive(QStyle::PE_IndicatorHeaderArrow, &arrow, painter, this);
    }
    painter->save();
    host_.PaintCell(*painter, col, row, rect, true, false);
    painter->restore();
}
