#pragma once
// The notification-area life of the main window. Once attached, every minimise of the
// window hides it (and with it its taskbar entry) and shows one icon, the window's
// icon, without tool tip or menu. The restore gesture on the icon shows the window
// again in the foreground, where it was, and removes the icon.
//
// The restore gesture depends on how the desktop hosts the icon:
// - an X11 embedding tray (XEmbed) reports clicks as they are: a double-click restores,
//   a single click does nothing;
// - a StatusNotifierItem host (KDE Plasma, GNOME's AppIndicator extension) reports only
//   an activation, never a double-click: there the activation restores, or the window
//   could never come back.
// Qt picks StatusNotifierItem when the session bus has the service
// org.kde.StatusNotifierWatcher with a host registered at the first tray request and
// keeps that choice for the run; this class asks the same question at the same moment
// and keeps its answer. Qt keeps a "no" for the run as well, and on Wayland it has no
// other tray: so Qt is asked only once a host runs (or under X11, where it also looks
// for an embedding tray each time), or a host that starts after Tarvimo would never
// get the icon.
//
// Where the desktop has no notification area the window is minimised normally and
// stays on the taskbar, so it is never lost. Whether there is one is asked again when the
// desktop announces a change (TTrayHostWatch): a window in the tray whose host went away
// comes back as an ordinary minimised window, and an ordinarily minimised window goes
// into a tray that appeared.

#include <QObject>
#include <QSystemTrayIcon>
#include <functional>

class QWidget;
class TTrayHostWatch;

class TSystray : public QObject {
    Q_OBJECT
public:
    explicit TSystray(QObject* parent = nullptr);
    ~TSystray() override;

    // Watches the window's minimise from now on. One window at a time.
    void Attach(QWidget* mainWindow);

    // The window's minimise, for the program's own use (the start switch "/m"): into
    // the tray when there is one, otherwise an ordinary minimise.
    void Minimize();
    // Back from the tray: the window shown where it was, in front, the icon gone.
    // Does nothing while no icon is shown.
    void Restore();

    bool IconShown() const { return iconShown_; }
    // What tells of a notification area coming or going.
    TTrayHostWatch* HostWatch() const { return hostWatch_; }

    // Asks TrayAvailable again and follows a change (each announcement of the desktop's
    // calls it; tests too).
    void CheckTrayAvailability();
    // The one icon, created at the first minimise into the tray (null before).
    QSystemTrayIcon* TrayIcon() const { return icon_; }

    // While false, minimising stays ordinary and the icon ignores the mouse.
    bool Enabled = true;

    // Where the tests stand in for the desktop. The defaults ask Qt whether a
    // notification area exists and the session bus whether a StatusNotifierItem host
    // is registered.
    std::function<bool()> TrayAvailable;
    std::function<bool()> StatusNotifierHost;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void IconActivated(QSystemTrayIcon::ActivationReason reason);
    void IntoTray();
    bool RestoreGesture(QSystemTrayIcon::ActivationReason reason);

    QWidget* window_ = nullptr;
    TTrayHostWatch* hostWatch_ = nullptr;
    QSystemTrayIcon* icon_ = nullptr;
    bool iconShown_ = false;
    Qt::WindowStates stateBefore_ = Qt::WindowNoState;
    bool minimizedWithoutTray_ = false;  // minimised the ordinary way, not activated since
    bool trayKnown_ = false;             // trayAvailable_ holds an answer
    bool trayAvailable_ = false;
    int statusNotifier_ = -1;  // -1 not asked yet, else the cached answer
};
