#pragma once
// The grid's two headers. Both show the table's fixed cells as the grid draws them: the
// captions (with the sort arrow) across the top, and down the side each row's marker
// picture (the model's decoration of the row header, drawn by the cell painter where the
// grid would draw the marker's text). The row header's text, which it does not
// draw, is what a screen reader reads for the row.

#include <QHeaderView>

class TGridModel;

// What a header asks of its grid.
class THeaderHost {
public:
    virtual TGridModel* GridModel() const = 0;
    virtual bool SortArrowAt(int col) const = 0;
    virtual void PaintCell(QPainter& painter, int col, int row, const QRect& rect, bool header,
                           bool selected) = 0;

protected:
    ~THeaderHost() = default;
};

class TGridHeader final : public QHeaderView {
public:
    // Room the sort arrow takes in front of a caption.
    static constexpr int kSortArrowWidth = 10;

    TGridHeader(Qt::Orientation orientation, THeaderHost& host, QWidget* parent);

    // The grid fixes the headers' breadth; the base class would measure the texts of up
    // to two hundred sections to find it.
    QSize sizeHint() const override;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    THeaderHost& host_;
};
