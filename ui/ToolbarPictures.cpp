#include "ui/ToolbarPictures.h"

#include <QPixmap>

#include "ui/WindowPictures.h"

QIcon ToolbarPicture(int buttonNumber, bool dark) {
    if (buttonNumber < 1 || buttonNumber > 7) return QIcon();
    const QString name =
        QStringLiteral("SpeedButton%1%2").arg(buttonNumber).arg(dark ? QStringLiteral("-dark") : QString());
    const QPixmap picture = CompiledPicture(name + QStringLiteral(".xpm"));
    if (picture.isNull()) return QIcon();
    // Qt greys the picture itself for the disabled state, and picks the sharp drawing
    // for a scaled screen.
    QIcon icon(picture);
    QPixmap sharp = CompiledPicture(name + QStringLiteral("@2x.xpm"));
    if (!sharp.isNull()) {
        sharp.setDevicePixelRatio(2.0);
        icon.addPixmap(sharp);
    }
    return icon;
}
