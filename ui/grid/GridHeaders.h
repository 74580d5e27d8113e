#pragma once
// The grid's two headers. Both show the table's fixed cells as the grid draws them: the
// captions (with the sort arrow) across the top, and down the side each row's marker
// picture (the model's decoration of the row header, drawn by the form's handler where
// the grid would draw the marker's text). The row header's text, which it does not
// draw, is what a screen reader reads for the row.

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
