#pragma once
// The window's own pictures, compiled in from resources/ (drawn by
// draw-window-images.py): the application icon and the grid's marker images, each with
// a drawing at twice the size for screens scaled by 2.

#include <QIcon>
#include <QList>
#include <QPixmap>

// The application icon: the compiled-in drawings of the watch, the same the installed
// theme icon is made from.
QIcon ApplicationIcon();

// The four 16 x 16 marker images (ticked, ticked and waiting, off and waiting, off), cut
// from the strip for a screen of the given pixel ratio: above 1 the 32 x 32 drawings,
// marked with ratio 2 so they take the same room.
QList<QPixmap> MarkerImages(qreal devicePixelRatio);
