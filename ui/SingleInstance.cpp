#include "ui/SingleInstance.h"

#include <QCryptographicHash>
#include <QStandardPaths>

#include "core/BuildInfo.h"
#include "storage/FileAccess.h"
#include "ui/LineSocket.h"

#ifdef TARVIMO_HAVE_QTDBUS
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#endif

namespace {

constexpr int kAnswerMs = TLineServer::kAnswerMs;

QString ObjectPath() {
    return QLatin1Char('/') +
           QString::fromLatin1(tarvimo::kApplicationId).replace(QLatin1Char('.'), QLatin1Char('/'));
}

// Tokens travel inside one tab-separated line.
QString OneField(QString text) {
    text.remove(QLatin1Char('\t'));
    text.remove(QLatin1Char('\n'));
    text.remove(QLatin1Char('\r'));
    return text;
}

}  // namespace

#ifdef TARVIMO_HAVE_QTDBUS
// The freedesktop application interface on the session bus; every call of it asks for
// the window (Open and ActivateAction have nothing else to do in this program).
class TApplicationBusAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    explicit TApplicationBusAdaptor(TSingleInstance* owner) : QDBusAbstractAdaptor(owner), owner_(owner) {}

public slots:
    void Activate(const QVariantMap& platformData) { owner_->Activate(FromPlatformData(platformData)); }
    void Open(const QStringList&, const QVariantMap& platformData) {
        owner_->Activate(FromPlatformData(platformData));
    }
    void ActivateAction(const QString&, const QVariantList&, const QVariantMap& platformData) {
        owner_->Activate(FromPlatformData(platformData));
    }

private:
    static TActivation FromPlatformData(const QVariantMap& data) {
        return {data.value(QStringLiteral("activation-token")).toString(),
                data.value(QStringLiteral("desktop-startup-id")).toString()};
    }

    TSingleInstance* owner_;
};
#endif

// The same file by any name (a symbolic link, a relative path, a file not created yet) is
// the same schedule: the one name the scheduler lock and the journal go by too.
TSingleInstance::TSingleInstance(const std::string& schedulePath, QObject* parent) : QObject(parent) {
    const QByteArray digest = QCryptographicHash::hash(
        QByteArray::fromStdString(tarvimo::CanonicalPath(schedulePath)), QCryptographicHash::Sha256);
    hash_ = QString::fromLatin1(digest.toHex().left(16));
}

TSingleInstance::~TSingleInstance() {
#ifdef TARVIMO_HAVE_QTDBUS
    if (busClaimed_) {
        QDBusConnection bus =
            busConnection_.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(busConnection_);
        bus.unregisterObject(ObjectPath());
        bus.unregisterService(BusName());
    }
#endif
}

QString TSingleInstance::BusName() const {
    return QString::fromLatin1(tarvimo::kApplicationId) + QStringLiteral(".Schedule") + hash_;
}

QString TSingleInstance::SocketPath() const {
    // The user's runtime folder (XDG_RUNTIME_DIR); Qt makes a private one when it is unset.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) return {};
    return folder + QStringLiteral("/tarvimo-") + hash_ + QStringLiteral(".socket");
}

TActivation TSingleInstance::ReadStartActivation() {
    return {qEnvironmentVariable("XDG_ACTIVATION_TOKEN"), qEnvironmentVariable("DESKTOP_STARTUP_ID")};
}

void TSingleInstance::ForgetStartActivation() {
    qunsetenv("XDG_ACTIVATION_TOKEN");
    qunsetenv("DESKTOP_STARTUP_ID");
}

void TSingleInstance::Activate(const TActivation& activation) {
    emit activationRequested(activation);
}

TSingleInstance::TClaim TSingleInstance::Claim(const TActivation& activation, bool activate) {
    TClaim outcome = TClaim::First;
    if (ClaimBus(activation, activate, outcome)) return outcome;
    if (ClaimSocket(activation, activate, outcome)) return outcome;
    return TClaim::First;
}

bool TSingleInstance::ClaimBus(const TActivation& activation, bool activate, TClaim& outcome) {
#ifdef TARVIMO_HAVE_QTDBUS
    QDBusConnection bus =
        busConnection_.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(busConnection_);
    if (!bus.isConnected() || bus.interface() == nullptr) return false;
    const auto reply = bus.interface()->registerService(BusName(), QDBusConnectionInterface::DontQueueService,
                                                        QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        // Calls to the name are handled by this thread's event loop, which has not run
        // since the name was taken: the object is in place before any call is read.
        new TApplicationBusAdaptor(this);
        bus.registerObject(ObjectPath(), this, QDBusConnection::ExportAdaptors);
        busClaimed_ = true;
        return false;
    }
    if (!reply.isValid()) return false;  // the bus refused to answer: the socket decides
    if (!activate) {
        outcome = TClaim::HandedOver;
        return true;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        BusName(), ObjectPath(), QStringLiteral("org.freedesktop.Application"), QStringLiteral("Activate"));
    QVariantMap platformData;
    if (!activation.waylandToken.isEmpty())
        platformData.insert(QStringLiteral("activation-token"), activation.waylandToken);
    if (!activation.x11StartupId.isEmpty())
        platformData.insert(QStringLiteral("desktop-startup-id"), activation.x11StartupId);
    call << platformData;
    // Events go on meanwhile: nothing else runs yet in a later start, and a test may play
    // both starts on one thread.
    const QDBusMessage answer = bus.call(call, QDBus::BlockWithGui, kAnswerMs);
    outcome = answer.type() == QDBusMessage::ReplyMessage ? TClaim::HandedOver : TClaim::NoAnswer;
    return true;
#else
    (void)activation;
    (void)activate;
    (void)outcome;
    return false;
#endif
}

bool TSingleInstance::ClaimSocket(const TActivation& activation, bool activate, TClaim& outcome) {
    const QString path = SocketPath();
    if (path.isEmpty()) return false;
    const QString request =
        activate ? QStringLiteral("activate\t%1\t%2")
                       .arg(OneField(activation.waylandToken), OneField(activation.x11StartupId))
                 : QStringLiteral("check");
    const TLineReply reply = AskLineServer(path, request.toUtf8(), 1000, kAnswerMs);
    if (reply.connected) {
        outcome = reply.answered && reply.line.trimmed() == "ok" ? TClaim::HandedOver : TClaim::NoAnswer;
        return true;
    }
    // Nobody listens: a socket left by a process that ended goes.
    server_ = new TLineServer([this](const QByteArray& line) { return AnswerSocket(line); }, this);
    if (!server_->Listen(path)) {
        delete server_;
        server_ = nullptr;
    }
    return false;
}

QByteArray TSingleInstance::AnswerSocket(const QByteArray& line) {
    const QList<QByteArray> fields = line.trimmed().split('\t');
    if (fields.value(0) == "activate")
        Activate({QString::fromUtf8(fields.value(1)), QString::fromUtf8(fields.value(2))});
    else if (fields.value(0) != "check")
        return {};
    return "ok";
}

#include "SingleInstance.moc"
