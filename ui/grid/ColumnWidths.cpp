#include "ColumnWidths.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QString>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>

#include "AdvanceSums.h"
#include "Cp1252.h"
#include "ScheduleTable.h"

namespace {

// A per-cell array this large takes a whole huge-page block even when it needs less:
// one fault in place of a few hundred, which on a machine with slow first touches is
// most of what a start spends on it.
constexpr std::size_t kHugeBlockFrom = std::size_t{64} << 10;
// Rows a thread claims at a time, and the number of cells below which the calling
// thread measures alone, sooner done than other threads could join in.
constexpr int kSliceRows = 1024;
constexpr std::size_t kParallelFrom = 32768;
constexpr int kMaxThreads = 4;
// Cells handed to the advance sums at a time.
constexpr std::size_t kBatch = 256;

QString BytesToQString(std::string_view bytes) {
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (unsigned char byte : bytes) text.append(QChar(static_cast<char16_t>(tarvimo::Cp1252ToCodePoint(byte))));
    return text;
}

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

bool MovesWithin(int from, int to, int count) {
    return from >= 0 && to >= 0 && from < count && to < count && from != to;
}

void Count(std::vector<int>& countByWidth, int width) {
    if (width >= static_cast<int>(countByWidth.size())) countByWidth.resize(static_cast<std::size_t>(width) + 1, 0);
    ++countByWidth[static_cast<std::size_t>(width)];
}

}  // namespace

// What one thread found: its counts per column and width, and the cells it left to be
// measured whole (the font metrics are used on the waiting thread only).
struct TColumnTextWidths::TPart {
    std::vector<std::vector<int>> countByWidth;
    std::vector<std::size_t> wholeCells;
    std::exception_ptr error;
};

// A measuring in progress, shared with the helping threads. A helper that starts late
// finds no rows left and touches nothing else; the waiting thread goes on only when
// every slice taken has been measured.
struct TColumnTextWidths::TMeasuring {
    const TColumnTextWidths* owner = nullptr;
    int first = 0;  // rows first .. rows-1 are measured
    int rows = 0;
    int slices = 0;
    std::atomic<int> nextSlice{0};
    std::atomic<int> doneSlices{0};
    std::vector<TPart> parts;  // the last for the waiting thread
};

void TColumnTextWidths::TColumn::Add(int width) {
    Count(countByWidth, width);
    widest = std::max(widest, width);
}

void TColumnTextWidths::TColumn::Remove(int width) {
    --countByWidth[static_cast<std::size_t>(width)];
    // Walks down over widths, never over rows.
    while (widest > 0 && countByWidth[static_cast<std::size_t>(widest)] == 0) --widest;
}

TColumnTextWidths::TColumnTextWidths(const tarvimo::TScheduleTable& table) : table_(table) {
    Rebuild();
}

TColumnTextWidths::~TColumnTextWidths() {
    try {
        WaitForMeasuring();
    } catch (...) {
        // Only the other threads had to end; their results go with this object.
    }
}

TAdvanceSums TColumnTextWidths::AdvancesOf(const QFont& font) {
    const QFontMetricsF metrics(font);
    std::array<std::uint32_t, 256> advance64{};
    for (int byte = 0; byte < 256; ++byte) {
        const char32_t codePoint = tarvimo::Cp1252ToCodePoint(static_cast<unsigned char>(byte));
        // Controls, C1 codes and the soft hyphen are shaped in context, not by their own advance.
        const bool measureWhole = codePoint < 0x20 || (codePoint >= 0x7F && codePoint < 0xA0) || codePoint == 0xAD;
        const double advance =
            std::round(metrics.horizontalAdvance(QChar(static_cast<char16_t>(codePoint))) * 64);
        // An advance too large for the sums (a font millions of pixels high) leaves its
        // texts to the font metrics as well.
        const bool fits = advance >= 0 && advance < static_cast<double>(TAdvanceSums::kMeasureWhole);
        advance64[static_cast<std::size_t>(byte)] =
            measureWhole || !fits ? TAdvanceSums::kMeasureWhole : static_cast<std::uint32_t>(advance);
    }
    return TAdvanceSums(advance64);
}

void TColumnTextWidths::UseFont(const QFont& font) {
    font_ = font;
    hasFont_ = true;
    sums_ = AdvancesOf(font_);
}

void TColumnTextWidths::SetFont(const QFont& font) {
    WaitForMeasuring();
    UseFont(font);
    StartRebuild();
}

bool TColumnTextWidths::SetFont(const QFont& font, TWidthsReadAhead&& ahead) {
    WaitForMeasuring();
    const bool sameFont = ahead.fontSet_.load(std::memory_order_acquire) && ahead.font_ == font;
    if (sameFont) {
        font_ = font;
        hasFont_ = true;
        sums_ = ahead.sums_;
    } else {
        UseFont(font);
    }
    const int rows = table_.RowCount();
    const int cols = table_.ColCount();
    const bool usable = sameFont && !ahead.givenUp_.load() && ahead.rows_ > 0 && ahead.colCount_ == cols &&
                        ahead.rows_ <= static_cast<std::size_t>(rows) &&
                        ahead.cellWidths_.size() == ahead.rows_ * static_cast<std::size_t>(cols);
    if (!usable) {
        StartRebuild();
        return false;
    }

    colCount_ = cols;
    columns_.assign(static_cast<std::size_t>(colCount_), TColumn{});
    cellWidths_ = std::move(ahead.cellWidths_);
    cellWidths_.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols));
    AddCounts(ahead.countByWidth_);
    MeasureWholeCells(ahead.wholeCells_);
    StartMeasuring(static_cast<int>(ahead.rows_));
    return true;
}

int TColumnTextWidths::WholeTextWidth(std::string_view bytes) const {
    return QFontMetrics(font_).horizontalAdvance(BytesToQString(bytes));
}

int TColumnTextWidths::TextWidth(std::string_view bytes) const {
    if (!hasFont_) return 0;
    const int width = sums_.Width(bytes);
    return width >= 0 ? width : WholeTextWidth(bytes);
}

int TColumnTextWidths::ColumnTextWidth(int col) const {
    WaitForMeasuring();
    if (col < 0 || col >= static_cast<int>(columns_.size())) return 0;
    return columns_[static_cast<std::size_t>(col)].widest;
}

void TColumnTextWidths::MeasureRows(int first, int last, TPart& part) const {
    std::array<std::string_view, kBatch> texts;
    const std::size_t end = CellIndex(0, last);
    int row = first, col = 0;
    for (std::size_t cell = CellIndex(0, first); cell < end;) {
        const std::size_t count = std::min(kBatch, end - cell);
        for (std::size_t i = 0, c = static_cast<std::size_t>(col), r = static_cast<std::size_t>(row);
             i < count; ++i) {
            texts[i] = table_.GetCell(static_cast<int>(c), static_cast<int>(r));
            if (++c == static_cast<std::size_t>(colCount_)) c = 0, ++r;
        }
        std::int32_t* widths = cellWidths_.data() + cell;
        sums_.Widths(texts.data(), count, widths);
        for (std::size_t i = 0; i < count; ++i, ++cell) {
            if (widths[i] < 0)
                part.wholeCells.push_back(cell);
            else
                Count(part.countByWidth[static_cast<std::size_t>(col)], widths[i]);
            if (++col == colCount_) col = 0, ++row;
        }
    }
}

void TColumnTextWidths::Measure(TMeasuring& measuring, TPart& part) {
    for (;;) {
        const int slice = measuring.nextSlice.fetch_add(1, std::memory_order_relaxed);
        if (slice >= measuring.slices) return;
        const int first = measuring.first + slice * kSliceRows;
        try {
            measuring.owner->MeasureRows(first, std::min(measuring.rows, first + kSliceRows), part);
        } catch (...) {
            part.error = std::current_exception();
        }
        if (measuring.doneSlices.fetch_add(1, std::memory_order_release) + 1 == measuring.slices)
            measuring.doneSlices.notify_all();
    }
}

void TColumnTextWidths::StartRebuild() {
    WaitForMeasuring();
    colCount_ = table_.ColCount();
    columns_.assign(static_cast<std::size_t>(colCount_), TColumn{});
    const int rows = hasFont_ ? table_.RowCount() : 0;
    const std::size_t cells = static_cast<std::size_t>(rows) * static_cast<std::size_t>(colCount_);
    if (cells != cellWidths_.size()) {
        TWidths().swap(cellWidths_);  // the old block goes before the new one is taken
        if (cells * sizeof(std::int32_t) >= kHugeBlockFrom)
            cellWidths_.reserve(std::max(cells, tarvimo::kLargeBlockThreshold / sizeof(std::int32_t)));
        cellWidths_.resize(cells);
    }
    StartMeasuring(0);
}

void TColumnTextWidths::StartMeasuring(int first) {
    const int rows = RowCount();
    if (first >= rows) return;
    const std::size_t cells = static_cast<std::size_t>(rows - first) * static_cast<std::size_t>(colCount_);

    auto measuring = std::make_shared<TMeasuring>();
    measuring->owner = this;
    measuring->first = first;
    measuring->rows = rows;
    measuring->slices = (rows - first + kSliceRows - 1) / kSliceRows;
    // The helpers come from the application's thread pool: its threads are started once
    // and stay a while, so a measuring after a read on the pool finds the read's thread,
    // with the cells it just wrote still in its caches. The waiting thread measures as
    // well; a pool that has no thread to spare only leaves it more to do.
    QThreadPool* pool = QThreadPool::globalInstance();
    const int helpers = cells < kParallelFrom ? 0 : std::clamp(pool->maxThreadCount(), 1, kMaxThreads) - 1;
    measuring->parts.resize(static_cast<std::size_t>(helpers) + 1);
    for (TPart& part : measuring->parts) part.countByWidth.resize(static_cast<std::size_t>(colCount_));
    for (int i = 0; i < helpers; ++i) {
        TPart* part = &measuring->parts[static_cast<std::size_t>(i)];
        if (!pool->tryStart([measuring, part] { Measure(*measuring, *part); })) break;
    }
    measuring_ = std::move(measuring);
}

void TColumnTextWidths::WaitForMeasuring() const {
    if (!measuring_) return;
    const std::shared_ptr<TMeasuring> measuring = std::move(measuring_);
    Measure(*measuring, measuring->parts.back());
    for (int done = measuring->doneSlices.load(std::memory_order_acquire); done < measuring->slices;
         done = measuring->doneSlices.load(std::memory_order_acquire))
        measuring->doneSlices.wait(done, std::memory_order_acquire);
    for (const TPart& part : measuring->parts) {
        if (part.error) {
            // Nothing half measured stays behind: no widths, and no changes followed.
            TWidths().swap(cellWidths_);
            std::rethrow_exception(part.error);
        }
    }
    for (const TPart& part : measuring->parts) AddCounts(part.countByWidth);
    for (const TPart& part : measuring->parts) MeasureWholeCells(part.wholeCells);
}

void TColumnTextWidths::AddCounts(const std::vector<std::vector<int>>& countByWidth) const {
    for (std::size_t col = 0; col < columns_.size() && col < countByWidth.size(); ++col) {
        TColumn& column = columns_[col];
        const std::vector<int>& counts = countByWidth[col];
        if (counts.size() > column.countByWidth.size()) column.countByWidth.resize(counts.size(), 0);
        for (std::size_t width = 0; width < counts.size(); ++width) {
            column.countByWidth[width] += counts[width];
            if (counts[width] != 0) column.widest = std::max(column.widest, static_cast<int>(width));
        }
    }
}

void TColumnTextWidths::MeasureWholeCells(const std::vector<std::size_t>& cells) const {
    for (const std::size_t cell : cells) {
        const auto col = cell % static_cast<std::size_t>(colCount_);
        const auto row = cell / static_cast<std::size_t>(colCount_);
        const int width = WholeTextWidth(table_.GetCell(static_cast<int>(col), static_cast<int>(row)));
        cellWidths_[cell] = width;
        columns_[col].Add(width);
    }
}

void TColumnTextWidths::Rebuild() {
    StartRebuild();
    WaitForMeasuring();
}

void TColumnTextWidths::CellChanged(int col, int row) {
    WaitForMeasuring();
    if (col < 0 || col >= colCount_ || row < 0 || row >= RowCount()) return;
    std::int32_t& cell = cellWidths_[CellIndex(col, row)];
    const int width = TextWidth(table_.GetCell(col, row));
    if (width == cell) return;
    TColumn& column = columns_[static_cast<std::size_t>(col)];
    column.Add(width);
    column.Remove(cell);
    cell = width;
}

void TColumnTextWidths::RowMoved(int from, int to) {
    WaitForMeasuring();
    if (!MovesWithin(from, to, RowCount())) return;
    Rotate(cellWidths_.begin(), static_cast<std::size_t>(from), static_cast<std::size_t>(to),
           static_cast<std::size_t>(colCount_));
}

void TColumnTextWidths::ColumnMoved(int from, int to) {
    WaitForMeasuring();
    if (!MovesWithin(from, to, colCount_)) return;
    const auto source = static_cast<std::size_t>(from), target = static_cast<std::size_t>(to);
    Rotate(columns_.begin(), source, target, 1);
    for (int row = 0, rows = RowCount(); row < rows; ++row)
        Rotate(cellWidths_.begin() + static_cast<std::ptrdiff_t>(CellIndex(0, row)), source, target, 1);
}

void TColumnTextWidths::RowsReordered(int first, const std::vector<int>& newOrder) {
    WaitForMeasuring();
    if (RowCount() == 0) return;
    const auto stride = static_cast<std::size_t>(colCount_);
    TWidths moved(newOrder.size() * stride);
    for (std::size_t i = 0; i < newOrder.size(); ++i) {
        const auto from = cellWidths_.begin() + static_cast<std::ptrdiff_t>(CellIndex(0, newOrder[i]));
        std::copy(from, from + static_cast<std::ptrdiff_t>(stride),
                  moved.begin() + static_cast<std::ptrdiff_t>(i * stride));
    }
    std::copy(moved.begin(), moved.end(),
              cellWidths_.begin() + static_cast<std::ptrdiff_t>(CellIndex(0, first)));
}

void TColumnTextWidths::RowInserted(int index) {
    WaitForMeasuring();
    if (RowCount() == 0) return;
    cellWidths_.insert(cellWidths_.begin() + static_cast<std::ptrdiff_t>(CellIndex(0, index)),
                       static_cast<std::size_t>(colCount_), 0);
    for (TColumn& column : columns_) column.Add(0);
}

void TColumnTextWidths::RowDeleted(int index) {
    WaitForMeasuring();
    if (RowCount() == 0) return;
    const auto row = cellWidths_.begin() + static_cast<std::ptrdiff_t>(CellIndex(0, index));
    for (int col = 0; col < colCount_; ++col) columns_[static_cast<std::size_t>(col)].Remove(row[col]);
    cellWidths_.erase(row, row + colCount_);
}

void TWidthsReadAhead::SetFont(const QFont& font) {
    font_ = font;
    sums_ = TColumnTextWidths::AdvancesOf(font_);
    fontSet_.store(true, std::memory_order_release);
}

void TWidthsReadAhead::RowsRead(const tarvimo::TTableRows& rows, std::size_t first, std::size_t count) noexcept {
    if (givenUp_.load(std::memory_order_relaxed)) return;
    if (!rows.Uniform()) {
        // The table pads such rows to the widest, which puts every cell elsewhere.
        givenUp_.store(true, std::memory_order_relaxed);
        return;
    }
    if (!fontSet_.load(std::memory_order_acquire)) return;
    try {
        if (colCount_ == 0) {
            colCount_ = static_cast<int>(rows.RowWidth(0));
            countByWidth_.resize(static_cast<std::size_t>(colCount_));
            // As many widths as the load has room for cells: the block is taken once.
            cellWidths_.reserve(rows.CellCapacity());
        }
        const std::size_t end = first + count;
        const std::string_view* cells = rows.RowCells(rowsRead_);
        const std::size_t cellCount = (end - rowsRead_) * static_cast<std::size_t>(colCount_);
        std::unique_lock lock(mutex_);
        if (!alongside_) {
            lock.unlock();
            Measure(cells, cellCount);
        } else {
            // A copy: the load's array of cells may move as it grows.
            TCellViews batch;
            if (!spare_.empty()) {
                batch = std::move(spare_.back());
                spare_.pop_back();
            }
            lock.unlock();
            // A whole huge-page block: one fault where a fresh small one takes dozens.
            batch.reserve(std::max(cellCount, tarvimo::kLargeBlockThreshold / sizeof(std::string_view)));
            batch.assign(cells, cells + cellCount);
            lock.lock();
            batches_.push_back(std::move(batch));
            lock.unlock();
            handedOver_.notify_one();
        }
        rowsRead_ = end;
    } catch (...) {
        givenUp_.store(true, std::memory_order_relaxed);
    }
}

void TWidthsReadAhead::Measure(const std::string_view* cells, std::size_t count) {
    const auto width = static_cast<std::size_t>(colCount_);
    const std::size_t at = cellWidths_.size();
    cellWidths_.resize(at + count);
    std::int32_t* widths = cellWidths_.data() + at;
    sums_.Widths(cells, count, widths);
    for (std::size_t i = 0, col = 0; i < count; ++i) {
        if (widths[i] < 0)
            wholeCells_.push_back(at + i);
        else
            Count(countByWidth_[col], widths[i]);
        if (++col == width) col = 0;
    }
    rows_ += count / width;
}

void TWidthsReadAhead::ReadEnded() noexcept {
    {
        const std::lock_guard lock(mutex_);
        ended_ = true;
    }
    handedOver_.notify_all();
}

void TWidthsReadAhead::BeginAlongside() {
    const std::lock_guard lock(mutex_);
    alongside_ = true;
}

void TWidthsReadAhead::MeasureAlongside() noexcept {
    std::unique_lock lock(mutex_);
    alongside_ = true;
    for (;;) {
        handedOver_.wait(lock, [this] { return ended_ || !batches_.empty(); });
        if (batches_.empty()) return;
        TCellViews batch = std::move(batches_.front());
        batches_.pop_front();
        lock.unlock();
        if (!givenUp_.load(std::memory_order_relaxed)) {
            try {
                Measure(batch.data(), batch.size());
            } catch (...) {
                givenUp_.store(true, std::memory_order_relaxed);
            }
        }
        batch.clear();
        lock.lock();
        try {
            spare_.push_back(std::move(batch));
        } catch (...) {
            // The reading thread makes a new one.
        }
    }
}
