#include "ScheduleTable.h"

#include <algorithm>

namespace tarvimo {

namespace {
const std::string kEmptyCell;

bool IsTrimmedAway(char c) { return static_cast<unsigned char>(c) <= 32; }
}  // namespace

std::string_view TrimText(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsTrimmedAway(text[begin])) ++begin;
    while (end > begin && IsTrimmedAway(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

TScheduleTable::TScheduleTable(int colCount, int rowCount)
    : rows_(static_cast<std::size_t>(std::max(1, rowCount)),
            std::vector<std::string>(static_cast<std::size_t>(std::max(1, colCount)))),
      colCount_(std::max(1, colCount)) {}

const std::string& TScheduleTable::GetCell(int col, int row) const {
    if (col < 0 || row < 0 || col >= colCount_ || row >= RowCount()) return kEmptyCell;
    return rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
}

void TScheduleTable::SetCell(int col, int row, std::string_view text) {
    if (col < 0 || row < 0 || col >= colCount_ || row >= RowCount()) return;
    std::string& cell = rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
    if (cell == text) return;  // the tick rewrites every valid row every second
    cell.assign(text);
    if (cellObserver_) cellObserver_(col, row);
}

void TScheduleTable::SetRowCount(int count) {
    count = std::max(1, count);
    if (count == RowCount()) return;
    rows_.resize(static_cast<std::size_t>(count), std::vector<std::string>(static_cast<std::size_t>(colCount_)));
    NotifyStructure();
}

void TScheduleTable::SetColCount(int count) {
    count = std::max(1, count);
    if (count == colCount_) return;
    colCount_ = count;
    for (auto& row : rows_) row.resize(static_cast<std::size_t>(count));
    NotifyStructure();
}

void TScheduleTable::InsertRow(int index) {
    index = std::clamp(index, 1, RowCount());
    rows_.insert(rows_.begin() + index, std::vector<std::string>(static_cast<std::size_t>(colCount_)));
    NotifyStructure();
}

void TScheduleTable::DeleteRow(int index) {
    if (index < 0 || index >= RowCount() || RowCount() <= 1) return;
    rows_.erase(rows_.begin() + index);
    NotifyStructure();
}

void TScheduleTable::MoveRow(int from, int to) {
    const int n = RowCount();
    if (from < 0 || to < 0 || from >= n || to >= n || from == to) return;
    auto first = rows_.begin();
    if (from < to)
        std::rotate(first + from, first + from + 1, first + to + 1);
    else
        std::rotate(first + to, first + from, first + from + 1);
    NotifyStructure();
}

void TScheduleTable::MoveColumn(int from, int to) {
    if (from < 0 || to < 0 || from >= colCount_ || to >= colCount_ || from == to) return;
    for (auto& row : rows_) {
        auto first = row.begin();
        if (from < to)
            std::rotate(first + from, first + from + 1, first + to + 1);
        else
            std::rotate(first + to, first + from, first + from + 1);
    }
    NotifyStructure();
}

void TScheduleTable::ReorderRows(int first, const std::vector<int>& newOrder) {
    if (first < 0 || first + static_cast<long>(newOrder.size()) > RowCount()) return;
    std::vector<std::vector<std::string>> moved;
    moved.reserve(newOrder.size());
    std::vector<bool> seen(newOrder.size(), false);
    for (int oldIndex : newOrder) {
        const int slot = oldIndex - first;
        if (slot < 0 || slot >= static_cast<int>(newOrder.size()) || seen[static_cast<std::size_t>(slot)]) return;
        seen[static_cast<std::size_t>(slot)] = true;
    }
    for (int oldIndex : newOrder) moved.push_back(std::move(rows_[static_cast<std::size_t>(oldIndex)]));
    std::move(moved.begin(), moved.end(), rows_.begin() + first);
    NotifyStructure();
}

void TScheduleTable::Clear() {
    for (auto& row : rows_)
        for (auto& cell : row) cell.clear();
    modified_ = false;
    NotifyStructure();
}

void TScheduleTable::ReplaceAll(std::vector<std::vector<std::string>>&& rows, int colCount) {
    colCount_ = std::max(1, colCount);
    rows_ = std::move(rows);
    if (rows_.empty()) rows_.emplace_back();
    for (auto& row : rows_) row.resize(static_cast<std::size_t>(colCount_));
    NotifyStructure();
}

void TScheduleTable::WriteCaptions() {
    SetCell(scProgram, 0, kCaptionProgram);
    SetCell(scDescription, 0, kCaptionDescription);
    SetCell(scNextRun, 0, kCaptionNextRun);
    SetCell(scCycle, 0, kCaptionCycle);
    SetCell(scParameters, 0, kCaptionParameters);
}

int TScheduleTable::FindColumnByCaption(std::string_view caption) const {
    if (rows_.empty()) return -1;
    const auto& header = rows_.front();
    for (int col = 0; col < colCount_; ++col)
        if (header[static_cast<std::size_t>(col)] == caption) return col;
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
    if (program < 0 || nextRun < 0 || cycle < 0 || parameters < 0 || description < 0) return {};
    return {program, nextRun, cycle, parameters};
}

}  // namespace tarvimo
