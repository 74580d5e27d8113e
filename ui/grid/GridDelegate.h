#pragma once
// The grid's in-place editor and the delegate that opens it and draws the data cells.

#include <QLineEdit>
#include <QStyledItemDelegate>

class QInputMethodEvent;

// An input method may hand over the Tab key as text: then `receiver` gets the key
// instead, and the answer is true.
bool TypedTabAsKey(QWidget* receiver, QInputMethodEvent* event);

// The in-place editor: remembers its cell, its mask, whether the user changed anything,
// and what the cell and the table's Modified were when it opened (Escape brings them back).
class TCellEditor final : public QLineEdit {
public:
    TCellEditor(QWidget* parent, int col, int row, const QString& mask)
        : QLineEdit(parent), col(col), row(row), mask(mask) {}

    // The text handed to the cell: with a mask, unfilled positions as blanks, and a
    // trailing part after the mask's last blank left out when all its positions are
    // unfilled (a date without its time).
    QString HandedText() const;

    const int col;
    const int row;
    const QString mask;
    bool loaded = false;
    bool edited = false;
    QString openText;
    bool openModified = false;

protected:
    // A Tab handed over by an input method leaves the cell as the key does.
    void inputMethodEvent(QInputMethodEvent* event) override;
    // Insert and the keys that delete words or the rest of the line are the text's while
    // the editor is open, whatever the window's shortcuts say.
    bool event(QEvent* event) override;
};

// What the delegate hands on to its grid, which opens, draws and closes the cells.
class TCellHost {
public:
    virtual QWidget* CreateEditor(QWidget* parent, const QModelIndex& index) = 0;
    virtual void PaintCell(QPainter& painter, const QModelIndex& index, const QRect& rect, bool selected) = 0;
    virtual QSize CellSizeHint(const QModelIndex& index) const = 0;
    // Enter, and Tab or Shift+Tab (forward false), in an open editor.
    virtual void EditorEnter(TCellEditor* editor) = 0;
    virtual void EditorTab(TCellEditor* editor, bool forward) = 0;

protected:
    ~TCellHost() = default;
};

class TGridDelegate final : public QStyledItemDelegate {
public:
    TGridDelegate(TCellHost& host, QObject* parent);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override {
        return host_.CreateEditor(parent, index);
    }
    // Loads the cell once: the cell follows the editor keystroke by keystroke, and the
    // view's refresh after each write must not put the caret back.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    // The cell already holds every keystroke.
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex&) const override {
        editor->setGeometry(option.rect);
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        return host_.CellSizeHint(index);
    }

protected:
    // Enter in the editor is the grid's: it validates and closes. Tab and Shift+Tab are
    // the grid's too: they leave the cell whatever the editor holds, also a date whose
    // mask is not filled, which the stock delegate would keep the editor open for.
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    TCellHost& host_;
};
