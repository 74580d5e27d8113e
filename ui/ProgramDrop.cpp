/*
 * Turns files dropped on the grid into schedule rows. An event filter on the grid's viewport
 * accepts a drag only when it carries usable URLs; the drop itself then adds one row per URL below
 * the current one and fills its cells through the table edits. URLs that give no row are collected
 * and reported together at the end.
 */
#include "ui/ProgramDrop.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QStatusBar>

#include "ui/MessageBoxes.h"
#include "ui/ProgramRows.h"
#include "ui/RunHandler.h"
#include "ui/TableEdits.h"
#include "ui/grid/SortGrid.h"

namespace {

constexpr int kNoteMs = 5000;

}  // namespace

TProgramDrop::TProgramDrop(QWidget& window, TSortGrid& grid, TTableEdits& edits, QStatusBar& statusBar)
    : QObject(&window), window_(window), grid_(grid), edits_(edits), statusBar_(statusBar) {
    grid_.viewport()->setAcceptDrops(true);
    grid_.viewport()->installEventFilter(this);
}

bool TProgramDrop::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return QObject::eventFilter(watched, event);
    // Drag enter and drag move events derive from QDropEvent, so the cast holds for all three
    // types.
    auto* drop = static_cast<QDropEvent*>(event);
    if (DroppedUrls(*drop->mimeData()).isEmpty()) {
        drop->ignore();
        return true;
    }
    // The dropped files stay where they are: the rows only name them.
    drop->setDropAction(Qt::CopyAction);
    // Plain accept() keeps the copy action just set; acceptProposedAction() would put the source's
    // proposal back.
    drop->accept();
    if (type == QEvent::Drop) RunHandler([&] { Drop(*drop->mimeData()); });
    return true;
}

// Returns the number of rows added. One refused URL does not stop the others: of three with one
// refused, two rows are added, and both the status note and the error box appear.
int TProgramDrop::Drop(const QMimeData& data) {
    QStringList refused;
    int added = 0;
    grid_.HideEditor();
    for (const QUrl& url : DroppedUrls(data)) {
        const std::optional<TProgramRow> row = ProgramRowFor(url);
        if (!row) {
            refused << url.toDisplayString(QUrl::PreferLocalFile);
            continue;
        }
        edits_.AddRowBelowCurrent();
        // The added row is expected to be the current one now, so the next goes below it and the
        // rows keep the order of the drop.
        const int at = grid_.Row();
        if (at < 1) break;
        const tarvimo::TColumnMap columns = tarvimo::ResolveColumns(edits_.Table());
        const std::pair<int, QString> cells[] = {
            {columns.program, row->program},
            {columns.description, row->description},
            {columns.parameters, row->parameters},
        };
        for (const auto& [col, text] : cells) {
            if (!text.isEmpty()) edits_.PutText(col, at, text);
        }
        // The rows were made by the user, not typed: nothing in them waits for a check.
        grid_.TakeBaseline();
        ++added;
    }
    if (added > 0) statusBar_.showMessage(QStringLiteral("%1 Zeile(n) hinzugef\u00fcgt").arg(added), kNoteMs);
    if (!refused.isEmpty()) {
        TMessageBoxes::Error(&window_, QStringLiteral("Nicht hinzugef\u00fcgt"),
                             QStringLiteral("Diese Pfade lassen sich nicht in die Zeitplandatei schreiben, "
                                            "da sie Steuerzeichen (etwa Tabulatoren oder "
                                            "Zeilenumbr\u00fcche) oder Zeichen au\u00dferhalb "
                                            "von Windows-1252 enthalten:\n") +
                                 refused.join(u'\n'));
    }
    return added;
}
