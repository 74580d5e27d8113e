#include "ui/Systray.h"

#include <QApplication>
#include <QGuiApplication>
#include <QStyle>
#include <QTimer>
#include <QWidget>
#include <QWindowStateChangeEvent>

#ifdef TARVIMO_HAVE_QTDBUS
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#endif

#include "ui/TrayHostWatch.h"

namespace {

// A StatusNotifierItem watcher with a host behind it: the question Qt asks.
bool WatcherRegistered() {
#ifdef TARVIMO_HAVE_QTDBUS
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
    if (!bus.isConnected() || bus.interface() == nullptr ||
        !bus.interface()->isServiceRegistered(watcher).value())
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(watcher, QStringLiteral("/StatusNotifierWatcher"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << watcher << QStringLiteral("IsStatusNotifierHostRegistered");
    const QDBusMessage answer = bus.call(get, QDBus::Block, 1000);
    return answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty() &&
           answer.arguments().first().value<QDBusVariant>().variant().toBool();
#else
    return false;
#endif
}

bool NotificationAreaAvailable() {
    if (WatcherRegistered()) return QSystemTrayIcon::isSystemTrayAvailable();
    return QGuiApplication::platformName() == QStringLiteral("xcb") &&
           QSystemTrayIcon::isSystemTrayAvailable();
}

}  // namespace

TSystray::TSystray(QObject* parent) : QObject(parent) {
    setObjectName("Systray1");
    TrayAvailable = NotificationAreaAvailable;
    StatusNotifierHost = WatcherRegistered;
    hostWatch_ = new TTrayHostWatch(this);
    connect(hostWatch_, &TTrayHostWatch::changed, this, &TSystray::CheckTrayAvailability);
}

void TSystray::CheckTrayAvailability() {
    if (window_ == nullptr) return;
    const bool available = TrayAvailable();
    const bool changed = trayKnown_ && available != trayAvailable_;
    trayKnown_ = true;
    trayAvailable_ = available;
    if (!changed) return;
    if (!available && iconShown_) {
        // The host went away with the icon: the window must stay reachable.
        icon_->hide();
        iconShown_ = false;
        window_->setWindowState(stateBefore_ | Qt::WindowMinimized);
        window_->show();
    } else if (available && Enabled && !iconShown_ && window_->isVisible() &&
               (window_->isMinimized() || minimizedWithoutTray_)) {
        // A Wayland compositor never tells a window that it is minimised: what counts
        // there is the minimise the program asked for and the user did not undo.
        stateBefore_ = window_->windowState() & ~Qt::WindowMinimized;
        IntoTray();
    }
}

TSystray::~TSystray() {
    if (icon_ != nullptr) icon_->hide();
}

void TSystray::Attach(QWidget* mainWindow) {
    if (window_ != nullptr) window_->removeEventFilter(this);
    window_ = mainWindow;
    if (window_ == nullptr) return;
    window_->installEventFilter(this);
    // The answer a later announcement is measured against.
    CheckTrayAvailability();
}

bool TSystray::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::WindowStateChange) {
        auto* change = static_cast<QWindowStateChangeEvent*>(event);
        bool nowMinimized = window_->windowState().testFlag(Qt::WindowMinimized);
        bool wasMinimized = change->oldState().testFlag(Qt::WindowMinimized);
        if (nowMinimized && !wasMinimized && Enabled && !iconShown_) {
            if (TrayAvailable()) {
                stateBefore_ = change->oldState();
                // Hiding from inside the window system's state change confuses some
                // window managers; the hide follows as soon as this event is done.
                IntoTray();
            } else {
                minimizedWithoutTray_ = true;
            }
        }
    } else if (watched == window_ && event->type() == QEvent::WindowActivate) {
        // Back in use: a tray that appears later leaves it where it is.
        minimizedWithoutTray_ = false;
    }
    return QObject::eventFilter(watched, event);
}

void TSystray::Minimize() {
    if (window_ == nullptr) return;
    if (Enabled && !iconShown_ && TrayAvailable()) {
        stateBefore_ = window_->windowState() & ~Qt::WindowMinimized;
        IntoTray();
    } else if (!iconShown_) {
        window_->showMinimized();
        minimizedWithoutTray_ = true;
    }
}

void TSystray::IntoTray() {
    if (icon_ == nullptr) {
        // The host protocol is settled now, when Qt settles it too.
        if (statusNotifier_ < 0) statusNotifier_ = StatusNotifierHost() ? 1 : 0;
        icon_ = new QSystemTrayIcon(this);
        icon_->setObjectName("Systray1Icon");
        connect(icon_, &QSystemTrayIcon::activated, this, &TSystray::IconActivated);
    }
    QIcon picture = window_->windowIcon();
    if (picture.isNull()) picture = QApplication::windowIcon();
    if (picture.isNull())  // never an invisible icon: it is the only way back
        picture = QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
    icon_->setIcon(picture);
    icon_->show();
    iconShown_ = true;
    minimizedWithoutTray_ = false;
    QTimer::singleShot(0, this, [this] {
        if (iconShown_ && window_ != nullptr) window_->hide();
    });
}

bool TSystray::RestoreGesture(QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::DoubleClick) return true;
    // A StatusNotifierItem host reports its click as Trigger and never a double-click;
    // an embedding tray reports Trigger for the single click, which does nothing.
    return reason == QSystemTrayIcon::Trigger && statusNotifier_ == 1;
}

void TSystray::IconActivated(QSystemTrayIcon::ActivationReason reason) {
    if (Enabled && RestoreGesture(reason)) Restore();
}

void TSystray::Restore() {
    if (!iconShown_ || window_ == nullptr) return;
    icon_->hide();
    iconShown_ = false;
    window_->setWindowState(stateBefore_ & ~Qt::WindowMinimized);
    window_->show();
    window_->raise();
    window_->activateWindow();
}
