#include "ToolbarPictures.h"

#include <QPixmap>

QIcon ToolbarPicture(int buttonNumber) {
    if (buttonNumber < 1 || buttonNumber > 7) return QIcon();
    QPixmap picture(QString(":/images/SpeedButton%1.xpm").arg(buttonNumber));
    if (picture.isNull()) return QIcon();
    // Qt greys the picture itself for the disabled state.
    return QIcon(picture);
}
