#include "ui/grid/ColumnWidths.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QString>
#include <algorithm>
#include <cmath>
#include <optional>

#include "ui/grid/GridModel.h"

namespace {

// Texts longer than this are never laid out whole: their bytes that would need it count
// nothing. A cell of megabytes must not cost a layout of megabytes.
constexpr std::size_t kMostBytesMeasuredWhole = 4096;
// Where a byte that needs a layout leaves its mark in a sum: above every sum of advances
// of such a text (4096 bytes of at most 2^21 each), and 4096 marks still fit in 64 bits.
constexpr int kWholeMarkShift = 48;
constexpr std::uint64_t kWholeMark = std::uint64_t{1} << kWholeMarkShift;
constexpr std::uint64_t kAdvanceBits = kWholeMark - 1;

// Moves the item at `from` to `to`, the items between shifting by one; an item is
// `stride` elements from `first` on.
template <typename Iterator>
void Rotate(Iterator first, std::size_t from, std::size_t to, std::size_t stride) {
    const auto at = [&](std::size_t index) { return first + static_cast<std::ptrdiff_t>(index * stride); };
    if (from < to)
        std::rotate(at(from), at(from + 1), at(to + 1));
    else
        std::rotate(at(to), at(from), at(from + 1));
}

// Above every width a column is given.
constexpr int kMaxWidthOfAll = std::numeric_limits<int>::max() / 2;

bool MovesWithin(int from, int to, int count) {
    return from >= 0 && to >= 0 && from < count && to < count && from != to;
}

}  // namespace

void TColumnTextWidths::TColumn::Add(int width) {
    if (width >= static_cast<int>(countByWidth.size()))
        countByWidth.resize(static_cast<std::size_t>(width) + 1, 0);
    ++countByWidth[static_cast<std::size_t>(width)];
    widest = std::max(widest, width);
}

void TColumnTextWidths::TColumn::Remove(int width) {
    --countByWidth[static_cast<std::size_t>(width)];
    // Walks down over widths, never over rows.
    while (widest > 0 && countByWidth[static_cast<std::size_t>(widest)] == 0) --widest;
}

TColumnTextWidths::TColumnTextWidths(const TGridModel& model, int mostColumns)
    : model_(model), mostColumns_(mostColumns) {}

void TColumnTextWidths::SetFont(const QFont& font) {
    font_ = font;
    hasFont_ = true;
    measured_.fill(false);
    advance64_.fill(0);
    shortCost_.fill(kWholeMark);
    Rebuild();
}

bool TColumnTextWidths::MeasureNewBytes(std::string_view bytes) const {
    std::optional<QFontMetricsF> metrics;
    for (const char byteChar : bytes) {
        const auto byte = static_cast<unsigned char>(byteChar);
        if (measured_[byte]) continue;
        measured_[byte] = true;
        if (!metrics) metrics.emplace(font_);
        const QString text = model_.TextOfBytes(std::string_view(&byteChar, 1));
        const char32_t codePoint = text.size() == 1 ? text[0].unicode() : 0;
        // Controls, C1 codes and the soft hyphen are shaped in context, not by their own advance.
        const bool whole = codePoint < 0x20 || (codePoint >= 0x7F && codePoint < 0xA0) || codePoint == 0xAD;
        const double advance =
            std::round(metrics->horizontalAdvance(QChar(static_cast<char16_t>(codePoint))) * 64);
        advance64_[byte] = whole ? 0 : static_cast<std::int64_t>(std::clamp(advance, 0.0, 64.0 * kMaxWidth));
        shortCost_[byte] = static_cast<std::uint64_t>(advance64_[byte]) | (whole ? kWholeMark : 0);
    }
    return metrics.has_value();
}

int TColumnTextWidths::TextWidth(std::string_view bytes) const {
    if (!hasFont_) return 0;
    std::int64_t sum = 0;
    if (bytes.size() <= kMostBytesMeasuredWhole) {
        // Nearly every cell: one table look-up a byte, in two sums that do not wait for
        // each other.
        std::uint64_t even = 0, odd = 0;
        std::size_t i = 0;
        for (; i + 1 < bytes.size(); i += 2) {
            even += shortCost_[static_cast<unsigned char>(bytes[i])];
            odd += shortCost_[static_cast<unsigned char>(bytes[i + 1])];
        }
        if (i < bytes.size()) even += shortCost_[static_cast<unsigned char>(bytes[i])];
        if (((even | odd) >> kWholeMarkShift) != 0) {
            // Once every byte is measured, a mark left means a layout of the whole text.
            if (MeasureNewBytes(bytes)) return TextWidth(bytes);
            return std::min(kMaxWidth, QFontMetrics(font_).horizontalAdvance(model_.TextOfBytes(bytes)));
        }
        sum = static_cast<std::int64_t>((even & kAdvanceBits) + (odd & kAdvanceBits));
    } else {
        // At most 2^21 per byte: no text in memory can make the sum overflow. In a longer
        // text, bytes that need a layout count nothing.
        MeasureNewBytes(bytes);
        for (unsigned char byte : bytes) sum += advance64_[byte];
    }
    return static_cast<int>((std::min(sum, std::int64_t{64} * kMaxWidth) + 32) / 64);
}

int TColumnTextWidths::ColumnTextWidth(int col) const {
    if (col < 0 || col >= static_cast<int>(columns_.size())) return 0;
    return columns_[static_cast<std::size_t>(col)].widest;
}

void TColumnTextWidths::Rebuild() {
    colCount_ = std::min(model_.GridColCount(), mostColumns_);
    const int rows = model_.GridRowCount();
    columns_.assign(static_cast<std::size_t>(colCount_), TColumn{});
    if (!hasFont_) {
        // Every width is 0 until there is a font, and nothing is kept to follow.
        cellWidths_.clear();
        return;
    }
    cellWidths_.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(colCount_), 0);
    MeasureAllRows();
}

void TColumnTextWidths::MeasureAllRows() {
    const int rows = RowCount();
    model_.ReadRows(colCount_, [&](int row, const std::vector<std::string_view>& texts) {
        if (row >= rows) return;
        std::size_t cell = CellIndex(0, row);
        for (int col = 0; col < colCount_; ++col, ++cell) {
            const auto at = static_cast<std::size_t>(col);
            const int width = at < texts.size() ? TextWidth(texts[at]) : 0;
            cellWidths_[cell] = static_cast<TCellWidth>(width);
            columns_[at].Add(width);
        }
    });
}

void TColumnTextWidths::CellChanged(int col, int row) {
    if (col < 0 || col >= colCount_ || row < 0 || row >= RowCount()) return;
    TCellWidth& cell = cellWidths_[CellIndex(col, row)];
    TColumn& column = columns_[static_cast<std::size_t>(col)];
    column.Remove(cell);
    cell = static_cast<TCellWidth>(TextWidth(model_.CellBytes(col, row)));
    column.Add(cell);
}

void TColumnTextWidths::RowMoved(int from, int to) {
    if (!MovesWithin(from, to, RowCount())) return;
    Rotate(cellWidths_.begin(), static_cast<std::size_t>(from), static_cast<std::size_t>(to),
           static_cast<std::size_t>(colCount_));
}

void TColumnTextWidths::ColumnMoved(int from, int to) {
    if (std::max(from, to) >= colCount_) return Rebuild();
    if (!MovesWithin(from, to, colCount_)) return;
    const auto source = static_cast<std::size_t>(from), target = static_cast<std::size_t>(to);
    Rotate(columns_.begin(), source, target, 1);
    for (int row = 0, rows = RowCount(); row < rows; ++row)
        Rotate(cellWidths_.begin() + static_cast<std::ptrdiff_t>(CellIndex(0, row)), source, target, 1);
}

void TColumnTextWidths::RowsReordered(int first, const std::vector<int>& newOrder) {
    if (RowCount() == 0) return;
    const auto stride = static_cast<std::ptrdiff_t>(colCount_);
    std::vector<TCellWidth> moved(newOrder.size() * static_cast<std::size_t>(stride));
    auto out = moved.begin();
    for (int row : newOrder)
        out = std::copy_n(cellWidths_.begin() + static_cast<std::ptrdiff_t>(CellIndex(0, row)), stride, out);
    std::copy(moved.begin(), moved.end(),
              cellWidths_.begin() + static_cast<std::ptrdiff_t>(CellIndex(0, first)));
}

void TColumnTextWidths::RowInserted(int index) {
    if (!hasFont_ || index < 0 || index > RowCount()) return;
    cellWidths_.insert(cellWidths_.begin() + static_cast<std::ptrdiff_t>(CellIndex(0, index)),
                       static_cast<std::size_t>(colCount_), 0);
    for (TColumn& column : columns_) column.Add(0);
}

void TColumnTextWidths::RowDeleted(int index) {
    if (index < 0 || index >= RowCount()) return;
    const auto first = cellWidths_.begin() + static_cast<std::ptrdiff_t>(CellIndex(0, index));
    for (int col = 0; col < colCount_; ++col) columns_[static_cast<std::size_t>(col)].Remove(first[col]);
    cellWidths_.erase(first, first + colCount_);
}

std::vector<int> FitColumnWidthsInto(const std::vector<int>& wanted, const std::vector<int>& least,
                                     int room) {
    const std::size_t count = std::min(wanted.size(), least.size());
    // Every column at most `cap` wide, none below its least.
    const auto widthsAt = [&](int cap) {
        std::vector<int> widths(count);
        for (std::size_t i = 0; i < count; ++i)
            widths[i] = std::max(std::min(least[i], wanted[i]), std::min(wanted[i], cap));
        return widths;
    };
    const auto total = [](const std::vector<int>& widths) {
        std::int64_t sum = 0;
        for (int width : widths) sum += width;
        return sum;
    };
    std::vector<int> widths = widthsAt(kMaxWidthOfAll);
    if (total(widths) <= room || total(widthsAt(0)) > room) return widths;
    // The total grows with the cap: the largest cap that fits, by halving.
    int fits = 0, tooWide = kMaxWidthOfAll;
    while (tooWide - fits > 1) {
        const int cap = fits + (tooWide - fits) / 2;
        (total(widthsAt(cap)) <= room ? fits : tooWide) = cap;
    }
    return widthsAt(fits);
}
