/*
 * Keeps a window's geometry as one entry of an INI file through QSettings, and works out a first
 * placement from plain rectangles alone.
 */
#include "ui/WindowGeometry.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QWidget>
#include <algorithm>

#include "storage/ProgramPlaces.h"

namespace {

const char* const kGeometryKey = "MainWindow/geometry";

QString PathName(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

}  // namespace

bool RestoreWindowGeometry(QWidget& window, const std::string& settingsFile) {
    // Anything but a regular file (a pipe would never end) is no settings file.
    if (settingsFile.empty() || !QFileInfo(PathName(settingsFile)).isFile()) return false;
    const QSettings settings(PathName(settingsFile), QSettings::IniFormat);
    const QByteArray geometry = settings.value(QString::fromLatin1(kGeometryKey)).toByteArray();
    // A missing entry reads as an empty array; restoreGeometry itself returns false for bytes it
    // cannot use.
    return !geometry.isEmpty() && window.restoreGeometry(geometry);
}

bool SaveWindowGeometry(const QWidget& window, const std::string& settingsFile) {
    if (settingsFile.empty() || !tarvimo::PrepareOwnFolderFor(settingsFile)) return false;
    QSettings settings(PathName(settingsFile), QSettings::IniFormat);
    settings.setValue(QString::fromLatin1(kGeometryKey), window.saveGeometry());
    // QSettings holds a new value back at first, so only after this sync does status() tell
    // whether the write worked.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

QRect FirstStartGeometry(const QRect& design, int wantedWidth, const QRect& available) {
    QRect placed = design;
    placed.setWidth(std::max(design.width(), wantedWidth));
    if (available.isEmpty()) return placed;
    placed.setWidth(std::min(placed.width(), available.width() * 9 / 10));
    placed.setHeight(std::min(placed.height(), available.height() * 9 / 10));
    // QRect's right() is left + width - 1, hence the + 1: with x from 0 to 1919 available and a
    // width of 1000, a left of 1200 becomes 920, and one of -50 becomes 0.
    placed.moveLeft(
        std::max(available.left(), std::min(placed.left(), available.right() + 1 - placed.width())));
    placed.moveTop(
        std::max(available.top(), std::min(placed.top(), available.bottom() + 1 - placed.height())));
    return placed;
}
