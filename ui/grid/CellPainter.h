#pragma once
// What the grid asks before it draws a cell's content: whether it draws the cell's text
// itself, and when not, the drawing in its place. Each cell begins with the grid's own
// drawing, so a cell drawn otherwise never carries over to the next.

class QPainter;
class QRect;

class TCellPainter {
public:
    // Before each cell is drawn; clearing `defaultDrawing` (true on entry) leaves the
    // cell's content to DrawCell.
    virtual void GetCellFormat(int col, int row, bool& defaultDrawing) = 0;
    // The content of a cell whose default drawing was cleared; the painter's state is
    // put back afterwards.
    virtual void DrawCell(int col, int row, const QRect& rect, QPainter& canvas) = 0;

protected:
    ~TCellPainter() = default;
};
