#pragma once
// What the window tests share: the schedule file's header line, whole-file reads and
// writes, and the table's cells as the window shows them.
#include <QString>
#include <QStringList>
#include <fstream>
#include <iterator>
#include <string>

#include "ScheduleModel.h"
#include "Unit1.h"

inline const char* const kHeader = "\tBeschreibung\tProgramm\tAusf\xFChrung\tZyklus\tParameter\r\n";

inline std::string ReadFile(const QString& name) {
    std::ifstream in(name.toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const QString& name, const std::string& bytes) {
    std::ofstream out(name.toStdString(), std::ios::binary);
    out << bytes;
}

inline QString Cell(TForm1& form, int col, int row) {
    return TScheduleModel::BytesToText(form.Table().GetCell(col, row));
}

// The data rows' texts of one column.
inline QStringList Column(TForm1& form, int col) {
    QStringList texts;
    for (int row = 1; row < form.Table().RowCount(); ++row) texts << Cell(form, col, row);
    return texts;
}
