#include "ui/BringToFront.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <functional>

#include "ui/Systray.h"
#include "ui/WaylandActivation.h"
#include "ui/X11StartupNotice.h"

namespace {

// How long the compositor has to focus the window before the next way is tried.
constexpr int kFocusMs = 500;

bool OnWayland() {
    return QGuiApplication::platformName().startsWith(QStringLiteral("wayland"));
}

// Runs `then` once the window's surface is on the screen: at once for a window that was
// already shown (exposed or not: a compositor that hides a window, on another workspace
// say, stops exposing it), so that whatever opens next (the history a notice asks for)
// opens where the window went; else at its next exposure (a window back from the tray
// has a new surface), queued, so the compositor has the window's first picture before
// the request that names it.
class TWhenShown final : public QObject {
public:
    TWhenShown(QWindow* window, bool shown, std::function<void()> then)
        : QObject(window), then_(std::move(then)) {
        if (shown) {
            then_();
            deleteLater();
        } else if (window->isExposed()) {
            Run();
        } else {
            window->installEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            Run();
        }
        return false;
    }

private:
    void Run() {
        QTimer::singleShot(0, this, [this] {
            then_();
            deleteLater();
        });
    }

    std::function<void()> then_;
};

// The token that came with the request, then one of the program's own (a token from
// elsewhere may be stale, or meant for another surface), then a call for attention.
void AskForFocus(QWidget& window, bool shown, const QString& token) {
    QWindow* handle = window.windowHandle();
    if (handle == nullptr) return;
    new TWhenShown(handle, shown, [target = QPointer<QWidget>(&window), handle, token] {
        const bool asked = TWaylandActivation::Activate(*handle, token);
        if (!token.isEmpty() && asked) {
            QTimer::singleShot(kFocusMs, handle, [target, handle] {
                if (target && !target->isActiveWindow()) TWaylandActivation::Activate(*handle, QString());
            });
        }
        QTimer::singleShot(2 * kFocusMs, handle, [target] {
            if (target && !target->isActiveWindow()) QApplication::alert(target);
        });
    });
}

}  // namespace

void BringToFront(QWidget& window, TSystray& tray, const TActivation& activation) {
    const bool shown = window.isVisible();
    if (tray.IconShown()) {
        tray.Restore();
    } else {
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
        window.show();
        window.raise();
        window.activateWindow();
    }
    if (OnWayland()) {
        AskForFocus(window, shown, activation.waylandToken);
    } else {
        // The later start showed no window, so the toolkit never ended its startup
        // sequence: that is done here, for the window the start asked for.
        TX11StartupNotice::SendRemove(activation.x11StartupId);
        QTimer::singleShot(2 * kFocusMs, &window, [target = QPointer<QWidget>(&window)] {
            if (target && !target->isActiveWindow()) QApplication::alert(target);
        });
    }
}

void CompleteStart(QWidget& window, const TActivation& start) {
    if (!OnWayland() || start.waylandToken.isEmpty() || window.windowHandle() == nullptr) return;
    QWindow* handle = window.windowHandle();
    new TWhenShown(handle, false,
                   [handle, token = start.waylandToken] { TWaylandActivation::Activate(*handle, token); });
}
