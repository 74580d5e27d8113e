/*
 * Keeps the grid of schedule texts as a row-major vector of views whose bytes live in one cell
 * store beside it, so moving rows or columns shifts views and copies no text. Changes are refused
 * while readers are counted; otherwise they edit the views, report dropped text to the store as
 * garbage, compact the store when that pays and call an observer last. A loader fills TTableRows
 * cell by cell, closes rows with EndRow and hands the result to ReplaceAll, which takes over its
 * store. ResolveColumns tells callers which column plays which part.
 */
#include "core/ScheduleTable.h"

#include <algorithm>
#include <stdexcept>

namespace tarvimo {

// The result is a view into the caller's text and lives no longer than that; a text of blanks
// gives an empty view.
std::string_view TrimText(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlankChar(text[begin])) ++begin;
    while (end > begin && IsBlankChar(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

void TTableRows::Reserve(std::size_t bytes, std::size_t cells) {
    bytes_.Reserve(bytes);
    cells_.reserve(cells);
}

void TTableRows::AddCell(std::string_view text) {
    cells_.push_back(bytes_.Add(text));
}

// Row ends are stored only once widths differ; until then row r ends at (r + 1) * firstWidth_. The
// first odd row fills in the ends before it: widths 3, 3, 2 give 3 and 6, then 8.
void TTableRows::EndRow() {
    const std::size_t width = cells_.size() - rowStart_;
    if (rowCount_ == 0) {
        firstWidth_ = width;
    } else if (uniform_ && width != firstWidth_) {
        uniform_ = false;
        rowEnds_.reserve(rowCount_ * 2);
        for (std::size_t row = 0; row < rowCount_; ++row) rowEnds_.push_back((row + 1) * firstWidth_);
    }
    if (!uniform_) rowEnds_.push_back(cells_.size());
    widest_ = std::max(widest_, width);
    rowStart_ = cells_.size();
    ++rowCount_;
}

TScheduleTable::TScheduleTable(int colCount, int rowCount)
    : rowCount_(std::max(1, rowCount)), colCount_(std::max(1, colCount)) {
    // The index of the row past the last one is the number of cells.
    cells_.assign(Index(0, rowCount_), TCellStore::Empty());
}

TScheduleTable::TScheduleTable(const TScheduleTable& other)
    : rowCount_(other.rowCount_),
      colCount_(other.colCount_),
      modified_(other.modified_),
      cellObserver_(other.cellObserver_),
      structureObserver_(other.structureObserver_) {
    CopyFrom(other);
}

TScheduleTable::TScheduleTable(TScheduleTable&& other) noexcept
    : bytes_(std::move(other.bytes_)),
      cells_(std::move(other.cells_)),
      rowCount_(other.rowCount_),
      colCount_(other.colCount_),
      modified_(other.modified_),
      cellObserver_(std::move(other.cellObserver_)),
      structureObserver_(std::move(other.structureObserver_)) {
    other.RefuseWhileRead();
    other.LeaveOneEmptyCell();
}

// Takes the other table's modified flag and observers along, which ReplaceAll does not. Without
// the self test, LeaveOneEmptyCell would wipe the table just assigned.
TScheduleTable& TScheduleTable::operator=(TScheduleTable&& other) noexcept {
    if (this == &other) return *this;
    RefuseWhileRead();
    other.RefuseWhileRead();
    bytes_ = std::move(other.bytes_);
    cells_ = std::move(other.cells_);
    rowCount_ = other.rowCount_;
    colCount_ = other.colCount_;
    modified_ = other.modified_;
    cellObserver_ = std::move(other.cellObserver_);
    structureObserver_ = std::move(other.structureObserver_);
    other.LeaveOneEmptyCell();
    return *this;
}

// A check, not a lock: it throws instead of waiting. Readers hold views into the cells, which a
// change could leave dangling.
void TScheduleTable::RefuseWhileRead() const {
    if (readers_.load(std::memory_order_relaxed) != 0)
        throw std::logic_error("schedule table changed while its cells were being read");
}

void TScheduleTable::LeaveOneEmptyCell() noexcept {
    rowCount_ = colCount_ = 1;
    cells_.clear();
    // Should even one cell fail to allocate, a table of no rows is still safe to read
    // (GetCell checks the range) and to destroy.
    try {
        cells_.push_back(TCellStore::Empty());
    } catch (...) {
        rowCount_ = 0;
    }
}

TScheduleTable& TScheduleTable::operator=(const TScheduleTable& other) {
    if (this == &other) return *this;
    RefuseWhileRead();
    // Built in full before anything here is touched, so a failed allocation leaves this table as
    // it was.
    TScheduleTable copy(other);
    *this = std::move(copy);
    return *this;
}

// Views copied as they are would point into the other table's store, so each text is added anew.
// Garbage stays behind, hence the reserve for live bytes alone.
void TScheduleTable::CopyFrom(const TScheduleTable& other) {
    bytes_.Reserve(other.bytes_.Used() - other.bytes_.Garbage());
    cells_.reserve(other.cells_.size());
    for (std::string_view cell : other.cells_) cells_.push_back(bytes_.Add(cell));
}

// A position outside the table is ignored. An unchanged text returns early, so the observer hears
// of real changes only.
void TScheduleTable::SetCell(int col, int row, std::string_view text) {
    RefuseWhileRead();
    if (col < 0 || row < 0 || col >= colCount_ || row >= rowCount_) return;
    std::string_view& cell = cells_[Index(col, row)];
    if (cell == text) return;  // the tick rewrites every valid row every second
    bytes_.Release(cell.size());
    cell = bytes_.Add(text);  // copies before any compaction can move `text` away
    CompactIfWasteful();
    if (cellObserver_) cellObserver_(col, row);
}

// Must run while cells_ still holds the dropped views, as their lengths are read from there.
void TScheduleTable::ReleaseCells(std::size_t first, std::size_t count) {
    for (std::size_t i = first; i < first + count; ++i) bytes_.Release(cells_[i].size());
}

void TScheduleTable::CompactIfWasteful() {
    // Rewrites (the tick's next runs) leave garbage; copying the live text once it is
    // outweighed keeps the store within twice the text at a constant cost per byte.
    const bool wasteful = bytes_.Garbage() > 64 * 1024 && bytes_.Garbage() > bytes_.Used() - bytes_.Garbage();
    if (!wasteful) return;
    // With 200 KB used and 120 KB of it garbage, 80 KB is live and the copy runs. The old store
    // must outlive the loop, since the views being copied still point into it; views handed out
    // earlier are stale afterwards.
    TCellStore fresh;
    fresh.Reserve(bytes_.Used() - bytes_.Garbage());
    for (std::string_view& cell : cells_) cell = fresh.Add(cell);
    bytes_ = std::move(fresh);
}

// A count of 0 or less still keeps row 0. Dropped texts are released before the resize discards
// their lengths.
void TScheduleTable::SetRowCount(int count) {
    RefuseWhileRead();
    count = std::max(1, count);
    if (count == rowCount_) return;
    if (count < rowCount_) ReleaseCells(Index(0, count), Index(0, rowCount_ - count));
    cells_.resize(Index(0, count), TCellStore::Empty());
    rowCount_ = count;
    CompactIfWasteful();
    NotifyStructure();
}

// The width is part of every cell's index, so the grid is rebuilt rather than resized. colCount_
// keeps its old value until the loop is done, because Index and ReleaseCells still address the old
// cells.
void TScheduleTable::SetColCount(int count) {
    RefuseWhileRead();
    count = std::max(1, count);
    if (count == colCount_) return;
    TCells resized;
    resized.reserve(static_cast<std::size_t>(rowCount_) * static_cast<std::size_t>(count));
    const int kept = std::min(count, colCount_);
    for (int row = 0; row < rowCount_; ++row) {
        const auto first = cells_.begin() + static_cast<std::ptrdiff_t>(Index(0, row));
        resized.insert(resized.end(), first, first + kept);
        if (count > colCount_)
            resized.insert(resized.end(), static_cast<std::size_t>(count - colCount_), TCellStore::Empty());
        else
            ReleaseCells(Index(count, row), static_cast<std::size_t>(colCount_ - count));
    }
    cells_ = std::move(resized);
    colCount_ = count;
    CompactIfWasteful();
    NotifyStructure();
}

void TScheduleTable::InsertRow(int index) {
    RefuseWhileRead();
    // Nothing goes above the caption row: 0 becomes 1, while rowCount_ appends.
    index = std::clamp(index, 1, rowCount_);
    cells_.insert(cells_.begin() + static_cast<std::ptrdiff_t>(Index(0, index)),
                  static_cast<std::size_t>(colCount_), TCellStore::Empty());
    ++rowCount_;
    NotifyStructure();
}

// The last remaining row stays; row 0 can go as long as another row follows it.
void TScheduleTable::DeleteRow(int index) {
    RefuseWhileRead();
    if (index < 0 || index >= rowCount_ || rowCount_ <= 1) return;
    const auto first = cells_.begin() + static_cast<std::ptrdiff_t>(Index(0, index));
    ReleaseCells(Index(0, index), static_cast<std::size_t>(colCount_));
    cells_.erase(first, first + colCount_);
    --rowCount_;
    CompactIfWasteful();
    NotifyStructure();
}

// The row ends up at index `to` and those between shift by one: moving 1 to 3 turns A B C D into A
// C D B.
void TScheduleTable::MoveRow(int from, int to) {
    RefuseWhileRead();
    if (from < 0 || to < 0 || from >= rowCount_ || to >= rowCount_ || from == to) return;
    auto at = [&](int row) { return cells_.begin() + static_cast<std::ptrdiff_t>(Index(0, row)); };
    if (from < to)
        std::rotate(at(from), at(from + 1), at(to + 1));
    else
        std::rotate(at(to), at(from), at(from + 1));
    NotifyStructure();
}

// The caption in row 0 travels with its column, so ResolveColumns can find it at the new place.
void TScheduleTable::MoveColumn(int from, int to) {
    RefuseWhileRead();
    if (from < 0 || to < 0 || from >= colCount_ || to >= colCount_ || from == to) return;
    for (int row = 0; row < rowCount_; ++row) {
        const auto first = cells_.begin() + static_cast<std::ptrdiff_t>(Index(0, row));
        if (from < to)
            std::rotate(first + from, first + from + 1, first + to + 1);
        else
            std::rotate(first + to, first + from, first + from + 1);
    }
    NotifyStructure();
}

// newOrder[i] is the present table index of the row that goes to first + i. The list must name
// each row from first on exactly once; otherwise nothing moves and no observer is called.
void TScheduleTable::ReorderRows(int first, const std::vector<int>& newOrder) {
    RefuseWhileRead();
    if (first < 0 || first + static_cast<long>(newOrder.size()) > rowCount_) return;
    std::vector<bool> seen(newOrder.size(), false);
    for (int oldIndex : newOrder) {
        const int slot = oldIndex - first;
        if (slot < 0 || slot >= static_cast<int>(newOrder.size()) || seen[static_cast<std::size_t>(slot)])
            return;
        seen[static_cast<std::size_t>(slot)] = true;
    }
    // The rows move in place, one cycle of the permutation at a time, holding one row
    // aside: a copy of all cells would be megabytes of fresh memory, whose first touch
    // costs more than the moves.
    const auto width = static_cast<std::ptrdiff_t>(colCount_);
    auto rowAt = [&](std::size_t slot) {
        return cells_.begin() + static_cast<std::ptrdiff_t>(Index(0, first + static_cast<int>(slot)));
    };
    TCells held(static_cast<std::size_t>(colCount_));
    std::vector<bool> placed(newOrder.size(), false);
    for (std::size_t start = 0; start < newOrder.size(); ++start) {
        if (placed[start]) continue;
        // With first 1, rows A B C and newOrder {3, 1, 2}: A is held, C goes to slot 0, B to slot
        // 2, and slot 1, whose source was the start, gets A back. The result is C A B.
        std::copy_n(rowAt(start), width, held.begin());
        std::size_t slot = start;
        for (;;) {
            placed[slot] = true;
            const auto from = static_cast<std::size_t>(newOrder[slot] - first);
            if (from == start) break;
            std::copy_n(rowAt(from), width, rowAt(slot));
            slot = from;
        }
        std::copy_n(held.begin(), width, rowAt(slot));
    }
    NotifyStructure();
}

// The size stays, but the captions go with the rest. Views are blanked before the store drops the
// bytes they point into.
void TScheduleTable::Clear() {
    RefuseWhileRead();
    std::fill(cells_.begin(), cells_.end(), TCellStore::Empty());
    bytes_.Clear();
    modified_ = false;
    NotifyStructure();
}

// Fits the loaded rows to colCount: short ones are padded with empty cells, long ones cut, and no
// rows at all give one blank row. The modified flag is left for the caller.
void TScheduleTable::ReplaceAll(TTableRows&& rows, int colCount) {
    RefuseWhileRead();
    colCount_ = std::max(1, colCount);
    const std::size_t width = static_cast<std::size_t>(colCount_);
    if (rows.rowCount_ == 0) {
        rowCount_ = 1;
        cells_.assign(width, TCellStore::Empty());
    } else if (rows.uniform_ && rows.firstWidth_ == width) {
        rowCount_ = static_cast<int>(rows.rowCount_);
        cells_ = std::move(rows.cells_);  // a file as the program writes it: no copy
    } else {
        rowCount_ = static_cast<int>(rows.rowCount_);
        TCells padded;
        padded.reserve(rows.rowCount_ * width);
        std::size_t start = 0;
        for (std::size_t row = 0; row < rows.rowCount_; ++row) {
            const std::size_t end = rows.RowEnd(row);
            const std::size_t kept = std::min(end - start, width);
            padded.insert(padded.end(), rows.cells_.begin() + static_cast<std::ptrdiff_t>(start),
                          rows.cells_.begin() + static_cast<std::ptrdiff_t>(start + kept));
            padded.insert(padded.end(), width - kept, TCellStore::Empty());
            // Released in the loader's store before that store moves over, so its garbage count
            // comes along: at width 3, a row of 5 cells gives up its last two.
            for (std::size_t i = start + kept; i < end; ++i) rows.bytes_.Release(rows.cells_[i].size());
            start = end;
        }
        cells_ = std::move(padded);
    }
    bytes_ = std::move(rows.bytes_);
    rows = TTableRows();
    CompactIfWasteful();
    NotifyStructure();
}

// Takes content and size but keeps this table's own observers and modified flag, unlike move
// assignment.
void TScheduleTable::ReplaceAll(TScheduleTable&& other) {
    RefuseWhileRead();
    other.RefuseWhileRead();
    bytes_ = std::move(other.bytes_);
    cells_ = std::move(other.cells_);
    rowCount_ = other.rowCount_;
    colCount_ = other.colCount_;
    other.LeaveOneEmptyCell();
    NotifyStructure();
}

// Through SetCell, so captions already in place notify nobody and columns beyond the table's width
// are skipped. The options caption is left to EnsureOptionsColumn.
void TScheduleTable::WriteCaptions() {
    SetCell(scProgram, 0, kCaptionProgram);
    SetCell(scDescription, 0, kCaptionDescription);
    SetCell(scNextRun, 0, kCaptionNextRun);
    SetCell(scCycle, 0, kCaptionCycle);
    SetCell(scParameters, 0, kCaptionParameters);
}

// The match is exact, case and blanks included. Of two equal captions the leftmost wins; -1 when
// there is none.
int TScheduleTable::FindColumnByCaption(std::string_view caption) const {
    for (int col = 0; col < colCount_; ++col)
        if (cells_[Index(col, 0)] == caption) return col;
    return -1;
}

void TScheduleTable::NotifyStructure() {
    if (structureObserver_) structureObserver_();
}

TColumnMap ResolveColumns(const TScheduleTable& table) {
    const int program = table.FindColumnByCaption(kCaptionProgram);
    const int nextRun = table.FindColumnByCaption(kCaptionNextRun);
    const int cycle = table.FindColumnByCaption(kCaptionCycle);
    const int parameters = table.FindColumnByCaption(kCaptionParameters);
    const int description = table.FindColumnByCaption(kCaptionDescription);
    const int options = table.FindColumnByCaption(kCaptionOptions);
    // All or nothing: one missing caption discards the others found, since mixing found and
    // default positions could give two parts the same column. Options has no default position, so
    // it keeps what was found, or -1.
    if (program < 0 || nextRun < 0 || cycle < 0 || parameters < 0 || description < 0) {
        TColumnMap byPosition;
        byPosition.options = options;
        return byPosition;
    }
    return {program, nextRun, cycle, parameters, description, options};
}

}  // namespace tarvimo
