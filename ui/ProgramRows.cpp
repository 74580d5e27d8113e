/*
 * Turns a URL or a dropped MIME payload into the texts of a grid row. DroppedUrls picks out the
 * URLs and ProgramRowFor builds a row from one of them. Every row it returns has passed Checked,
 * which refuses an unstorable program or parameter text but only cleans up the description.
 */
#include "ui/ProgramRows.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeData>

#include "core/CellContent.h"
#include "core/Cp1252.h"
#include "core/DesktopLauncher.h"
#include "storage/DesktopEntry.h"

namespace {

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::optional<TProgramRow> Checked(TProgramRow row) {
    if (!StorableProgram(row.program) || !StorableProgram(row.parameters)) return std::nullopt;
    row.description = CellText(row.description);
    return row;
}

}  // namespace

bool StorableProgram(const QString& text) {
    // Goes by code points, not UTF-16 units, so a character outside the basic plane is judged once
    // as a whole and not as two surrogates.
    for (const char32_t c : text.toUcs4())
        if (tarvimo::IsCellControl(c) || tarvimo::CodePointToCp1252(c) < 0) return false;
    return true;
}

QString CellText(const QString& text) {
    QString cell = text;
    for (QChar& c : cell)
        if (tarvimo::IsCellControl(c.unicode())) c = u' ';
    return cell;
}

std::optional<TProgramRow> ProgramRowFor(const QUrl& url) {
    if (!url.isValid() || url.isEmpty()) return std::nullopt;
    if (!url.isLocalFile()) {
        const QString host = url.host();
        const QString name = url.fileName();
        return Checked({url.toString(QUrl::FullyEncoded), name.isEmpty() ? host : name, {}});
    }
    const QString path = url.toLocalFile();
    const QFileInfo file(path);
    if (file.suffix() == QStringLiteral("desktop")) {
        // An entry that cannot be read falls through, and the .desktop file's own path becomes the
        // program.
        if (const auto entry = tarvimo::ReadDesktopEntry(QFile::encodeName(path).toStdString())) {
            return Checked({FromUtf8(entry->program), FromUtf8(entry->name),
                            FromUtf8(tarvimo::JoinCommandLine(entry->arguments))});
        }
    }
    return Checked({path, file.fileName(), {}});
}

QList<QUrl> DroppedUrls(const QMimeData& data) {
    if (data.hasUrls()) return data.urls();
    const QString text = data.text().trimmed();
    if (text.isEmpty() || text.contains(u'\n')) return {};
    const QUrl url(text, QUrl::StrictMode);
    // A text such as C:/x parses with the scheme "c", so one-letter schemes are refused along with
    // text that has none.
    if (!url.isValid() || url.scheme().size() < 2) return {};
    return {url};
}
