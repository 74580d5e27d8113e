/*
 * Presents the schedule table to Qt's views, serving the fixed rows and columns as headers and the
 * rest as model cells. Reads turn the table's bytes into text on demand. A write from the grid
 * goes to the table and returns through the cell observer, which announces it at once; writes from
 * elsewhere take the same path but are merged into one rectangle and flushed later. Row and column
 * operations flush that rectangle first, then change the table between Qt's begin and end calls.
 * Grid coordinates count the fixed rows and columns while Qt's indexes do not, so FixedRows and
 * FixedCols convert between them.
 */
#include "ui/ScheduleModel.h"

#include <QTimer>
#include <algorithm>
#include <array>
#include <numeric>

#include "core/CellContent.h"
#include "core/Cp1252.h"
#include "core/DateTime.h"
#include "document/ScheduleDocument.h"
#include "ui/CellTextValidator.h"
#include "ui/GridSort.h"

namespace {

// Built once, on first use, so that converting a cell costs one array lookup per byte.
const std::array<char16_t, 256>& CharOfByte() {
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> chars{};
        for (int byte = 0; byte < 256; ++byte)
            chars[static_cast<std::size_t>(byte)] =
                static_cast<char16_t>(tarvimo::Cp1252ToCodePoint(static_cast<unsigned char>(byte)));
        return chars;
    }();
    return table;
}

}  // namespace

TScheduleModel::TScheduleModel(tarvimo::TScheduleTable& table, QObject* parent)
    : TGridModel(parent), table_(table), widths_(*this, kMostShownColumns) {
    widths_.Rebuild();
    // The observers are set only after the widths are built, because OnCellChanged updates those
    // widths.
    table_.SetCellObserver([this](int col, int row) { OnCellChanged(col, row); });
    table_.SetStructureObserver([this] { OnStructureChanged(); });
}

// Delegates to the table constructor, so the observers watch the document's own table; document_
// then redirects row inserts, row deletes and the modified mark.
TScheduleModel::TScheduleModel(tarvimo::TScheduleDocument& document, QObject* parent)
    : TScheduleModel(document.Table(), parent) {
    document_ = &document;
}

// The grid takes back its own mark when an edit is cancelled (Escape): that is no change
// of the user's, and no verb.
void TScheduleModel::SetModified(bool modified) {
    if (modified && document_) {
        document_->MarkModified();
        return;
    }
    table_.SetModified(modified);
}

// Both observers capture this, and the table is only referenced, not owned: left in place, they
// would call into a destroyed model.
TScheduleModel::~TScheduleModel() {
    table_.SetCellObserver(nullptr);
    table_.SetStructureObserver(nullptr);
}

// Any marker other than the two tested, an empty one included, reads as switched on.
QString TScheduleModel::MarkerWords(std::string_view marker) {
    if (marker == tarvimo::kMarkerOff) return QStringLiteral("ausgeschaltet");
    if (marker == tarvimo::kMarkerRunning) return QStringLiteral("eingeschaltet, wird gestartet");
    return QStringLiteral("eingeschaltet");
}

void TScheduleModel::SetMarkerPictures(const QPixmap& off, const QPixmap& running) {
    offPicture_ = off;
    runningPicture_ = running;
    // Without rows the range would run from 0 to -1, so nothing is announced then.
    if (FixedCols() && rowCount() > 0) emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
}

// Row 0 holds the captions even where a one-row table shows it as data: its marker
// cell is the corner's, whose text is never drawn.
QPixmap TScheduleModel::MarkerPicture(int row) const {
    if (row < 1) return {};
    const std::string marker = CellBytes(0, row);
    if (marker == tarvimo::kMarkerOff) return offPicture_;
    if (marker == tarvimo::kMarkerRunning) return runningPicture_;
    return {};
}

// One byte gives exactly one QChar, so the string can be allocated at its final size and filled in
// place. The loop variable is unsigned because a signed char from 0x80 up would become a negative
// index.
QString TScheduleModel::BytesToText(std::string_view bytes) {
    const auto& chars = CharOfByte();
    QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* out = text.data();
    for (unsigned char byte : bytes) *out++ = QChar(chars[byte]);
    return text;
}

std::string TScheduleModel::TextToBytes(const QString& text) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    // UCS-4 joins surrogate pairs first, so a character beyond the BMP becomes one '?' and not
    // two.
    const auto codePoints = text.toUcs4();
    for (char32_t codePoint : codePoints) {
        const int byte = tarvimo::CodePointToCp1252(codePoint);
        bytes.push_back(byte < 0 ? '?' : static_cast<char>(byte));
    }
    return bytes;
}

// The sort's and the masks' conventions are German whatever the desktop's language:
// the schedule's dates are written that way.
std::vector<int> TScheduleModel::SortedOrder(const std::vector<std::string_view>& texts,
                                             bool descending) const {
    // The leading :: selects the free function; without it the name would resolve to this member.
    return ::SortedOrder(texts, descending, ',', tarvimo::GermanDateLocale());
}

char TScheduleModel::DateSeparator() const {
    return tarvimo::GermanDateLocale().dateSeparator;
}

char TScheduleModel::TimeSeparator() const {
    return tarvimo::GermanDateLocale().timeSeparator;
}

QValidator* TScheduleModel::NewEditValidator(QObject* parent) const {
    return new TCellTextValidator(parent);
}

// Calls use once per table row, fixed rows included. The column count is clamped: asking for 5
// columns of a 3-column table gives 3 texts per row. The same vector is refilled for each row, so
// a callback must not hold on to it.
void TScheduleModel::ReadRows(
    int cols, const std::function<void(int row, const std::vector<std::string_view>&)>& use) const {
    const auto cells = table_.ReadCells();
    cols = std::clamp(cols, 0, table_.ColCount());
    std::vector<std::string_view> texts(static_cast<std::size_t>(cols));
    for (int row = 0; row < table_.RowCount(); ++row) {
        for (int col = 0; col < cols; ++col) texts[static_cast<std::size_t>(col)] = cells.Cell(col, row);
        use(row, texts);
    }
}

// Entry i of the vector belongs to table row max(0, first) + i. The callback runs exactly once,
// with an empty vector when first lies past the last row.
void TScheduleModel::ReadColumn(int col, int first,
                                const std::function<void(const std::vector<std::string_view>&)>& use) const {
    const auto cells = table_.ReadCells();
    std::vector<std::string_view> texts;
    texts.reserve(static_cast<std::size_t>(std::max(0, table_.RowCount() - first)));
    for (int row = std::max(0, first); row < table_.RowCount(); ++row) texts.push_back(cells.Cell(col, row));
    use(texts);
}

void TScheduleModel::SetCellText(int col, int row, const QString& text) {
    // The old value is restored rather than cleared, so a write nested inside another leaves the
    // outer one still marked as the grid's own.
    const bool wasOwn = ownWrite_;
    ownWrite_ = true;
    // Every write of the window comes here (editor, cycle dialog, commands): a tab or a
    // line break would split the row at the next save.
    table_.SetCell(col, row, tarvimo::WithoutCellSeparators(TextToBytes(text)));
    ownWrite_ = wasOwn;
}

// Takes grid coordinates and picks the matching signal. With one fixed row and one fixed column,
// cell (3, 5) is announced as model row 4, column 2; a cell in row 0 changes a column caption, and
// the corner cell has nothing to announce.
void TScheduleModel::AnnounceCell(int col, int row) {
    const int fc = FixedCols(), fr = FixedRows();
    if (col >= ShownColCount()) return;
    if (row < fr) {
        if (col >= fc) emit headerDataChanged(Qt::Horizontal, col - fc, col - fc);
        return;
    }
    if (col < fc) {
        emit headerDataChanged(Qt::Vertical, row - fr, row - fr);
        return;
    }
    const QModelIndex cell = index(row - fr, col - fc);
    emit dataChanged(cell, cell, {Qt::DisplayRole, Qt::EditRole});
}

// The flush must come first, since the collected rectangle describes the table before the change.
// While bulk_ is set both observers return at once. It is a flag, not a counter, so these calls
// must be paired and not nested.
void TScheduleModel::BeginBulkChange() {
    FlushChanges();
    beginResetModel();
    bulk_ = true;
}

void TScheduleModel::EndBulkChange() {
    bulk_ = false;
    dirtyTop_ = 1;
    dirtyBottom_ = 0;
    // Widths are rebuilt before the reset ends, because views may ask for them as soon as they
    // react to it.
    widths_.Rebuild();
    endResetModel();
}

// Grows the pending rectangle to cover each outside write: (col 2, row 5) followed by (col 4, row
// 3) gives columns 2 to 4 and rows 3 to 5. Cells between them are announced too, though they did
// not change.
void TScheduleModel::OnCellChanged(int col, int row) {
    if (bulk_) return;
    widths_.CellChanged(col, row);
    if (ownWrite_) {
        AnnounceCell(col, row);
        return;
    }
    if (dirtyTop_ > dirtyBottom_) {
        dirtyLeft_ = dirtyRight_ = col;
        dirtyTop_ = dirtyBottom_ = row;
    } else {
        dirtyLeft_ = std::min(dirtyLeft_, col);
        dirtyRight_ = std::max(dirtyRight_, col);
        dirtyTop_ = std::min(dirtyTop_, row);
        dirtyBottom_ = std::max(dirtyBottom_, row);
    }
    // A zero timer fires once control returns to the event loop; the flag keeps a burst of writes
    // down to one timer.
    if (!flushQueued_) {
        flushQueued_ = true;
        QTimer::singleShot(0, this, [this] { FlushChanges(); });
    }
}

// May also be called directly while a timer is still pending; that timer then finds an empty
// rectangle and does nothing.
void TScheduleModel::FlushChanges() {
    flushQueued_ = false;
    if (dirtyTop_ > dirtyBottom_) return;
    const int fc = FixedCols(), fr = FixedRows();
    const int left = dirtyLeft_, right = std::min(dirtyRight_, ShownColCount() - 1);
    const int top = dirtyTop_, bottom = std::min(dirtyBottom_, GridRowCount() - 1);
    // Emptied before the signals go out, so a write made by a connected slot starts a new
    // rectangle instead of being wiped.
    dirtyTop_ = 1;
    dirtyBottom_ = 0;
    if (left > right) return;  // only columns that are not shown
    // The rectangle is split by area. With one fixed row and column, columns 0 to 3 and rows 0 to
    // 5 give horizontal sections 0 to 2, vertical sections 0 to 4, and cells (0, 0) to (4, 2) as
    // row and column.
    if (top < fr && right >= fc) emit headerDataChanged(Qt::Horizontal, std::max(left, fc) - fc, right - fc);
    if (left < fc && bottom >= fr) emit headerDataChanged(Qt::Vertical, std::max(top, fr) - fr, bottom - fr);
    if (right >= fc && bottom >= fr)
        emit dataChanged(index(std::max(top, fr) - fr, std::max(left, fc) - fc),
                         index(bottom - fr, right - fc), {Qt::DisplayRole, Qt::EditRole});
}

void TScheduleModel::OnStructureChanged() {
    // An operation that sets ownStructure_ sends its own signals, and a reset on top of them would
    // cost the views their selection and current cell.
    if (ownStructure_ || bulk_) return;
    // Loads and imports change the table wholesale: start the views afresh.
    beginResetModel();
    dirtyTop_ = 1;
    dirtyBottom_ = 0;
    widths_.Rebuild();
    endResetModel();
}

// Must run between layoutAboutToBeChanged and layoutChanged, after the table has changed. The
// vectors map old to new grid positions, fixed ones included, hence the shifts by fr and fc; an
// empty vector means that axis stays as it is.
void TScheduleModel::RemapPersistent(const std::vector<int>& newRowOf, const std::vector<int>& newColOf) {
    const int fc = FixedCols(), fr = FixedRows();
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& old : from) {
        const int row =
            newRowOf.empty() ? old.row() : newRowOf[static_cast<std::size_t>(old.row() + fr)] - fr;
        const int col =
            newColOf.empty() ? old.column() : newColOf[static_cast<std::size_t>(old.column() + fc)] - fc;
        to.append(index(row, col));
    }
    changePersistentIndexList(from, to);
}

namespace {
// Where each index goes when one item moves from `from` to `to`.
std::vector<int> MovedPositions(int count, int from, int to) {
    std::vector<int> order(static_cast<std::size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    auto first = order.begin();
    if (from < to)
        std::rotate(first + from, first + from + 1, first + to + 1);
    else
        std::rotate(first + to, first + from, first + from + 1);
    // order lists which old item stands at each place; callers need the inverse. For count 5, from
    // 1, to 3, order is 0 2 3 1 4 and the result is 0 3 1 2 4.
    std::vector<int> newOf(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) newOf[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])] = i;
    return newOf;
}
}  // namespace

void TScheduleModel::MoveGridRow(int from, int to) {
    const int n = GridRowCount();
    if (from < 0 || to < 0 || from >= n || to >= n || from == to) return;
    // Pending changes are announced while their row numbers still match the table.
    FlushChanges();
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    ownStructure_ = true;
    table_.MoveRow(from, to);
    ownStructure_ = false;
    widths_.RowMoved(from, to);
    RemapPersistent(MovedPositions(n, from, to), {});
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TScheduleModel::MoveGridColumn(int from, int to) {
    const int n = GridColCount();
    if (from < 0 || to < 0 || from >= n || to >= n || from == to) return;
    FlushChanges();
    emit layoutAboutToBeChanged({}, QAbstractItemModel::HorizontalSortHint);
    ownStructure_ = true;
    table_.MoveColumn(from, to);
    ownStructure_ = false;
    widths_.ColumnMoved(from, to);
    RemapPersistent({}, MovedPositions(n, from, to));
    emit layoutChanged({}, QAbstractItemModel::HorizontalSortHint);
    // The captions travel with their columns, so the header is told separately.
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

// newOrder[i] is the table row that ends up at first + i, and must be a permutation of the rows
// from first on that it covers. With first 1 and newOrder 3 1 2 in a table of 4 rows, newRowOf
// becomes 0 2 3 1.
void TScheduleModel::ReorderGridRows(int first, const std::vector<int>& newOrder) {
    const int n = GridRowCount();
    if (first < 0 || first + static_cast<int>(newOrder.size()) > n) return;
    FlushChanges();
    std::vector<int> newRowOf(static_cast<std::size_t>(n));
    std::iota(newRowOf.begin(), newRowOf.end(), 0);
    for (std::size_t i = 0; i < newOrder.size(); ++i)
        newRowOf[static_cast<std::size_t>(newOrder[i])] = first + static_cast<int>(i);
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    ownStructure_ = true;
    table_.ReorderRows(first, newOrder);
    ownStructure_ = false;
    widths_.RowsReordered(first, newOrder);
    RemapPersistent(newRowOf, {});
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TScheduleModel::InsertGridRow(int index) {
    // The lower bound of 1 keeps a new row from landing above the captions in row 0.
    index = std::clamp(index, 1, GridRowCount());
    FlushChanges();
    // ownStructure_ stays off here on purpose, so the structure observer resets the views.
    if (FixedRows() == 0) {  // the caption row becomes fixed: everything moves
        InsertTableRow(index);
        return;
    }
    beginInsertRows(QModelIndex(), index - FixedRows(), index - FixedRows());
    ownStructure_ = true;
    InsertTableRow(index);
    ownStructure_ = false;
    widths_.RowInserted(index);
    endInsertRows();
}

void TScheduleModel::DeleteGridRow(int index) {
    if (index < 0 || index >= GridRowCount() || GridRowCount() <= 1) return;
    FlushChanges();
    // As with inserting, the table is changed without ownStructure_ so that the observer's reset
    // follows.
    if (index < FixedRows() || GridRowCount() == 2) {  // the fixed row changes: start afresh
        DeleteTableRow(index);
        return;
    }
    beginRemoveRows(QModelIndex(), index - FixedRows(), index - FixedRows());
    ownStructure_ = true;
    DeleteTableRow(index);
    ownStructure_ = false;
    widths_.RowDeleted(index);
    endRemoveRows();
}

void TScheduleModel::InsertTableRow(int index) {
    if (document_)
        document_->AddRowAfter(index - 1);
    else
        table_.InsertRow(index);
}

void TScheduleModel::DeleteTableRow(int index) {
    // The document empties its last data row instead: that is the caller's to ask for.
    if (document_ && index >= 1 && table_.RowCount() > 2)
        document_->RemoveRow(index);
    else
        table_.DeleteRow(index);
}

int TScheduleModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : GridRowCount() - FixedRows();
}

int TScheduleModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ShownColCount() - FixedCols();
}

QVariant TScheduleModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
    if (role == Qt::ToolTipRole) return ToolTip(GridCol(index), GridRow(index));
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    // Display and edit roles both get the full text, without the kMostShownBytes cut that
    // ShownText makes.
    return CellText(GridCol(index), GridRow(index));
}

bool TScheduleModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid)) return false;
    // No dataChanged is emitted here: the table's observer announces the cell through
    // AnnounceCell.
    SetCellText(GridCol(index), GridRow(index), value.toString());
    return true;
}

QVariant TScheduleModel::ToolTip(int col, int row) const {
    // Calling an empty std::function would throw; an invalid QVariant tells the view there is no
    // tip.
    if (!ToolTipFor) return {};
    const QString text = ToolTipFor(col, row);
    return text.isEmpty() ? QVariant() : QVariant(text);
}

QVariant TScheduleModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role == Qt::ToolTipRole && orientation == Qt::Vertical && section >= 0 && FixedCols())
        return ToolTip(0, section + FixedRows());
    // Without a picture the code falls through to the role check below, which returns an invalid
    // value.
    if (role == Qt::DecorationRole && orientation == Qt::Vertical && section >= 0 && FixedCols())
        if (const QPixmap picture = MarkerPicture(section + FixedRows()); !picture.isNull()) return picture;
    if (role != Qt::DisplayRole || section < 0) return {};
    // An empty string, not the base class, answers when no row is fixed, since Qt's default would
    // show section numbers.
    if (orientation == Qt::Horizontal) return FixedRows() ? CellText(section + FixedCols(), 0) : QString();
    return FixedCols() ? MarkerWords(CellBytes(0, section + FixedRows())) : QString();
}

Qt::ItemFlags TScheduleModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}
