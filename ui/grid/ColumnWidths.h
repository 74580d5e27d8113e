#pragma once
// The width of the widest text of every column, kept up to date cell by cell, so that
// an edit costs the same at ten rows and at a hundred thousand.
//
// Every cell's width is remembered, and every column keeps a count of its cells per
// width: a changed cell moves one count, and the widest width is the highest non-zero
// count. Widths are the sum of per-byte advances in the grid's font with kerning off,
// which is exactly what the font metrics give for such a font; short texts with control
// or invisible characters are measured whole.

#include <QFont>
#include <array>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

class TGridModel;

class TColumnTextWidths {
public:
    // No column is wider than this: a text longer than any screen shows nothing more in
    // a wider column, and the counts per width stay small.
    static constexpr int kMaxWidth = 32767;

    // Measures the first `mostColumns` columns of the model's cells; the others count 0.
    // Nothing is measured before the first Rebuild or SetFont, so a model may hold its
    // widths and hand itself over while it is being built.
    TColumnTextWidths(const TGridModel& model, int mostColumns);

    // The font the grid draws its cells in; measures everything again. Until a font is
    // set nothing is measured and every width is 0.
    void SetFont(const QFont& font);

    // Pixel width of cell bytes in the font, at most kMaxWidth.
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
        std::vector<int> countByWidth;
        int widest = 0;
        void Add(int width);
        void Remove(int width);
    };

    // Fills cellWidths_ (sized already) and columns_ (emptied) from the model.
    void MeasureAllRows();

    std::size_t CellIndex(int col, int row) const {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(colCount_) +
               static_cast<std::size_t>(col);
    }
    int RowCount() const { return colCount_ == 0 ? 0 : static_cast<int>(cellWidths_.size() / colCount_); }

    const TGridModel& model_;
    const int mostColumns_;
    QFont font_;
    bool hasFont_ = false;
    // Measures the bytes of `bytes` not measured since the font was set; true when there
    // were any.
    bool MeasureNewBytes(std::string_view bytes) const;

    // A byte is measured the first time a text holds it: a schedule uses a few dozen of
    // the 256, and asking the font for each glyph costs the start more than its table.
    mutable std::array<bool, 256> measured_{};
    // The advance of each byte in 1/64 pixel, the font engine's exact unit.
    mutable std::array<std::int64_t, 256> advance64_{};
    // For texts short enough to be measured whole: a byte's advance, plus a mark above
    // every sum of advances when the font metrics must measure its text whole (its
    // advance above counts 0) or the byte is not measured yet, so that one sum tells both.
    mutable std::array<std::uint64_t, 256> shortCost_{};
    int colCount_ = 0;
    // Row by row, colCount_ a row. Two bytes hold any width up to kMaxWidth: half the
    // memory to fill at a large start.
    using TCellWidth = std::int16_t;
    static_assert(kMaxWidth <= std::numeric_limits<TCellWidth>::max());
    std::vector<TCellWidth> cellWidths_;
    std::vector<TColumn> columns_;
};

// The widths of columns that should share `room` pixels: each its `wanted` width when they
// all fit; otherwise the widest are cut back to one common width, the largest that lets
// every column into the room, but none below its `least` (its caption). When even the
// least widths do not fit, nothing is gained by cutting, and the wanted widths stay.
// `least` holds one width per wanted one.
std::vector<int> FitColumnWidthsInto(const std::vector<int>& wanted, const std::vector<int>& least, int room);
