#include "ui/ToolbarPictures.h"

#include <QPixmap>

QIcon ToolbarPicture(int buttonNumber) {
    if (buttonNumber < 1 || buttonNumber > 7) return QIcon();
    QPixmap picture(QString(":/images/SpeedButton%1.xpm").arg(buttonNumber));
    if (picture.isNull()) return QIcon();
    // Qt greys the picture itself for the disabled state, and picks the sharp drawing
    // for a scaled screen.
    QIcon icon(picture);
    QPixmap sharp(QString(":/images/SpeedButton%1@2x.xpm").arg(buttonNumber));
    if (!sharp.isNull()) {
        sharp.setDevicePixelRatio(2.0);
        icon.addPixmap(sharp);
    }
    return icon;
}
