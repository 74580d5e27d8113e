#pragma once
// The window's own pictures, compiled in from resources/ (drawn by
// draw-window-images.py): the application icon and the grid's marker images, each with
// a drawing at twice the size for screens scaled by 2; the marker images also drawn for
// a dark theme. Which drawings a palette takes is decided here, for the toolbar too.

#include <QIcon>
#include <QList>
#include <QPixmap>
#include <functional>

class QPalette;
class QWidget;

// One of the compiled-in drawings (":/images/" + name, an XPM file), null when there is
// none. Read as the XPM it is: a reader left to guess a picture's format loads every
// image format plugin installed to ask each of them first.
QPixmap CompiledPicture(const QString& name);

// The application icon: the compiled-in drawings of the watch, the same the installed
// theme icon is made from.
QIcon ApplicationIcon();

// Whether the pictures take their dark-theme drawings, whose dark shapes are drawn light:
// when the palette's window colour is dark (its lightness below the middle), where black
// on the window's colour would hardly show.
bool WantsDarkPictures(const QPalette& palette);

// The four 16 x 16 marker images (ticked, ticked and waiting, off and waiting, off), cut
// from the strip for a screen of the given pixel ratio: above 1 the 32 x 32 drawings,
// marked with ratio 2 so they take the same room.
QList<QPixmap> MarkerImages(qreal devicePixelRatio, bool dark);

// Calls `changed` after every change of the window's palette (the desktop's theme
// switched while the program runs), as long as the window lives.
void FollowPalette(QWidget& window, std::function<void()> changed);
