#pragma once
// The schedule: a rectangle of text cells, row 0 the captions, data rows from 1.
// Cells hold the schedule file's bytes (Windows-1252) unchanged; every rule on them
// (trimming, markers, substring tests) works on bytes.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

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

// The whole marker cell, compared exactly: "#" switched off, "*" launch in progress.
inline constexpr std::string_view kMarkerOff = "#";
inline constexpr std::string_view kMarkerRunning = "*";

// Characters 0..32 removed at both ends; "empty when trimmed" is TrimText(x).empty().
std::string_view TrimText(std::string_view text);
inline bool IsBlankText(std::string_view text) { return TrimText(text).empty(); }

class TScheduleTable {
public:
    // Called after a cell's text really changed (not for a SetCell that writes the
    // same text, not for structural changes: those call the structure observer).
    using CellObserver = std::function<void(int col, int row)>;
    using StructureObserver = std::function<void()>;

    TScheduleTable(int colCount = kScheduleColumnCount, int rowCount = 2);

    // The empty text for a cell outside the table.
    const std::string& GetCell(int col, int row) const;
    // Replaces one cell; outside the table it does nothing. Never touches Modified.
    // Writing the text the cell already holds costs a compare and nothing else.
    void SetCell(int col, int row, std::string_view text);

    int RowCount() const { return static_cast<int>(rows_.size()); }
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
    void ReplaceAll(std::vector<std::vector<std::string>>&& rows, int colCount);

    bool Modified() const { return modified_; }
    void SetModified(bool modified) { modified_ = modified; }

    // Writes the five captions into row 0 at positions 1..5 (column 0 stays as it is).
    void WriteCaptions();
    // The position of the column whose row-0 caption is exactly `caption`, or -1.
    int FindColumnByCaption(std::string_view caption) const;

    void SetCellObserver(CellObserver observer) { cellObserver_ = std::move(observer); }
    void SetStructureObserver(StructureObserver observer) { structureObserver_ = std::move(observer); }

private:
    void NotifyStructure();

    std::vector<std::vector<std::string>> rows_;  // each row has exactly colCount_ cells
    int colCount_;
    bool modified_ = false;
    CellObserver cellObserver_;
    StructureObserver structureObserver_;
};

// Where the tick and the run-at-once command find their columns: by caption when
// row 0 holds all five known captions, by position otherwise.
struct TColumnMap {
    int program = scProgram;
    int nextRun = scNextRun;
    int cycle = scCycle;
    int parameters = scParameters;
};
TColumnMap ResolveColumns(const TScheduleTable& table);

}  // namespace tarvimo
