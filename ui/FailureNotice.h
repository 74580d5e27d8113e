#pragma once
// A desktop notice when a launch failed: the freedesktop notification service over the
// session bus; where there is none, the tray icon's message when the tray shows; else
// nothing. The notice itself is sent without waiting for its answer.

#include <QObject>
#include <QString>
#include <functional>

class QSystemTrayIcon;

class TFailureNotice final : public QObject {
    Q_OBJECT
public:
    // `tray` gives the tray icon when there is one (it appears with the first minimise).
    explicit TFailureNotice(std::function<QSystemTrayIcon*()> tray, QObject* parent = nullptr);

    void Show(const QString& title, const QString& text);

private:
    bool NotifyOverBus(const QString& title, const QString& text);

    std::function<QSystemTrayIcon*()> tray_;
};
