#include "ui/ProgramDrop.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QStatusBar>

#include "ui/MessageBoxes.h"
#include "ui/ProgramRows.h"
#include "ui/Unit1.h"
#include "ui/ScheduleModel.h"
#include "ui/grid/SortGrid.h"

namespace {

constexpr int kNoteMs = 5000;

}  // namespace

TProgramDrop::TProgramDrop(TForm1& form) : QObject(&form), form_(form) {
    form_.StringGrid1->viewport()->setAcceptDrops(true);
    form_.StringGrid1->viewport()->installEventFilter(this);
}

bool TProgramDrop::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return QObject::eventFilter(watched, event);
    auto* drop = static_cast<QDropEvent*>(event);
    if (DroppedUrls(*drop->mimeData()).isEmpty()) {
        drop->ignore();
        return true;
    }
    // The dropped files stay where they are: the rows only name them.
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (type == QEvent::Drop) TForm1::RunHandler([&] { Drop(*drop->mimeData()); });
    return true;
}

int TProgramDrop::Drop(const QMimeData& data) {
    TSortGrid* grid = form_.StringGrid1;
    TScheduleModel* model = form_.Model();
    QStringList refused;
    int added = 0;
    grid->HideEditor();
    for (const QUrl& url : DroppedUrls(data)) {
        const std::optional<TProgramRow> row = ProgramRowFor(url);
        if (!row) {
            refused << url.toDisplayString(QUrl::PreferLocalFile);
            continue;
        }
        form_.SpeedButton6Click();
        const int at = grid->Row();
        if (at < 1) break;
        const tarvimo::TColumnMap columns = tarvimo::ResolveColumns(form_.Table());
        const std::pair<int, QString> cells[] = {
            {columns.program, row->program},
            {columns.description, row->description},
            {columns.parameters, row->parameters},
        };
        for (const auto& [col, text] : cells) {
            if (text.isEmpty()) continue;
            model->SetCellText(col, at, text);
            form_.StringGrid1SetEditText(col, at, text);  // the column widens as for typing
        }
        // The rows were made by the user, not typed: nothing in them waits for a check.
        grid->TakeBaseline();
        ++added;
    }
    if (added > 0)
        form_.StatusBar1->showMessage(QStringLiteral("%1 Zeile(n) hinzugef\u00fcgt").arg(added), kNoteMs);
    if (!refused.isEmpty()) {
        TMessageBoxes::Error(
            &form_, QStringLiteral("Nicht hinzugef\u00fcgt"),
            QStringLiteral("Diese Pfade lassen sich nicht in die Zeitplandatei schreiben, "
                           "da sie Tabulatoren, Zeilenumbr\u00fcche oder Zeichen au\u00dferhalb "
                           "von Windows-1252 enthalten:\n") +
                refused.join(u'\n'));
    }
    return added;
}
