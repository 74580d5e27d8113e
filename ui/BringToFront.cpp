#include "ui/BringToFront.h"

#include <QGuiApplication>
#include <QWidget>

#include "ui/Systray.h"

void BringToFront(QWidget& window, TSystray& tray, const TActivation& activation) {
    // Qt's Wayland client spends the token from here at the next activation request and
    // removes it again. Under X11 window managers honour the activation the toolkit asks
    // for (_NET_ACTIVE_WINDOW from the application); Qt has no public way to spend a
    // startup id on a window that is already mapped.
    if (QGuiApplication::platformName().startsWith(QStringLiteral("wayland")) &&
        !activation.waylandToken.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", activation.waylandToken.toUtf8());
    if (tray.IconShown()) {
        tray.Restore();
        return;
    }
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}
