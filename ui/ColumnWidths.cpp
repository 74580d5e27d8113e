/*
 * Keeps, for every column of a table, the width of each cell and a count of cells per width, so
 * the widest text is known without scanning rows. SetFont works out the advance of each byte value
 * and measures everything through Rebuild. After that, each change is reported by the matching
 * method once the table itself has changed, since CellChanged reads the new text from it. Moves
 * and reorderings shift remembered widths and measure nothing.
 */
#include "ColumnWidths.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QString>

#include <algorithm>
#include <cmath>

#include "Cp1252.h"
#include "ScheduleTable.h"

namespace {

QString BytesToQString(std::string_view bytes) {
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (unsigned char byte : bytes) text.append(QChar(static_cast<char16_t>(tarvimo::Cp1252ToCodePoint(byte))));
    return text;
}

// Moves one item and shifts those between by one place: {a, b, c, d} from 0 to 2 becomes {b, c, a,
// d}. Positions out of range change nothing.
template <typename T>
void Rotate(std::vector<T>& items, int from, int to) {
    const int n = static_cast<int>(items.size());
    if (from < 0 || to < 0 || from >= n || to >= n || from == to) return;
    auto first = items.begin();
    if (from < to)
        std::rotate(first + from, first + from + 1, first + to + 1);
    else
        std::rotate(first + to, first + from, first + from + 1);
}

}  // namespace

// The width must not be negative, as it is the index of its count.
void TColumnTextWidths::TColumn::Add(int width) {
    if (width >= static_cast<int>(countByWidth.size())) countByWidth.resize(static_cast<std::size_t>(width) + 1, 0);
    ++countByWidth[static_cast<std::size_t>(width)];
    widest = std::max(widest, width);
}

// The width must have been added before. If other cells share the widest width, the loop ends at
// once; in a column left without cells it stops at 0.
void TColumnTextWidths::TColumn::Remove(int width) {
    --countByWidth[static_cast<std::size_t>(width)];
    // Walks down over widths, never over rows.
    while (widest > 0 && countByWidth[static_cast<std::size_t>(widest)] == 0) --widest;
}

// The table is held by reference and has to outlive this object.
TColumnTextWidths::TColumnTextWidths(const tarvimo::TScheduleTable& table) : table_(table) {}

void TColumnTextWidths::SetFont(const QFont& font) {
    font_ = font;
    const QFontMetricsF metrics(font_);
    for (int byte = 0; byte < 256; ++byte) {
        const char32_t codePoint = tarvimo::Cp1252ToCodePoint(static_cast<unsigned char>(byte));
        // Controls, C1 codes and the soft hyphen are shaped in context, not by their own advance.
        const bool measureWhole = codePoint < 0x20 || (codePoint >= 0x7F && codePoint < 0xA0) || codePoint == 0xAD;
        // An advance of 7.25 pixels is kept as 464.
        advance64_[static_cast<std::size_t>(byte)] =
            measureWhole ? -1
                         : static_cast<int>(std::lround(metrics.horizontalAdvance(QChar(static_cast<char16_t>(codePoint))) * 64));
    }
    // The remembered widths belong to the previous font.
    Rebuild();
}

// Rounds once, after adding: three characters of 464 make 1392, or 21.75 pixels, and give 22,
// where rounding each would give 21. A byte marked -1 discards the sum and has the font metrics
// measure the whole text.
int TColumnTextWidths::TextWidth(std::string_view bytes) const {
    int sum = 0;
    for (unsigned char byte : bytes) {
        const int advance = advance64_[byte];
        if (advance < 0) return QFontMetrics(font_).horizontalAdvance(BytesToQString(bytes));
        sum += advance;
    }
    return (sum + 32) >> 6;
}

int TColumnTextWidths::ColumnTextWidth(int col) const {
    if (col < 0 || col >= static_cast<int>(columns_.size())) return 0;
    return columns_[static_cast<std::size_t>(col)].widest;
}

void TColumnTextWidths::Rebuild() {
    // Fresh columns also drop the old counts, which Add would otherwise build on.
    columns_.assign(static_cast<std::size_t>(table_.ColCount()), TColumn{});
    const int rows = table_.RowCount();
    for (TColumn& column : columns_) column.cellWidths.resize(static_cast<std::size_t>(rows));
    // Row by row: the cells of a row lie together in memory.
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < table_.ColCount(); ++col) {
            TColumn& column = columns_[static_cast<std::size_t>(col)];
            const int width = TextWidth(table_.GetCell(col, row));
            column.cellWidths[static_cast<std::size_t>(row)] = width;
            column.Add(width);
        }
    }
}

void TColumnTextWidths::CellChanged(int col, int row) {
    if (col < 0 || col >= static_cast<int>(columns_.size())) return;
    TColumn& column = columns_[static_cast<std::size_t>(col)];
    if (row < 0 || row >= static_cast<int>(column.cellWidths.size())) return;
    int& cell = column.cellWidths[static_cast<std::size_t>(row)];
    const int width = TextWidth(table_.GetCell(col, row));
    if (width == cell) return;
    // Added before the old width is removed, so the walk down in Remove stops at the new width at
    // the latest.
    column.Add(width);
    column.Remove(cell);
    cell = width;
}

// The counts stay as they are, because each column still holds the same cells.
void TColumnTextWidths::RowMoved(int from, int to) {
    for (TColumn& column : columns_) Rotate(column.cellWidths, from, to);
}

// A column moves as a whole, with its widths, counts and widest value.
void TColumnTextWidths::ColumnMoved(int from, int to) { Rotate(columns_, from, to); }

// Row first + i takes the width of old row newOrder[i], counted from the top of the table: with
// first 1 and order {3, 1, 2}, widths {5, 10, 20, 30} become {5, 30, 10, 20}. The order must be a
// permutation of the rows it covers, or the counts no longer match. The buffer keeps old widths
// from being overwritten before they are read.
void TColumnTextWidths::RowsReordered(int first, const std::vector<int>& newOrder) {
    std::vector<int> moved(newOrder.size());
    for (TColumn& column : columns_) {
        for (std::size_t i = 0; i < newOrder.size(); ++i)
            moved[i] = column.cellWidths[static_cast<std::size_t>(newOrder[i])];
        std::copy(moved.begin(), moved.end(), column.cellWidths.begin() + first);
    }
}

// The new row counts as width 0 in every column; a cell with text needs CellChanged afterwards.
// The index may equal the row count, which appends.
void TColumnTextWidths::RowInserted(int index) {
    for (TColumn& column : columns_) {
        column.cellWidths.insert(column.cellWidths.begin() + index, 0);
        column.Add(0);
    }
}

void TColumnTextWidths::RowDeleted(int index) {
    for (TColumn& column : columns_) {
        // The count goes first, while the row's width can still be read. The index must be an
        // existing row.
        column.Remove(column.cellWidths[static_cast<std::size_t>(index)]);
        column.cellWidths.erase(column.cellWidths.begin() + index);
    }
}
