#include "ui/X11StartupNotice.h"

#include <QGuiApplication>

#ifdef TARVIMO_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#endif

#ifdef TARVIMO_HAVE_XCB
namespace {

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

// A value of the message as launchers write it: as it is, or, with a blank, a quote or a
// backslash in it, quoted with backslashes before quotes and backslashes.
QByteArray Value(const QByteArray& value) {
    if (!value.contains(' ') && !value.contains('"') && !value.contains('\\')) return value;
    QByteArray quoted = "\"";
    for (const char c : value) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

}  // namespace
#endif

namespace TX11StartupNotice {

bool SendRemove(const QString& startupId) {
#ifdef TARVIMO_HAVE_XCB
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 == nullptr || x11->connection() == nullptr || startupId.isEmpty()) return false;
    xcb_connection_t* connection = x11->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_atom_t begin = Atom(connection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = Atom(connection, "_NET_STARTUP_INFO");
    if (begin == XCB_ATOM_NONE || more == XCB_ATOM_NONE) return false;
    // The message with its closing NUL, in client messages of 20 bytes each: the first
    // of the one type, the rest of the other.
    const QByteArray message = "remove: ID=" + Value(startupId.toUtf8());
    const int length = static_cast<int>(message.size()) + 1;
    for (int sent = 0; sent < length; sent += 20) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = root;
        event.type = sent == 0 ? begin : more;
        std::memcpy(event.data.data8, message.constData() + sent, std::min(20, length - sent));
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char*>(&event));
    }
    xcb_flush(connection);
    return true;
#else
    (void)startupId;
    return false;
#endif
}

}  // namespace TX11StartupNotice
