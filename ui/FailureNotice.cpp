#include "ui/FailureNotice.h"

#include <QSystemTrayIcon>
#include <QVariantMap>

#ifdef TARVIMO_HAVE_QTDBUS
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#endif

namespace {

constexpr const char* kService = "org.freedesktop.Notifications";

}  // namespace

TFailureNotice::TFailureNotice(std::function<QSystemTrayIcon*()> tray, QObject* parent)
    : QObject(parent), tray_(std::move(tray)) {}

bool TFailureNotice::NotifyOverBus(const QString& title, const QString& text) {
#ifdef TARVIMO_HAVE_QTDBUS
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return false;
    // A service the bus starts on demand counts as well as a running one.
    const QString service = QString::fromLatin1(kService);
    if (!bus.interface()->isServiceRegistered(service).value()) {
        const QDBusMessage list = bus.call(QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListActivatableNames")));
        if (list.arguments().isEmpty() || !list.arguments().first().toStringList().contains(service))
            return false;
    }
    QDBusMessage notify = QDBusMessage::createMethodCall(
        service, QStringLiteral("/org/freedesktop/Notifications"), service, QStringLiteral("Notify"));
    notify << QStringLiteral("Tarvimo") << 0u << QStringLiteral("tarvimo") << title << text << QStringList()
           << QVariantMap{{QStringLiteral("urgency"), QVariant::fromValue<uchar>(1)}} << -1;
    return bus.send(notify);
#else
    (void)title;
    (void)text;
    return false;
#endif
}

void TFailureNotice::Show(const QString& title, const QString& text) {
    if (NotifyOverBus(title, text)) return;
    QSystemTrayIcon* tray = tray_ ? tray_() : nullptr;
    if (tray && tray->isVisible() && QSystemTrayIcon::supportsMessages())
        tray->showMessage(title, text, QSystemTrayIcon::Warning);
}
