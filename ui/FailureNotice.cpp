/*
 * Collects failed launches and missed runs for a short while and turns each kind into one desktop
 * notice. Add() and AddMissed() fill separate lists but share one timer, whose end calls Flush().
 * Flush() writes the title and text, empties the lists and offers each notice to the session bus;
 * what NotifyOverBus() refuses goes to the tray as a single message. The id the service answers
 * with is kept per kind: the next notice of that kind replaces it, and the two slots use it to
 * tell this program's notices from others'.
 */
#include "ui/FailureNotice.h"

#include <QSystemTrayIcon>
#include <QTimer>
#include <QVariantMap>

#include "core/BuildInfo.h"

#ifdef TARVIMO_HAVE_QTDBUS
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#endif

namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";

// The three characters a notice body's markup gives a meaning of its own.
[[maybe_unused]] QString MarkupEscaped(QString text) {
    // "&" has to go first, or the entities made below would be escaped again: "a<b" would become
    // "a&lt;b" and then "a&amp;lt;b".
    text.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    text.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    text.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return text;
}

}  // namespace

TFailureNotice::TFailureNotice(std::function<QSystemTrayIcon*()> tray, QObject* parent)
    : QObject(parent), tray_(std::move(tray)), gather_(new QTimer(this)) {
    gather_->setSingleShot(true);
    gather_->setInterval(kGatherMs);
    connect(gather_, &QTimer::timeout, this, &TFailureNotice::Flush);
}

void TFailureNotice::Add(const QString& name, const QString& detail) {
    names_ << name;
    details_ << detail;
    // Gathered from the first failure on: a steady stream of failures still gives a
    // notice every few seconds.
    if (!gather_->isActive()) gather_->start();
}

void TFailureNotice::AddMissed(const QString& name, const QString& detail, qint64 count) {
    missedNames_ << name;
    missedDetails_ << detail;
    // Runs, not rows: two rows with 5 and 7 missed runs add two names here but 12 to the sum the
    // title shows.
    missedRuns_ += count;
    if (!gather_->isActive()) gather_->start();
}

namespace {

// A description or a path may be as long as a cell can hold.
QString Shortened(const QString& text, qsizetype most) {
    if (text.size() <= most) return text;
    // One place is left for the ellipsis: at a limit of 60, a text of 61 units keeps 59 and ends
    // in "…". If unit 59 is the second half of a surrogate pair, its first half at 58 would be
    // left alone at the end, so the cut moves back to 58.
    qsizetype cut = most - 1;
    if (text.at(cut).isLowSurrogate()) --cut;  // never half a character
    return text.left(cut) + QStringLiteral("\u2026");
}

// The first `most` texts, each shortened, and how many more there were.
QStringList FirstOf(const QStringList& texts, qsizetype most, qsizetype length) {
    QStringList shown;
    for (qsizetype i = 0; i < texts.size() && i < most; ++i) shown << Shortened(texts.at(i), length);
    return shown;
}

QString More(qsizetype count) {
    return QStringLiteral("und %1 weitere").arg(count);
}

}  // namespace

QString TFailureNotice::Title(const QStringList& names) {
    if (names.size() == 1) return QStringLiteral("Tarvimo: ") + Shortened(names.first(), kTitleNameLength);
    // Five failures give "5 Programme fehlgeschlagen: A, B, C und 2 weitere"; with three or fewer
    // the rest is left out.
    QString title = QStringLiteral("%1 Programme fehlgeschlagen: ").arg(names.size());
    title += FirstOf(names, kTitleNames, kTitleNameLength).join(QStringLiteral(", "));
    if (names.size() > kTitleNames) title += QLatin1Char(' ') + More(names.size() - kTitleNames);
    return title;
}

QString TFailureNotice::MissedTitle(const QStringList& names, qint64 runs) {
    // The number is that of the runs, while the names are those of the rows: one row that missed 3
    // runs gets the plural and a single name.
    QString title = runs == 1 ? QStringLiteral("1 Lauf verpasst: ")
                              : QStringLiteral("%1 L\u00e4ufe verpasst: ").arg(runs);
    title += FirstOf(names, kTitleNames, kTitleNameLength).join(QStringLiteral(", "));
    if (names.size() > kTitleNames) title += QLatin1Char(' ') + More(names.size() - kTitleNames);
    return title;
}

QString TFailureNotice::Text(const QStringList& details) {
    // Seven details give five lines and a sixth, "… und 2 weitere".
    QStringList lines = FirstOf(details, kTextLines, kTextLineLength);
    if (details.size() > kTextLines) lines << QStringLiteral("\u2026 ") + More(details.size() - kTextLines);
    return lines.join(QLatin1Char('\n'));
}

void TFailureNotice::Flush() {
    // Matters when Flush() is called directly: a timer still running would cut short the gathering
    // of the next failures, since Add() does not restart an active one.
    gather_->stop();
    // What the bus did not take, for the tray's one message.
    QStringList titles, texts;
    // The missed runs go first, so they also lead in the tray's joined message.
    if (!missedNames_.isEmpty()) {
        const QString title = MissedTitle(missedNames_, missedRuns_), text = Text(missedDetails_);
        // Emptied whatever becomes of the notice: one that reaches neither the bus nor the tray is
        // not tried again.
        missedNames_.clear();
        missedDetails_.clear();
        missedRuns_ = 0;
        if (!NotifyOverBus(title, text, &lastMissedId_)) {
            titles << title;
            texts << text;
        }
    }
    if (!names_.isEmpty()) {
        const QString title = Title(names_), text = Text(details_);
        names_.clear();
        details_.clear();
        if (!NotifyOverBus(title, text, &lastId_)) {
            titles << title;
            texts << text;
        }
    }
    if (!titles.isEmpty()) ShowInTray(titles.join(QStringLiteral("; ")), texts.join(QLatin1Char('\n')));
}

void TFailureNotice::ShowInTray(const QString& title, const QString& text) {
    // Asked for at each message, because the icon may appear later than this object; both an empty
    // function and a null icon mean there is no tray.
    QSystemTrayIcon* tray = tray_ ? tray_() : nullptr;
    if (tray && tray->isVisible() && QSystemTrayIcon::supportsMessages())
        tray->showMessage(title, text, QSystemTrayIcon::Warning);
}

// True means the notice was handed on, not that it was shown: the answers come later, and an error
// then no longer leads to the tray. `shown` is used by those later answers too, so it must point
// to a member, not to a local variable.
bool TFailureNotice::NotifyOverBus(const QString& title, const QString& text, uint* shown) {
#ifdef TARVIMO_HAVE_QTDBUS
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return false;
    // A service the bus starts on demand counts as well as a running one.
    const QString service = QString::fromLatin1(kService);
    if (!bus.interface()->isServiceRegistered(service).value()) {
        // An error reply ends as "no service" too, since its arguments do not hold the service's
        // name.
        const QDBusMessage list = bus.call(QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListActivatableNames")));
        if (list.arguments().isEmpty() || !list.arguments().first().toStringList().contains(service))
            return false;
    }
    // Before the first notice is sent, so that a click on it finds the slots connected.
    ListenForActions();
    // Tests whether the answer is there, not whether it is yes: a service known to have no markup
    // gets its notice at once as well.
    if (bodyMarkup_) {
        SendNotice(title, text, shown);
        return true;
    }
    // Asked once, without waiting on the window's thread; the first notice goes out with
    // the answer (plain text when there is none).
    const QDBusMessage ask = QDBusMessage::createMethodCall(service, QString::fromLatin1(kPath), service,
                                                            QStringLiteral("GetCapabilities"));
    // After 2000 ms without an answer the reply is invalid; bodyMarkup_ then becomes false and
    // stays so, and later notices go out without asking.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(ask, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, title, text, shown](QDBusPendingCallWatcher* call) {
                const QDBusPendingReply<QStringList> reply = *call;
                bodyMarkup_ = reply.isValid() && reply.value().contains(QStringLiteral("body-markup"));
                SendNotice(title, text, shown);
                call->deleteLater();
            });
    return true;
#else
    (void)title;
    (void)text;
    (void)shown;
    return false;
#endif
}

void TFailureNotice::SendNotice(const QString& title, const QString& text, uint* shown) {
#ifdef TARVIMO_HAVE_QTDBUS
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString service = QString::fromLatin1(kService);
    const QString appId = QString::fromLatin1(tarvimo::kApplicationId);
    // Notify takes its arguments by position and D-Bus type. The urgency must be a byte, hence the
    // uchar where a plain 1 would travel as an int. An id of 0 in *shown asks for a new notice,
    // and -1 leaves the display time to the service.
    QDBusMessage notify = QDBusMessage::createMethodCall(service, QString::fromLatin1(kPath), service,
                                                         QStringLiteral("Notify"));
    // Descriptions and paths are the user's texts: "<" or "&" in them is no markup.
    notify << QStringLiteral("Tarvimo") << *shown << appId << title
           << (bodyMarkup_.value_or(false) ? MarkupEscaped(text) : text)
           << QStringList{QStringLiteral("default"), QStringLiteral("Anzeigen"), QStringLiteral("history"),
                          QStringLiteral("Verlauf anzeigen")}
           << QVariantMap{{QStringLiteral("urgency"), QVariant::fromValue<uchar>(1)},
                          {QStringLiteral("desktop-entry"), appId}}
           << -1;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(notify), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [shown](QDBusPendingCallWatcher* call) {
        const QDBusPendingReply<uint> reply = *call;
        // On an error the earlier id stays, so the next notice still tries to replace that one.
        if (reply.isValid()) *shown = reply.value();
        call->deleteLater();
    });
#else
    (void)title;
    (void)text;
    (void)shown;
#endif
}

void TFailureNotice::ListenForActions() {
#ifdef TARVIMO_HAVE_QTDBUS
    // Stays false when a connection failed, so the next notice tries again.
    if (listening_) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString service = QString::fromLatin1(kService), path = QString::fromLatin1(kPath);
    // The service sends the activation token (if it has one) just before the action.
    listening_ = bus.connect(service, path, service, QStringLiteral("ActivationToken"), this,
                             SLOT(OnActivationToken(uint, QString)));
    // The connect() stands before "&& listening_" so that it runs even when the token's signal
    // could not be connected: clicks then still work, without a token.
    listening_ = bus.connect(service, path, service, QStringLiteral("ActionInvoked"), this,
                             SLOT(OnActionInvoked(uint, QString))) &&
                 listening_;
#endif
}

void TFailureNotice::OnActivationToken(uint id, const QString& token) {
    // Kept until the action that follows takes it.
    if (IsOurs(id)) lastToken_ = token;
}

void TFailureNotice::OnActionInvoked(uint id, const QString& action) {
    const bool history = action == QStringLiteral("history");
    if (!IsOurs(id) || (action != QStringLiteral("default") && !history)) return;
    emit windowRequested(lastToken_);
    // Only after the signal, which passes this very string; cleared so that a later action without
    // a token of its own does not hand over a used one.
    lastToken_.clear();
    if (history) emit historyRequested();
}
