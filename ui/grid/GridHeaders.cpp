#include "ui/grid/GridHeaders.h"

#include <QPainter>
#include <QStyleOptionHeader>

#include "ui/grid/SortGrid.h"

TGridHeader::TGridHeader(Qt::Orientation orientation, TSortGrid* grid)
    : QHeaderView(orientation, grid), grid_(grid) {}

QSize TGridHeader::sizeHint() const {
    return orientation() == Qt::Horizontal ? QSize(length(), maximumHeight())
                                           : QSize(maximumWidth(), length());
}

void TGridHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    const TGridModel* model = grid_->GridModel();
    if (!rect.isValid() || !model) return;
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.rect = rect;
    option.section = logicalIndex;
    option.state |= QStyle::State_Raised;
    if (isEnabled()) option.state |= QStyle::State_Enabled;
    style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);
    if (orientation() == Qt::Vertical) {
        PaintMarkerPicture(*painter, rect, logicalIndex);
        return;
    }
    const int col = logicalIndex + model->FixedCols();
    if (grid_->SortArrowAt(col)) {
        // The style's own arrow: up after a descending sort, down after an ascending one.
        QStyleOptionHeader arrow = option;
        arrow.sortIndicator = sortIndicatorOrder() == Qt::AscendingOrder ? QStyleOptionHeader::SortDown
                                                                         : QStyleOptionHeader::SortUp;
        arrow.rect =
            QRect(rect.left() + 2, rect.top() + (rect.height() - 6) / 2, TSortGrid::kSortArrowWidth - 3, 6);
        style()->drawPrimitive(QStyle::PE_IndicatorHeaderArrow, &arrow, painter, this);
    }
    painter->save();
    grid_->PaintCell(*painter, col, 0, rect, true, false);
    painter->restore();
}

// The stock label would place the decoration inside the style's margins, which cut the
// bottom rows off a 16-pixel picture in a 17-pixel row. The marker picture keeps the
// grid's own spot instead: centred on a 16 x 17 box, which in the 18-pixel column puts
// it 1 pixel right of the left edge with its top on the row's top edge. (The divisions
// truncate toward zero, the bottom-up one included.)
void TGridHeader::PaintMarkerPicture(QPainter& painter, const QRect& rect, int logicalIndex) const {
    const QPixmap picture =
        model()->headerData(logicalIndex, Qt::Vertical, Qt::DecorationRole).value<QPixmap>();
    if (picture.isNull()) return;
    const int left = rect.left(), top = rect.top();
    const int right = left + rect.width(), bottom = top + rect.height();
    const int x = left + (right - left - 16) / 2;
    const int y = bottom + (top - bottom - 17) / 2;
    painter.drawPixmap(x, y, picture);
}
