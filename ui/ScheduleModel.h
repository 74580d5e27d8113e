#pragma once
// The grid's model over the schedule table: cells stay Windows-1252 bytes in the table
// and become text only here, through the one Windows-1252 table. No item objects: a
// hundred thousand rows cost nothing until they are painted.
//
// Writes that do not come through this model (the tick, the legacy import) reach it
// through the table's observers: they are collected and announced as one dataChanged
// over the rectangle they touched, at FlushChanges or when the event loop next runs.

#include <QFont>
#include <QPixmap>
#include <algorithm>
#include <functional>

#include "core/ScheduleTable.h"
#include "ui/grid/ColumnWidths.h"
#include "ui/grid/GridModel.h"

namespace tarvimo {
class TScheduleDocument;
}

class TScheduleModel final : public TGridModel {
    Q_OBJECT
public:
    explicit TScheduleModel(tarvimo::TScheduleTable& table, QObject* parent = nullptr);
    // Over a document's table: the rows the grid adds and removes, and the changes it
    // marks, are the document's verbs.
    explicit TScheduleModel(tarvimo::TScheduleDocument& document, QObject* parent = nullptr);
    ~TScheduleModel() override;

    tarvimo::TScheduleTable& Table() { return table_; }

    // The font that ColumnTextWidth measures in; measures every cell.
    void SetMeasureFont(const QFont& font) { widths_.SetFont(font); }
    int TextWidth(std::string_view bytes) const { return widths_.TextWidth(bytes); }

    static QString BytesToText(std::string_view bytes);
    // What a marker means, in words: the row header's text, which a screen reader reads
    // and the header never draws.
    static QString MarkerWords(std::string_view marker);
    // What a marker looks like: the row header's decoration, the picture of a switched-off
    // row ("#") or of a row being launched ("*"); any other marker shows none.
    void SetMarkerPictures(const QPixmap& off, const QPixmap& running);
    // The picture of a table row's marker; null for none.
    QPixmap MarkerPicture(int row) const;
    // Characters without a Windows-1252 byte become '?'.
    static std::string TextToBytes(const QString& text);

    // Announces the outside writes collected so far.
    void FlushChanges();

    // Around a load or an import: the views start afresh once at the end instead of
    // following every row.
    void BeginBulkChange();
    void EndBulkChange();

    // A file that is no schedule can hold millions of columns; the views show the first
    // ones, the table keeps every cell for the save.
    static constexpr int kMostShownColumns = 1000;
    // A cell shows no more than this many bytes of its text: more never fits the widest
    // column.
    static constexpr std::size_t kMostShownBytes = 16384;

    // TGridModel
    int GridColCount() const override { return table_.ColCount(); }
    int ShownColCount() const override { return std::min(GridColCount(), kMostShownColumns); }
    QString ShownText(int col, int row) const override {
        return BytesToText(table_.ReadCells().Cell(col, row).substr(0, kMostShownBytes));
    }
    int GridRowCount() const override { return table_.RowCount(); }
    std::string CellBytes(int col, int row) const override { return table_.GetCell(col, row); }
    QString TextOfBytes(std::string_view bytes) const override { return BytesToText(bytes); }
    QString CellText(int col, int row) const override { return BytesToText(table_.GetCell(col, row)); }
    void ReadColumn(int col, int first,
                    const std::function<void(const std::vector<std::string_view>&)>& use) const override;
    void ReadRows(int cols, const std::function<void(int row, const std::vector<std::string_view>&)>& use)
        const override;
    void SetCellText(int col, int row, const QString& text) override;
    bool Modified() const override { return table_.Modified(); }
    void SetModified(bool modified) override;
    void MoveGridRow(int from, int to) override;
    void MoveGridColumn(int from, int to) override;
    void ReorderGridRows(int first, const std::vector<int>& newOrder) override;
    void InsertGridRow(int index) override;
    void DeleteGridRow(int index) override;
    int ColumnTextWidth(int col) const override { return widths_.ColumnTextWidth(col); }
    std::vector<int> SortedOrder(const std::vector<std::string_view>& texts, bool descending) const override;
    char DateSeparator() const override;
    char TimeSeparator() const override;
    QValidator* NewEditValidator(QObject* parent) const override;

    // The tool tip of a cell (grid coordinates; the fixed column's cells are the row
    // headers); an empty text shows none.
    std::function<QString(int col, int row)> ToolTipFor;

    // QAbstractTableModel
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QVariant ToolTip(int col, int row) const;
    void OnCellChanged(int col, int row);
    void OnStructureChanged();
    // The grid's row commands: the document's verbs when there is one.
    void InsertTableRow(int index);
    void DeleteTableRow(int index);
    void AnnounceCell(int col, int row);
    // Moves the persistent indexes (current cell, editors) along with their cells.
    void RemapPersistent(const std::vector<int>& newRowOf, const std::vector<int>& newColOf);

    tarvimo::TScheduleTable& table_;
    tarvimo::TScheduleDocument* document_ = nullptr;
    TColumnTextWidths widths_;
    QPixmap offPicture_;
    QPixmap runningPicture_;
    bool ownWrite_ = false;
    bool ownStructure_ = false;
    bool bulk_ = false;
    // Rectangle of outside writes not yet announced; empty when dirtyTop_ > dirtyBottom_.
    int dirtyLeft_ = 0, dirtyTop_ = 1, dirtyRight_ = 0, dirtyBottom_ = 0;
    bool flushQueued_ = false;
};
