#pragma once
// The width of the widest text of every column, kept up to date cell by cell, so that
// an edit costs the same at ten rows and at a hundred thousand.
//
// Every cell's width is remembered, and every column keeps a count of its cells per
// width: a changed cell moves one count, and the widest width is the highest non-zero
// count. Widths are the sum of per-character advances in the grid's font with kerning
// off, which is exactly what the font metrics give for such a font; texts with control
// or invisible characters are measured whole.
//
// Measuring every cell of a large table runs on other threads. StartRebuild (and
// SetFont) returns while they work; every other call that reads or changes the widths
// first waits for them, measuring along. Until then the table may be read but must not
// change: the other threads read it.

#include <QFont>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "AdvanceSums.h"
#include "LargeBlocks.h"

namespace tarvimo {
class TScheduleTable;
class TTableRows;
}  // namespace tarvimo

class TWidthsReadAhead;

class TColumnTextWidths {
public:
    explicit TColumnTextWidths(const tarvimo::TScheduleTable& table);
    ~TColumnTextWidths();
    TColumnTextWidths(const TColumnTextWidths&) = delete;
    TColumnTextWidths& operator=(const TColumnTextWidths&) = delete;

    // The font the grid draws its cells in; starts measuring everything again. Until a
    // font is set nothing is measured and every width is 0.
    void SetFont(const QFont& font);
    // The same, taking over what was measured while the table's rows were read. Only
    // rows the table still holds as they were read may have been measured: a load, and
    // no change after it. Whatever was not measured ahead (or not in this font) is
    // measured here as SetFont measures. Returns whether anything was taken over.
    bool SetFont(const QFont& font, TWidthsReadAhead&& ahead);
    const QFont& Font() const { return font_; }

    // Pixel width of a Windows-1252 text in the font.
    int TextWidth(std::string_view bytes) const;

    // Largest width among all cells of the column, caption included; 0 when all are empty
    // or the column does not exist.
    int ColumnTextWidth(int col) const;

    // Each byte's advance in the font, in 1/64 pixel (kMeasureWhole for bytes whose texts
    // the font metrics measure whole).
    static TAdvanceSums AdvancesOf(const QFont& font);

    // Measures every cell again (after a load or any change of the table's shape).
    void Rebuild();
    // The same, returning before the measuring is done (see above).
    void StartRebuild();
    // Waits for a measuring started before; at once when there is none.
    void WaitForMeasuring() const;

    // One cell has new text.
    void CellChanged(int col, int row);
    // The table's rows or columns were rearranged, inserted or removed in this way.
    void RowMoved(int from, int to);
    void ColumnMoved(int from, int to);
    void RowsReordered(int first, const std::vector<int>& newOrder);
    void RowInserted(int index);
    void RowDeleted(int index);

private:
    friend class TWidthsReadAhead;
    struct TColumn {
        std::vector<int> countByWidth;
        int widest = 0;
        void Add(int width);
        void Remove(int width);
    };
    struct TPart;
    struct TMeasuring;
    // Leaves new elements uninitialised unless given a value: a measuring writes every
    // width, and a block nobody zeroed first is faulted in by the measuring threads,
    // each in its own rows.
    template <typename T>
    struct TWidthAllocator : tarvimo::TLargeBlockAllocator<T> {
        template <typename U>
        struct rebind {
            using other = TWidthAllocator<U>;
        };
        TWidthAllocator() noexcept = default;
        template <typename U>
        TWidthAllocator(const TWidthAllocator<U>&) noexcept {}
        template <typename U, typename... Args>
        void construct(U* at, Args&&... args) {
            if constexpr (sizeof...(Args) == 0)
                ::new (static_cast<void*>(at)) U;
            else
                ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
        }
    };
    using TWidths = std::vector<std::int32_t, TWidthAllocator<std::int32_t>>;

    std::size_t CellIndex(int col, int row) const {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(colCount_) +
               static_cast<std::size_t>(col);
    }
    int RowCount() const { return colCount_ == 0 ? 0 : static_cast<int>(cellWidths_.size() / colCount_); }
    int WholeTextWidth(std::string_view bytes) const;
    void UseFont(const QFont& font);
    // Measures rows first .. RowCount-1 on other threads; the rows before are done.
    void StartMeasuring(int first);
    // Adds a measuring's counts per column and width, and measures the cells it left
    // to the font metrics.
    void AddCounts(const std::vector<std::vector<int>>& countByWidth) const;
    void MeasureWholeCells(const std::vector<std::size_t>& cells) const;
    // Measures slices of rows until none is left (on any thread).
    static void Measure(TMeasuring& measuring, TPart& part);
    void MeasureRows(int first, int last, TPart& part) const;

    const tarvimo::TScheduleTable& table_;
    QFont font_;
    bool hasFont_ = false;
    // The advance of each byte in 1/64 pixel, the font engine's exact unit.
    TAdvanceSums sums_;
    int colCount_ = 0;
    // The widths are completed by the first call that needs them, const ones included.
    mutable TWidths cellWidths_;  // row by row, colCount_ a row
    mutable std::vector<TColumn> columns_;
    mutable std::shared_ptr<TMeasuring> measuring_;
};

// Widths measured while a schedule file is read, so that a window need not measure the
// whole table after the read: by the reading thread, piece by piece while the bytes are
// still in its caches, or by a thread that measures alongside it (the window's own,
// which has nothing else to do while it waits for the read). The font's advances come
// from the thread that owns the font, at any time: pieces read before they come are
// caught up with at the next piece, or left to TColumnTextWidths::SetFont.
class TWidthsReadAhead {
public:
    TWidthsReadAhead() = default;
    TWidthsReadAhead(const TWidthsReadAhead&) = delete;
    TWidthsReadAhead& operator=(const TWidthsReadAhead&) = delete;

    // On the font's thread, once.
    void SetFont(const QFont& font);
    // On the reading thread (a tarvimo::TRowsRead): rows first .. first + count - 1 of
    // `rows` were read. Measures them, or hands a thread that measures alongside a copy
    // of their cells. Never throws: a failure only leaves the rows to SetFont.
    void RowsRead(const tarvimo::TTableRows& rows, std::size_t first, std::size_t count) noexcept;
    // On the reading thread when the read is over, whether it succeeded or not.
    void ReadEnded() noexcept;
    // On another thread while the read goes on: measures what the reading thread hands
    // over until the read is over; returns at once when it already is. The reading
    // thread hands over from the first call of either on.
    void BeginAlongside();
    void MeasureAlongside() noexcept;

private:
    friend class TColumnTextWidths;
    using TWidths = TColumnTextWidths::TWidths;
    using TCellViews = std::vector<std::string_view, tarvimo::TLargeBlockAllocator<std::string_view>>;

    // Appends the widths of whole rows of cells (on whichever thread measures now).
    void Measure(const std::string_view* cells, std::size_t count);

    QFont font_;
    TAdvanceSums sums_;
    std::atomic<bool> fontSet_{false};
    // An uneven file (whose rows the table pads) or a failure gives everything up.
    std::atomic<bool> givenUp_{false};
    std::size_t rowsRead_ = 0;  // rows measured or handed over, on the reading thread
    int colCount_ = 0;          // set by the reading thread before anything is measured

    // Kept by the thread that measures: rows 0 .. rows_-1, colCount_ cells each.
    std::size_t rows_ = 0;
    TWidths cellWidths_;
    std::vector<std::vector<int>> countByWidth_;
    std::vector<std::size_t> wholeCells_;

    std::mutex mutex_;
    std::condition_variable handedOver_;
    bool alongside_ = false;           // a thread measures alongside
    bool ended_ = false;               // the read is over
    std::deque<TCellViews> batches_;   // cells handed over, in the order read
    std::vector<TCellViews> spare_;    // emptied batches, their memory kept
};
