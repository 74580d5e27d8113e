#pragma once
// The main window's size and place between runs, kept in the window's settings file
// (WindowSettingsPathFor in storage/ProgramPlaces.h) when it closes and taken again at the
// next start, and its size at a start that finds none.

#include <QRect>
#include <string>

class QWidget;

// Puts `window` where it was when it last closed, as kept in `settingsFile`: its size, its
// place where the window system lets a program choose it, and whether it was maximised,
// within the screens there are now. False when nothing usable was kept (no file, not a
// regular file, no entry); the window is left as it was.
bool RestoreWindowGeometry(QWidget& window, const std::string& settingsFile);

// Keeps the window's size and place in `settingsFile`, which only this program writes
// (an installed copy's folder is made first). False when it could not be written.
bool SaveWindowGeometry(const QWidget& window, const std::string& settingsFile);

// The window's geometry at a start without any kept: the design's `design`, wider where
// its content wants `wantedWidth`, but no larger than nine tenths of the screen's
// `available` room, and moved left or up as far as it takes to stay on it.
QRect FirstStartGeometry(const QRect& design, int wantedWidth, const QRect& available);
