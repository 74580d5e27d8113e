#pragma once
// Rows made from a program named outside the grid: a file or URL dropped onto it, or a
// file chosen in a dialog. A cell keeps Windows-1252 bytes and never a control character
// (the cell rule, core/CellContent.h), so a program text that cannot be kept exactly is
// refused: a changed path would start something else, or nothing.

#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

struct TProgramRow {
    QString program;
    QString description;
    QString parameters;
};

// Whether the text can stand in a "Programm" cell as it is.
bool StorableProgram(const QString& text);

// A free text for a cell: control characters become blanks.
QString CellText(const QString& text);

// The row for a dropped or chosen item: the local path or the URL as the program, the
// file name (or the host) as the description; a desktop entry gives its program, its
// arguments as parameters and its name. nullopt when the program cannot be stored.
std::optional<TProgramRow> ProgramRowFor(const QUrl& url);

// What a drop carries: its URLs, or a text holding one URL (a browser's dragged link).
QList<QUrl> DroppedUrls(const class QMimeData& data);
