#pragma once
// Tells when a notification area may have come or gone, as the desktop announces it, so
// nothing has to ask every few seconds:
// - on the session bus, the StatusNotifierItem watcher (org.kde.StatusNotifierWatcher)
//   taking or dropping its name, and a host registering with it or leaving it;
// - under X11, a system tray taking the manager selection of its screen
//   (_NET_SYSTEM_TRAY_Sn, announced by a MANAGER message on the root window), and the
//   window that owns it going away.
// Whether there is one now is for the caller to ask; this only says when to.

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <cstdint>

class TTrayHostWatch final : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit TTrayHostWatch(QObject* parent = nullptr);
    ~TTrayHostWatch() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    void changed();

private slots:
    void BusChanged();

private:
    // Under X11: follows the current owner of the tray selection, to hear of its end.
    void FollowTrayOwner();
    void ChangedLater();

    std::uint32_t managerAtom_ = 0;
    std::uint32_t selectionAtom_ = 0;
    std::uint32_t trayOwner_ = 0;
};
