#pragma once
// The width of the widest text of every column, kept up to date cell by cell, so that
// an edit costs the same at ten rows and at a hundred thousand.
//
// Every cell's width is remembered, and every column keeps a count of its cells per
// width: a changed cell moves one count, and the widest width is the highest non-zero
// count. Widths are the sum of per-character advances in the grid's font with kerning
// off, which is exactly what the font metrics give for such a font; texts with control
// or invisible characters are measured whole.

#include <QFont>

#include <array>
#include <string_view>
#include <vector>

namespace tarvimo {
class TScheduleTable;
}

class TColumnTextWidths {
public:
    explicit TColumnTextWidths(const tarvimo::TScheduleTable& table);

    // The font the grid draws its cells in; measures everything again.
    void SetFont(const QFont& font);
    const QFont& Font() const { return font_; }

    // Pixel width of a Windows-1252 text in the font.
    int TextWidth(std::string_view bytes) const;

    // Largest width among all cells of the column, caption included; 0 when all are empty
    // or the column does not exist.
    int ColumnTextWidth(int col) const;

    // Measures every cell again (after a load or any change of the table's shape).
    void Rebuild();
    // One cell has new text.
    void CellChanged(int col, int row);
    // The table's rows or columns were rearranged, inserted or removed in this way.
    void RowMoved(int from, int to);
    void ColumnMoved(int from, int to);
    void RowsReordered(int first, const std::vector<int>& newOrder);
    void RowInserted(int index);
    void RowDeleted(int index);

private:
    struct TColumn {
        std::vector<int> cellWidths;  // per row
        std::vector<int> countByWidth;
        int widest = 0;
        void Add(int width);
        void Remove(int width);
    };

    const tarvimo::TScheduleTable& table_;
    QFont font_;
    // Advance of each byte in 1/64 pixel (the font engine's exact unit); -1 for bytes
    // whose text is measured whole.
    std::array<int, 256> advance64_{};
    std::vector<TColumn> columns_;
};
