#pragma once
// Desktop notices of failed launches: the freedesktop notification service over the
// session bus; where there is none, the tray icon's message when the tray shows; else
// nothing. Notices are sent without waiting for their answer.
//
// Failures that come together (one tick, or a few seconds) make one notice: one failure
// is titled "Tarvimo: " and the row's name, several "3 Programme fehlgeschlagen: " and
// the first of their names. Missed runs make notices of their own. Each notice replaces
// the one of its kind before it (replaces_id) rather than piling up, never one of the
// other kind: a failure does not hide the runs missed at the start, nor they a failure.
// Where the tray icon shows them, both kinds that come together make one message. The notice carries the
// application id as its icon and desktop entry, so the desktop shows the program's icon and groups it with
// the program; its default action (a click on it) asks for the window, its action "Verlauf anzeigen" for the
// history too. How often one row may cause a notice is the caller's rule
// (TLaunchHistory: once a minute).

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QSystemTrayIcon;
class QTimer;

class TFailureNotice final : public QObject {
    Q_OBJECT
public:
    // `tray` gives the tray icon when there is one (it appears with the first minimise).
    explicit TFailureNotice(std::function<QSystemTrayIcon*()> tray, QObject* parent = nullptr);

    // One failed launch: the row's name (its description, else its program) and what
    // happened. Sent once no further failure has come for a moment.
    void Add(const QString& name, const QString& detail);
    // Runs of a row that were missed (`count` of them): gathered the same way into a
    // notice of their own, "12 Läufe verpasst: " and the first rows' names.
    void AddMissed(const QString& name, const QString& detail, qint64 count);

    // How long failures are gathered into one notice.
    static constexpr int kGatherMs = 2000;

    // Sends what was gathered at once (the timer calls it; tests too).
    void Flush();

    // The title and text of a notice for these failures, short whatever their number:
    // the title names the first kTitleNames and says how many more there were ("und 197
    // weitere"), the text gives the first kTextLines details likewise; a name or detail
    // longer than its limit ends in "…".
    static QString Title(const QStringList& names);
    static QString MissedTitle(const QStringList& names, qint64 runs);
    static QString Text(const QStringList& details);
    static constexpr qsizetype kTitleNames = 3;
    static constexpr qsizetype kTitleNameLength = 60;
    static constexpr qsizetype kTextLines = 5;
    static constexpr qsizetype kTextLineLength = 200;

signals:
    // The notice's default action was invoked: show the window. `activationToken` is
    // the token the notification service handed over for it, if any (Wayland).
    void windowRequested(const QString& activationToken);
    // The notice's action "Verlauf anzeigen": the window is asked for first, then this.
    void historyRequested();

private slots:
    // The notification service's signals (for any program's notices: ours are told
    // apart by their id).
    void OnActivationToken(uint id, const QString& token);
    void OnActionInvoked(uint id, const QString& action);

private:
    // Over the bus, replacing the notice `shown` names (then naming the new one); false
    // when there is no notification service.
    bool NotifyOverBus(const QString& title, const QString& text, uint* shown);
    void SendNotice(const QString& title, const QString& text, uint* shown);
    void ShowInTray(const QString& title, const QString& text);
    bool IsOurs(uint id) const { return id != 0 && (id == lastId_ || id == lastMissedId_); }
    void ListenForActions();

    std::function<QSystemTrayIcon*()> tray_;
    QTimer* gather_ = nullptr;
    QStringList names_;
    QStringList details_;
    QStringList missedNames_;
    QStringList missedDetails_;
    qint64 missedRuns_ = 0;
    uint lastId_ = 0;        // the failures' notice on screen, to replace; 0 before the first
    uint lastMissedId_ = 0;  // the same for missed runs
    QString lastToken_;
    bool listening_ = false;
    // Whether the service reads the body as markup; asked at the first notice.
    std::optional<bool> bodyMarkup_;
};
