#include "ui/WaylandActivation.h"

#include <QGuiApplication>
#include <QWindow>

#ifdef TARVIMO_HAVE_WAYLAND_ACTIVATION
#include <qpa/qplatformnativeinterface.h>
#include <wayland-client.h>

#include <cstring>

#include "core/BuildInfo.h"
#include "xdg-activation-v1-client-protocol.h"
#endif

#ifdef TARVIMO_HAVE_WAYLAND_ACTIVATION
namespace {

// The protocol's objects live on an event queue of their own: Qt dispatching its queue
// never runs these callbacks, and waiting for an answer here never runs Qt's.
struct TConnection {
    wl_display* display = nullptr;
    wl_event_queue* queue = nullptr;
    xdg_activation_v1* activation = nullptr;
};

void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto* connection = static_cast<TConnection*>(data);
    if (connection->activation == nullptr && std::strcmp(interface, xdg_activation_v1_interface.name) == 0)
        connection->activation = static_cast<xdg_activation_v1*>(
            wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
}

void OnGlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

// Qt's connection to the compositor with the activation global bound, or null. Asked
// once: one round trip to the compositor, as Qt makes several at every start.
TConnection* Connection() {
    static TConnection* const connection = []() -> TConnection* {
        if (!QGuiApplication::platformName().startsWith(QStringLiteral("wayland"))) return nullptr;
        QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
        auto* display =
            native ? static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display")) : nullptr;
        if (display == nullptr) return nullptr;
        auto* found = new TConnection{display, wl_display_create_queue(display), nullptr};
        auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
        wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), found->queue);
        wl_registry* registry = wl_display_get_registry(wrapper);
        wl_proxy_wrapper_destroy(wrapper);
        wl_registry_add_listener(registry, &kRegistryListener, found);
        wl_display_roundtrip_queue(display, found->queue);
        wl_registry_destroy(registry);
        return found;
    }();
    return connection != nullptr && connection->activation != nullptr ? connection : nullptr;
}

struct TTokenAnswer {
    QByteArray token;
    bool done = false;
};

void OnTokenDone(void* data, xdg_activation_token_v1*, const char* token) {
    auto* answer = static_cast<TTokenAnswer*>(data);
    answer->token = token;
    answer->done = true;
}

const xdg_activation_token_v1_listener kTokenListener = {OnTokenDone};

// A token the program asks for itself. It names no input event: the program has none
// to name when a later start or a notice asks for the window.
QByteArray OwnToken(TConnection& connection) {
    xdg_activation_token_v1* request = xdg_activation_v1_get_activation_token(connection.activation);
    TTokenAnswer answer;
    xdg_activation_token_v1_add_listener(request, &kTokenListener, &answer);
    xdg_activation_token_v1_set_app_id(request, tarvimo::kApplicationId);
    xdg_activation_token_v1_commit(request);
    // The compositor answers the commit at once; two round trips are plenty.
    for (int round = 0; round < 2 && !answer.done; ++round)
        if (wl_display_roundtrip_queue(connection.display, connection.queue) < 0) break;
    xdg_activation_token_v1_destroy(request);
    return answer.token;
}

}  // namespace
#endif

namespace TWaylandActivation {

bool Activate(QWindow& window, const QString& token) {
#ifdef TARVIMO_HAVE_WAYLAND_ACTIVATION
    TConnection* connection = Connection();
    if (connection == nullptr || window.handle() == nullptr) return false;
    auto* surface = static_cast<wl_surface*>(
        QGuiApplication::platformNativeInterface()->nativeResourceForWindow("surface", &window));
    if (surface == nullptr) return false;
    const QByteArray spent = token.isEmpty() ? OwnToken(*connection) : token.toUtf8();
    if (spent.isEmpty()) return false;
    xdg_activation_v1_activate(connection->activation, spent.constData(), surface);
    wl_display_flush(connection->display);
    return true;
#else
    (void)window;
    (void)token;
    return false;
#endif
}

}  // namespace TWaylandActivation
