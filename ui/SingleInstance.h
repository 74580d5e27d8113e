#pragma once
// One window per schedule file. Two windows on one file would each keep a table of
// their own: only one of them ticks, and whichever saves last throws away the other's
// edits. So the first start claims the schedule, and every later start on the same file
// hands over to it and ends.
//
// The claim is a well-known name on the session bus, the application id followed by a
// hash of the canonical schedule path ("de.tarvimo.Tarvimo.Schedule" + 16 hex digits),
// exporting the freedesktop interface org.freedesktop.Application at the path of the
// application id ("/de/tarvimo/Tarvimo"); a later start calls its Activate with the
// token the desktop gave it ("activation-token" for Wayland, "desktop-startup-id" for
// X11). Without a session bus the claim is a local socket of the same hash in the
// user's runtime folder (XDG_RUNTIME_DIR), where a later start writes one line:
// "activate", a tab, the Wayland token, a tab, the X11 startup id. The first start holds
// both, so a later start with or without a bus finds it.
//
// The scheduler lock is another matter: it keeps tarvimo-cli run and the window from
// ticking the same file at once, and keeps its own rules.

#include <QObject>
#include <QString>
#include <memory>
#include <string>

class TLineServer;

// How a later start asks the running one to come forward: the tokens a window needs to
// be allowed to take the focus.
struct TActivation {
    QString waylandToken;  // XDG_ACTIVATION_TOKEN of the later start
    QString x11StartupId;  // DESKTOP_STARTUP_ID of the later start
};

class TSingleInstance final : public QObject {
    Q_OBJECT
public:
    enum class TClaim {
        First,       // this process runs the schedule and now answers later starts
        HandedOver,  // another process runs it and was asked to show its window
        NoAnswer,    // another process holds the schedule but did not answer
    };

    // `schedulePath` as the program found it; symbolic links are resolved here.
    explicit TSingleInstance(const std::string& schedulePath, QObject* parent = nullptr);
    ~TSingleInstance() override;

    // Claims the schedule, or hands over to the process that holds it. `activate` false
    // (a second start with "/m") only checks: the running window stays as it is.
    TClaim Claim(const TActivation& activation, bool activate = true);

    // Another connection to the session bus than the process's own (tests that play
    // two starts in one process).
    void SetBusConnectionName(const QString& name) { busConnection_ = name; }

    QString BusName() const;
    QString SocketPath() const;

    // The tokens of this process's own start. Read before the application object is
    // made: the X11 toolkit takes DESKTOP_STARTUP_ID out of the environment when it starts.
    static TActivation ReadStartActivation();
    // Takes both tokens out of the environment once the application object is made, so
    // the programs the schedule starts do not pass this start off as theirs.
    static void ForgetStartActivation();

    // Called by the bus interface and the socket; emits activationRequested.
    void Activate(const TActivation& activation);

signals:
    // A later start asked for the window (on this object's thread).
    void activationRequested(const TActivation& activation);

private:
    bool ClaimBus(const TActivation& activation, bool activate, TClaim& outcome);
    bool ClaimSocket(const TActivation& activation, bool activate, TClaim& outcome);
    QByteArray AnswerSocket(const QByteArray& line);

    QString hash_;
    QString busConnection_;
    bool busClaimed_ = false;
    TLineServer* server_ = nullptr;
};
