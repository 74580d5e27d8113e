#include "ui/WindowPictures.h"

#include <QBitmap>
#include <QColor>


QIcon ApplicationIcon() {
    QIcon drawn(QStringLiteral(":/images/MAINICON.xpm"));
    QPixmap sharp(QStringLiteral(":/images/MAINICON@2x.xpm"));
    if (!sharp.isNull()) drawn.addPixmap(sharp);
    // The installed theme icon is drawn from the same pictures; searching the icon themes
    // for it would only cost the start a few milliseconds.
    return drawn;
}

QList<QPixmap> MarkerImages(qreal devicePixelRatio) {
    const bool sharp = devicePixelRatio > 1.0;
    QPixmap strip(sharp ? QStringLiteral(":/images/EXPMGR_STATE@2x.xpm")
                        : QStringLiteral(":/images/EXPMGR_STATE.xpm"));
    QList<QPixmap> images;
    if (strip.isNull()) return images;
    // The strip's olive background is what the cut images leave transparent.
    strip.setMask(strip.createMaskFromColor(QColor(128, 128, 0)));
    const int side = sharp ? 32 : 16;
    for (int x = 0; x + side <= strip.width(); x += side) {
        QPixmap image = strip.copy(x, 0, side, side);
        image.setDevicePixelRatio(sharp ? 2.0 : 1.0);
        images.append(image);
    }
    return images;
}
