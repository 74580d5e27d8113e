#pragma once
// TSortGrid: Qt's table view over a TGridModel, with the caption row as its horizontal
// header and the fixed first column as its vertical header. On top of the stock view it
// adds what the program's rules need: edit masks, a validation baseline with a
// cell-validate hook, Escape in the editor cancelling its edit, column and row moves by
// dragging header sections that move the model's cells (the headers themselves always
// show the model's order), and sorting from the header. Tab and Shift+Tab go to the next
// and the previous cell, from the grid and from an open editor alike (which then goes on
// editing there), with the check of the cell left. It knows nothing of what the cells
// mean; the form attaches its handlers.
//
// Cells are addressed in grid coordinates: (col, row), row 0 the caption row, col 0 the
// fixed column.
//
// Every row is kRowHeight high (a fixed header section size), so scrolling and hit tests
// cost the same at any number of rows.

#include <QPointer>
#include <QTableView>

#include "ui/grid/CellPainter.h"
#include "ui/grid/GridDelegate.h"
#include "ui/grid/GridHeaders.h"
#include "ui/grid/GridModel.h"

class QAbstractButton;
class QLineEdit;
class QPainter;

class TSortGrid : public QTableView, private TCellHost, private THeaderHost {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 17;

    explicit TSortGrid(QWidget* parent = nullptr);
    ~TSortGrid() override;

    void SetGridModel(TGridModel* model);
    TGridModel* GridModel() const override { return model_; }

    // Asked before each cell is drawn (the fixed ones too); none draws every cell's text.
    void SetCellPainter(TCellPainter* painter) { cellPainter_ = painter; }

    // The current cell (always a non-fixed cell).
    int Col() const;
    int Row() const;
    // Makes a cell current as a keyboard move does (the validation check included).
    void SetCurrentCell(int col, int row);

    int ColWidth(int col) const;
    // A column that shows the sort arrow is set no narrower than SortedColumnWidth: the
    // arrow moves its caption right and must not push it out. Dragging its border still can.
    void SetColWidth(int col, int width);

    // The room the columns right of the fixed one have in the grid when it is `gridWidth`
    // wide: its frame, the fixed column and a vertical scroll bar taken off; and the other
    // way round, how wide the grid must be to give them `room`.
    int ColumnRoom(int gridWidth) const { return gridWidth - ColumnChrome(); }
    int GridWidthFor(int room) const { return room + ColumnChrome(); }

    // Where a cell is on screen: the widget that receives presses on it and the cell's
    // rectangle in that widget's coordinates (an empty rectangle when not shown).
    QWidget* CellWidget(int col, int row) const;
    QRect CellRect(int col, int row) const;

    bool EditorMode() const;
    QLineEdit* Editor() const;
    // Opens the editor on the current cell (as F2 does).
    void ShowEditor();
    // Closes an open editor, keeping what it holds (the cell already has it).
    void HideEditor() { CloseOpenEditor(); }

    // Room the sort arrow takes in front of a caption.
    static constexpr int kSortArrowWidth = TGridHeader::kSortArrowWidth;
    // Whether the header shows the sort arrow over this column.
    bool SortArrowAt(int col) const override;
    // The room of the arrow and the whole caption after it, with the margin the start's
    // fit leaves around a text.
    int SortedColumnWidth(int col) const;
    int SortColumn() const { return sortColumn_; }
    bool SortAscending() const { return sortAscending_; }
    // What a sort click does: flips the direction, sorts the data rows by the column, and
    // widens the column where its caption and the arrow do not fit.
    void SortByColumn(int col);

    // Rows inserted or removed by commands: the pending check runs first, a new
    // baseline is taken after.
    void InsertRow(int index);
    void DeleteRow(int index);

    // The validation check, and the baseline it compares against.
    void ValidateCell();
    void TakeBaseline();
    // What the cell being checked held, and Modified, when the baseline was taken: for a
    // check whose verdict comes later to put them back.
    const QString& BaseText() const { return baseText_; }
    bool BaseModified() const { return baseModified_; }
    // The table was saved as it stands, a text still waiting for its check included: a
    // later rejection, or Escape in the editor, puts the old text back into a table that
    // no longer matches the file, so it leaves the table changed.
    void TableSaved();

    // The mask notation above in Qt's notation, '_' showing unfilled positions.
    static QString QtInputMask(const QString& mask, char dateSeparator, char timeSeparator);

    // Draws one cell's content as the grid does: the text from 2 pixels right of the
    // left edge and 2 below the top (after the sort arrow in the caption row), or the
    // cell painter's own drawing.
    void PaintCell(QPainter& painter, int col, int row, const QRect& rect, bool header,
                   bool selected) override;

signals:
    // The grid's events, for the form's handlers; connected directly, so a handler's
    // changes to a reference argument reach the grid. OnGetEditMask runs each time an
    // editor opens; the mask uses '0' for a required digit, '9' for an optional one, '/'
    // and ':' for the locale's date and time separators, everything else literal.
    // OnSetEditText runs after each change the user makes in the editor has reached the
    // cell, and when a changed editor closes.
    void OnGetEditMask(int col, int row, QString& mask);
    void OnSetEditText(int col, int row, const QString& value);
    void OnCellValidate(int col, int row, QString& value, bool& valid);
    // Every mouse button pressed over the grid, after the grid's own press handling;
    // (-1, -1) outside every cell. A left press on a cell of the fixed column is reported
    // at its release, and not at all when it became a row move.
    void OnMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int col, int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;

private:
    // TCellHost
    QWidget* CreateEditor(QWidget* parent, const QModelIndex& index) override;
    void PaintCell(QPainter& painter, const QModelIndex& index, const QRect& rect, bool selected) override;
    QSize CellSizeHint(const QModelIndex& index) const override;
    void EditorEnter(TCellEditor* editor) override;
    void EditorTab(TCellEditor* editor, bool forward) override;

    void EditorTextEdited(TCellEditor* editor);
    void CloseOpenEditor();
    void OnFocusChanged(QWidget* old, QWidget* now);
    bool OwnsWidget(QWidget* widget) const;
    bool HasGridFocus() const;
    void FireMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int col, int row);
    void HandleCellPress(QMouseEvent* event);
    bool HeaderMouse(Qt::Orientation orientation, QMouseEvent* event);
    bool CornerMouse(QMouseEvent* event);
    bool SortReleaseAllowed(const QMouseEvent* event) const;
    void OnSectionMoved(Qt::Orientation orientation, int oldVisual, int newVisual);
    void OnModelReset();
    void UpdateFixedParts();
    // What of the grid's width the columns right of the fixed one cannot have.
    int ColumnChrome() const;

    TGridModel* model_ = nullptr;
    TCellPainter* cellPainter_ = nullptr;
    QAbstractButton* corner_ = nullptr;
    QPointer<TCellEditor> editor_;

    // Validation baseline.
    int baseCol_ = -1, baseRow_ = -1;
    QString baseText_;
    bool baseModified_ = false;
    bool focused_ = false;
    bool checking_ = false;

    int sortColumn_ = 0;
    bool sortAscending_ = true;
    bool editingAtPress_ = false;
    bool editorLostToPress_ = false;
    Qt::MouseButton sortPressButton_ = Qt::NoButton;
    Qt::MouseButton cornerPressButton_ = Qt::NoButton;

    // A left press on the fixed column, reported at release unless it became a drag.
    struct TPendingPress {
        bool active = false;
        int row = -1;
        Qt::KeyboardModifiers shift;
        QPoint pos;
    } pendingMarker_;

    bool revertingMove_ = false;
    bool restructuring_ = false;
};
