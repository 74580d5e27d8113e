#pragma once
// A local stream socket that takes one request line a connection and gives one answer
// line: the claim of ui/SingleInstance.h where there is no session bus. Plain POSIX
// sockets under the event loop: Qt's local socket lives in its network library, which
// brings the Kerberos, proxy and resolver libraries into every start, a millisecond and
// more before the window can show.
//
// Lines end with "\n"; a request longer than kLineLimit bytes, or one not finished
// within kAnswerMs, is dropped with its connection.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>

class TLineServer final : public QObject {
    Q_OBJECT
public:
    static constexpr int kLineLimit = 16 * 1024;
    static constexpr int kAnswerMs = 5000;

    // `answer` gets each request line without its end and returns the answer line,
    // without its end; an empty answer closes the connection without one.
    explicit TLineServer(std::function<QByteArray(const QByteArray&)> answer, QObject* parent = nullptr);
    // Stops listening and removes the socket it made.
    ~TLineServer() override;

    // Listens at `path`, which only this user may connect to, in place of any socket
    // there (one left by a process that ended); false when it cannot.
    bool Listen(const QString& path);

private:
    void Accept();

    std::function<QByteArray(const QByteArray&)> answer_;
    int fd_ = -1;
    QByteArray path_;
};

// What became of a request sent to a line server.
struct TLineReply {
    bool connected = false;  // somebody listens at the path
    bool answered = false;   // and answered within the time
    QByteArray line;         // the answer, without its end
};

// Sends `request` (without its end) to the socket at `path`, waits at most `connectMs`
// to be let in and `answerMs` for the answer line.
TLineReply AskLineServer(const QString& path, const QByteArray& request, int connectMs, int answerMs);
