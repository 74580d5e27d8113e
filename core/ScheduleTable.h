#pragma once
// The schedule: a rectangle of text cells, row 0 the captions, data rows from 1.
// Cells hold the schedule file's bytes (Windows-1252) unchanged; every rule on them
// (trimming, markers, substring tests) works on bytes.
//
// The cells are one array of views into a byte store of the table's own: a 100,000-row
// schedule is a few big blocks rather than 600,000 strings, which is what makes a load
// cost little more than reading the file. Those views never leave the table unguarded:
// GetCell hands out a copy, and a loop that must read without copying holds a
// TCellReader, during which the table refuses every change.

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/CellStore.h"

namespace tarvimo {

enum TScheduleColumn : int {
    scMarker = 0,
    scDescription = 1,
    scProgram = 2,
    scNextRun = 3,
    scCycle = 4,
    scParameters = 5,
};

inline constexpr int kScheduleColumnCount = 6;

// Captions in row 0 (Windows-1252 bytes; "\xFC" is u-umlaut).
inline constexpr std::string_view kCaptionDescription = "Beschreibung";
inline constexpr std::string_view kCaptionProgram = "Programm";
inline constexpr std::string_view kCaptionNextRun = "Ausf\xFChrung";
inline constexpr std::string_view kCaptionCycle = "Zyklus";
inline constexpr std::string_view kCaptionParameters = "Parameter";
// The run options' column (core/RunOptions.h) has no fixed place: it is found by this
// caption and exists only once a row has options.
inline constexpr std::string_view kCaptionOptions = "Optionen";

// The whole marker cell, compared exactly: "#" switched off, "*" launch in progress.
inline constexpr std::string_view kMarkerOff = "#";
inline constexpr std::string_view kMarkerRunning = "*";

// The blanks: characters 0..32. Trimming removes them, and they separate the words of a
// parameter text and the fields of a date-time text, so blanks around a text never make
// a word or a field.
inline bool IsBlankChar(char c) {
    return static_cast<unsigned char>(c) <= 32;
}
// Blanks removed at both ends; "empty when trimmed" is TrimText(x).empty().
std::string_view TrimText(std::string_view text);
inline bool IsBlankText(std::string_view text) {
    // Most cells the tick asks about start with a character that is no blank.
    if (!text.empty() && !IsBlankChar(text.front())) return false;
    return TrimText(text).empty();
}

// Tab, CR and LF separate the schedule file's cells and rows. What a cell may hold, these
// and the other control characters: core/CellContent.h.

// Rows gathered for one TScheduleTable::ReplaceAll (a file load): the bytes go
// straight into the store the table takes over, so each byte is copied once.
class TTableRows {
public:
    // Room for about this many bytes and cells, so a large load grows nothing.
    void Reserve(std::size_t bytes, std::size_t cells);
    // Appends a cell to the row being built.
    void AddCell(std::string_view text);
    // Ends the row being built (a row may have no cells).
    void EndRow();

    std::size_t RowCount() const { return rowCount_; }
    std::size_t WidestRow() const { return widest_; }

private:
    friend class TScheduleTable;
    using TCells = std::vector<std::string_view>;

    std::size_t RowEnd(std::size_t row) const { return uniform_ ? (row + 1) * firstWidth_ : rowEnds_[row]; }

    TCellStore bytes_;
    TCells cells_;
    std::size_t rowCount_ = 0;
    std::size_t rowStart_ = 0;  // first cell of the row being built
    std::size_t firstWidth_ = 0;
    std::size_t widest_ = 0;
    // While every row is as wide as the first (any file the program wrote), the row
    // ends follow from the width and are not kept.
    bool uniform_ = true;
    std::vector<std::size_t> rowEnds_;
};

class TScheduleTable {
public:
    // Called after a cell's text really changed (not for a SetCell that writes the
    // same text, not for structural changes: those call the structure observer).
    using CellObserver = std::function<void(int col, int row)>;
    using StructureObserver = std::function<void()>;

    TScheduleTable(int colCount = kScheduleColumnCount, int rowCount = 2);
    // A copy has its own bytes (and the same observers).
    TScheduleTable(const TScheduleTable& other);
    TScheduleTable& operator=(const TScheduleTable& other);
    // The table moved from is left with one empty cell.
    TScheduleTable(TScheduleTable&& other) noexcept;
    TScheduleTable& operator=(TScheduleTable&& other) noexcept;

    class TCellReader;

    // A copy of the cell's text; the empty text for a cell outside the table.
    std::string GetCell(int col, int row) const { return std::string(CellView(col, row)); }
    // Reading without copying, for loops over many cells: the views the reader hands
    // out stay valid while it lives, because every change of the table (SetCell,
    // row and column changes, loads, assignment) throws std::logic_error meanwhile.
    // Readers may be taken from several threads at once.
    TCellReader ReadCells() const;
    // Replaces one cell; outside the table it does nothing. Never touches Modified.
    // Writing the text the cell already holds costs a compare and nothing else.
    void SetCell(int col, int row, std::string_view text);

    int RowCount() const { return rowCount_; }
    int ColCount() const { return colCount_; }
    // Both never go below 1; new cells are empty, cut cells are gone.
    void SetRowCount(int count);
    void SetColCount(int count);

    // Inserts an empty row at index (1..RowCount; other indexes are clamped into it).
    void InsertRow(int index);
    // Removes the row at index (ignored outside 0..RowCount-1 or when only one row is left).
    void DeleteRow(int index);
    // Moves a row from one index to another, the rows between shifting by one.
    void MoveRow(int from, int to);
    // Moves a column with all its cells (captions included) the same way.
    void MoveColumn(int from, int to);
    // Reorders the data rows: newOrder[i] is the old index of the row that goes to
    // index first + i. Must be a permutation of first..first+size-1.
    void ReorderRows(int first, const std::vector<int>& newOrder);

    // Empties every cell, keeps the counts, clears Modified.
    void Clear();
    // Replaces all rows at once (a file load): each row padded or cut to colCount cells,
    // no rows giving one empty row, both counts at least 1. One structure notification,
    // no cell notifications; Modified unchanged.
    void ReplaceAll(TTableRows&& rows, int colCount);
    // Takes over the rows and columns of another table (a reload), with the same
    // notifications as ReplaceAll; this table keeps its observers and Modified.
    void ReplaceAll(TScheduleTable&& other);

    // Bytes the table holds for cell texts, the not yet reclaimed old texts included.
    std::size_t HeldBytes() const { return bytes_.Used(); }

    bool Modified() const { return modified_; }
    void SetModified(bool modified) { modified_ = modified; }

    // Writes the five captions into row 0 at positions 1..5 (column 0 stays as it is).
    void WriteCaptions();
    // The position of the column whose row-0 caption is exactly `caption`, or -1.
    int FindColumnByCaption(std::string_view caption) const;

    void SetCellObserver(CellObserver observer) { cellObserver_ = std::move(observer); }
    void SetStructureObserver(StructureObserver observer) { structureObserver_ = std::move(observer); }

private:
    using TCells = TTableRows::TCells;

    std::string_view CellView(int col, int row) const {
        if (col < 0 || row < 0 || col >= colCount_ || row >= rowCount_) return TCellStore::Empty();
        return cells_[Index(col, row)];
    }
    // Throws while a TCellReader is alive (in the noexcept moves: terminates).
    void RefuseWhileRead() const;
    std::size_t Index(int col, int row) const {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(colCount_) +
               static_cast<std::size_t>(col);
    }
    void ReleaseCells(std::size_t first, std::size_t count);
    void CompactIfWasteful();
    void CopyFrom(const TScheduleTable& other);
    void LeaveOneEmptyCell() noexcept;
    void NotifyStructure();

    TCellStore bytes_;
    TCells cells_;  // row by row, colCount_ cells a row
    int rowCount_;
    int colCount_;
    bool modified_ = false;
    mutable std::atomic<int> readers_{0};
    CellObserver cellObserver_;
    StructureObserver structureObserver_;
};

class TScheduleTable::TCellReader {
public:
    explicit TCellReader(const TScheduleTable& table) noexcept : table_(table) {
        table_.readers_.fetch_add(1, std::memory_order_relaxed);
    }
    ~TCellReader() { table_.readers_.fetch_sub(1, std::memory_order_relaxed); }
    TCellReader(const TCellReader&) = delete;
    TCellReader& operator=(const TCellReader&) = delete;

    // Valid while this reader lives; the empty text for a cell outside the table.
    std::string_view Cell(int col, int row) const { return table_.CellView(col, row); }
    const TScheduleTable& Table() const { return table_; }

private:
    const TScheduleTable& table_;
};

inline TScheduleTable::TCellReader TScheduleTable::ReadCells() const {
    return TCellReader(*this);
}

// Where the tick and the run-at-once command find their columns: by caption when
// row 0 holds all five known captions, by position otherwise.
struct TColumnMap {
    int program = scProgram;
    int nextRun = scNextRun;
    int cycle = scCycle;
    int parameters = scParameters;
    int description = scDescription;
    int options = -1;  // the "Optionen" column, found by its caption alone; -1: none
};
TColumnMap ResolveColumns(const TScheduleTable& table);

}  // namespace tarvimo
