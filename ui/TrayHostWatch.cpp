/*
 * Merges two sources into the one changed() signal. Bus signals emit it directly through
 * BusChanged, while X11 events are picked out in the native event filter and emit it through the
 * event queue. The filter compares events with the two atoms interned in the constructor and with
 * the owner window FollowTrayOwner stored last, so the atoms come before the first call of that
 * method. Without a session bus or an X11 connection, that half stays silent.
 */
#include "ui/TrayHostWatch.h"

#include <QGuiApplication>

#ifdef TARVIMO_HAVE_QTDBUS
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#endif

#ifdef TARVIMO_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string>
#endif

namespace {

#ifdef TARVIMO_HAVE_QTDBUS
const char kWatcher[] = "org.kde.StatusNotifierWatcher";
#endif

#ifdef TARVIMO_HAVE_XCB
xcb_connection_t* X11Connection() {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

// The screen Qt shows its windows on: the one DISPLAY names (":0.1"), else the first.
int ScreenNumber() {
    const QString display = qEnvironmentVariable("DISPLAY");
    const int dot = display.lastIndexOf(QLatin1Char('.'));
    // A dot before the last colon belongs to the host name: "my.host:0" gives 0, while ":0.1"
    // gives 1.
    if (dot < 0 || dot < display.lastIndexOf(QLatin1Char(':'))) return 0;
    bool ok = false;
    const int screen = display.mid(dot + 1).toInt(&ok);
    return ok && screen >= 0 ? screen : 0;
}

xcb_atom_t Atom(xcb_connection_t* connection, const std::string& name) {
    // The 0 creates the atom if it does not exist yet, so a tray that starts later can still be
    // matched. The reply belongs to the caller, hence the free, which accepts null too.
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, name.size(), name.c_str()), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}
#endif

}  // namespace

TTrayHostWatch::TTrayHostWatch(QObject* parent) : QObject(parent) {
#ifdef TARVIMO_HAVE_QTDBUS
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        auto* names = new QDBusServiceWatcher(QString::fromLatin1(kWatcher), bus,
                                              QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(names, &QDBusServiceWatcher::serviceOwnerChanged, this, &TTrayHostWatch::BusChanged);
        // A host can come or go while the watcher keeps its name, which the owner watch above
        // would not show.
        for (const char* signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
            bus.connect(QString::fromLatin1(kWatcher), QStringLiteral("/StatusNotifierWatcher"),
                        QString::fromLatin1(kWatcher), QString::fromLatin1(signal), this, SLOT(BusChanged()));
    }
#endif
#ifdef TARVIMO_HAVE_XCB
    // Qt listens on the root window for the same message, for its own tray icons.
    if (xcb_connection_t* connection = X11Connection()) {
        managerAtom_ = Atom(connection, "MANAGER");
        selectionAtom_ = Atom(connection, "_NET_SYSTEM_TRAY_S" + std::to_string(ScreenNumber()));
        // A tray already running announces itself no more, so its owner is asked for once here.
        FollowTrayOwner();
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
#endif
}

TTrayHostWatch::~TTrayHostWatch() {
    if (QCoreApplication::instance() != nullptr) QCoreApplication::instance()->removeNativeEventFilter(this);
}

void TTrayHostWatch::BusChanged() {
    emit changed();
}

// Qt hears of the tray's window from the same event, after this filter: asked at once,
// it would still answer as before.
void TTrayHostWatch::ChangedLater() {
    QMetaObject::invokeMethod(this, &TTrayHostWatch::changed, Qt::QueuedConnection);
}

void TTrayHostWatch::FollowTrayOwner() {
#ifdef TARVIMO_HAVE_XCB
    xcb_connection_t* connection = X11Connection();
    if (connection == nullptr || selectionAtom_ == XCB_ATOM_NONE) return;
    xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, selectionAtom_), nullptr);
    trayOwner_ = reply != nullptr ? reply->owner : xcb_window_t{XCB_WINDOW_NONE};
    std::free(reply);
    // With no owner stored, the filter skips destroy events until the next MANAGER message leads
    // back here.
    if (trayOwner_ == XCB_WINDOW_NONE) return;
    // The structure events of the owner's window bring its destruction.
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, trayOwner_, XCB_CW_EVENT_MASK, &mask);
    // xcb buffers requests; unsent, this one would bring no destroy event.
    xcb_flush(connection);
#endif
}

bool TTrayHostWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
#ifdef TARVIMO_HAVE_XCB
    if (eventType != "xcb_generic_event_t" || message == nullptr) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The high bit marks an event sent by another client, as the MANAGER message is: 0xA1 becomes
    // 0x21, a client message.
    const int type = event->response_type & ~0x80;
    if (type == XCB_CLIENT_MESSAGE) {
        const auto* client = static_cast<const xcb_client_message_event_t*>(message);
        // The second data word names the selection taken, so managers of other selections or other
        // screens' trays are passed over.
        if (client->type != managerAtom_ || client->format != 32 || client->data.data32[1] != selectionAtom_)
            return false;
        FollowTrayOwner();
        ChangedLater();
    } else if (type == XCB_DESTROY_NOTIFY && trayOwner_ != XCB_WINDOW_NONE) {
        const auto* destroyed = static_cast<const xcb_destroy_notify_event_t*>(message);
        if (destroyed->window != trayOwner_) return false;
        trayOwner_ = XCB_WINDOW_NONE;
        ChangedLater();
    }
#else
    Q_UNUSED(eventType);
    Q_UNUSED(message);
#endif
    // False in every case: Qt must still handle these events itself.
    return false;
}
