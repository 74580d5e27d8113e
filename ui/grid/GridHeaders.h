#pragma once
// The grid's two headers. Both show the table's fixed cells as the grid draws them: the
// captions (with the sort arrow) across the top, the form's marker images down the side.
// The row header's own text, which it does not draw, is what a screen reader reads for
// the row.

#include <QHeaderView>

class TSortGrid;

class TGridHeader final : public QHeaderView {
public:
    TGridHeader(Qt::Orientation orientation, TSortGrid* grid);

    // The grid fixes the headers' breadth; the base class would measure the texts of up
    // to two hundred sections to find it.
    QSize sizeHint() const override;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    TSortGrid* grid_;
};
