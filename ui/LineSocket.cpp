/*
 * Serves one-line requests on a Unix domain socket and, for the other side, sends such a request
 * and waits for its answer. The server works under the event loop: a notifier on the listening
 * descriptor leads to accepting, and each accepted descriptor gets a connection object that reads,
 * answers and then deletes itself. The asking function needs no event loop and blocks its caller
 * within the given times.
 */
#include "ui/LineSocket.h"

#include <errno.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>
#include <cstring>
#include <optional>

namespace {

// The path must leave room for a closing zero byte, which the zeroed address supplies: of the 108
// bytes sun_path has on Linux, a path may fill 107.
std::optional<sockaddr_un> AddressOf(const QByteArray& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || static_cast<std::size_t>(path.size()) >= sizeof(address.sun_path))
        return std::nullopt;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    return address;
}

// One request on an accepted connection: read up to its line's end, answered, closed.
class TLineConnection final : public QObject {
public:
    // Takes over `fd` but only refers to `answer`, which must outlive the connection. The time
    // limit counts from here and is not extended by bytes that arrive.
    TLineConnection(int fd, const std::function<QByteArray(const QByteArray&)>& answer, QObject* parent)
        : QObject(parent),
          fd_(fd),
          answer_(answer),
          notifier_(new QSocketNotifier(fd, QSocketNotifier::Read)) {
        connect(notifier_, &QSocketNotifier::activated, this, [this] { Read(); });
        // A caller that never finishes its line is not waited for.
        QTimer::singleShot(TLineServer::kAnswerMs, this, [this] { Drop(); });
    }
    ~TLineConnection() override {
        // The notifier goes first, so it never watches a descriptor already closed.
        delete notifier_;
        ::close(fd_);
    }

private:
    void Read() {
        char chunk[4096];
        // A dropped connection lives until its deferred delete; a read arriving in between finds
        // the notifier off and does nothing.
        while (notifier_->isEnabled()) {
            const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            // Zero means the caller closed its side before ending the line.
            if (got <= 0) return Drop();
            request_.append(chunk, got);
            const qsizetype end = request_.indexOf('\n');
            // The line end does not count: 16384 bytes without one are still kept, and a line end
            // arriving next, at index 16384, completes the request. One more byte of text instead
            // drops it. Anything after the first line end is ignored.
            if (end >= 0 && end <= TLineServer::kLineLimit) return Answer(request_.left(end));
            if (request_.size() > TLineServer::kLineLimit) return Drop();
        }
    }

    void Answer(const QByteArray& line) {
        const QByteArray reply = answer_(line);
        if (!reply.isEmpty()) {
            const QByteArray out = reply + '\n';
            // Three bytes into an empty socket buffer; a caller gone meanwhile is no error.
            (void)::send(fd_, out.constData(), static_cast<std::size_t>(out.size()), MSG_NOSIGNAL);
        }
        Drop();
    }

    // Runs inside the notifier's own signal, so the delete is deferred. A second call, as from the
    // timer after an answer, changes nothing.
    void Drop() {
        notifier_->setEnabled(false);
        deleteLater();
    }

    const int fd_;
    const std::function<QByteArray(const QByteArray&)>& answer_;
    QSocketNotifier* notifier_;
    QByteArray request_;
};

}  // namespace

TLineServer::TLineServer(std::function<QByteArray(const QByteArray&)> answer, QObject* parent)
    : QObject(parent), answer_(std::move(answer)) {}

TLineServer::~TLineServer() {
    // The connections still open go first: they answer through answer_.
    const QObjectList children = this->children();
    // Walks a copy of the list, as each delete takes its child out of the server's own.
    for (QObject* child : children)
        if (dynamic_cast<TLineConnection*>(child) != nullptr) delete child;
    if (fd_ < 0) return;
    ::close(fd_);
    ::unlink(path_.constData());
}

bool TLineServer::Listen(const QString& path) {
    if (fd_ >= 0) return false;
    const QByteArray target = QFile::encodeName(path);
    const std::optional<sockaddr_un> address = AddressOf(target);
    if (!address) return false;
    // Bound in a folder of its own that only this user may enter, and made the user's
    // alone there: nobody else can connect in between. Then renamed over the old one.
    QByteArray folder = target.left(target.lastIndexOf('/') + 1) + ".tarvimo-XXXXXX";
    // Replaces the X's in `folder` itself, so the socket's name can only be built afterwards. The
    // folder lies beside the target, which keeps the later rename within one directory tree.
    if (::mkdtemp(folder.data()) == nullptr) return false;
    const QByteArray bound = folder + "/socket";
    const std::optional<sockaddr_un> boundAddress = AddressOf(bound);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // The order matters: callers are refused until listen(), by then the mode is set, and the
    // rename comes last, so the target path never names a socket that does not listen yet. The
    // temporary name can be too long even where the target fits, hence the check of its address.
    const bool listening =
        fd >= 0 && boundAddress &&
        ::bind(fd, reinterpret_cast<const sockaddr*>(&*boundAddress), sizeof(*boundAddress)) == 0 &&
        ::chmod(bound.constData(), S_IRUSR | S_IWUSR) == 0 && ::listen(fd, SOMAXCONN) == 0 &&
        ::rename(bound.constData(), target.constData()) == 0;
    if (!listening) {
        if (fd >= 0) ::close(fd);
        ::unlink(bound.constData());
    }
    ::rmdir(folder.constData());
    if (!listening) return false;
    fd_ = fd;
    path_ = target;
    auto* notifier = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &TLineServer::Accept);
    return true;
}

// Takes in every waiting caller; the descriptor does not block, so an empty queue ends the loop
// with an error.
void TLineServer::Accept() {
    for (;;) {
        const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0 && errno == EINTR) continue;
        if (client < 0) return;
        new TLineConnection(client, answer_, this);
    }
}

// The reply tells how far the request came: neither flag set when nobody let it in, only
// `connected` when sending failed or no full line came back in time.
TLineReply AskLineServer(const QString& path, const QByteArray& request, int connectMs, int answerMs) {
    TLineReply reply;
    const std::optional<sockaddr_un> address = AddressOf(QFile::encodeName(path));
    if (!address) return reply;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return reply;
    // A listener whose queue is full lets a caller in as it accepts, or not within the time.
    const timeval connectTime{connectMs / 1000, (connectMs % 1000) * 1000};
    (void)::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &connectTime, sizeof connectTime);
    int connected = -1;
    do {
        connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(*address));
    } while (connected != 0 && errno == EINTR);
    if (connected != 0) {
        ::close(fd);
        return reply;
    }
    reply.connected = true;
    const QByteArray out = request + '\n';
    if (::send(fd, out.constData(), static_cast<std::size_t>(out.size()), MSG_NOSIGNAL) != out.size()) {
        ::close(fd);
        return reply;
    }
    QElapsedTimer waited;
    waited.start();
    QByteArray in;
    char chunk[256];
    for (;;) {
        // Looked for before the time is checked, so an answer that came in with the last read
        // still counts.
        const qsizetype end = in.indexOf('\n');
        if (end >= 0) {
            reply.answered = true;
            reply.line = in.left(end);
            break;
        }
        // Worked out anew each round, so an answer arriving in pieces gets no extra time: with
        // 2000 ms allowed and 1200 gone, poll waits at most 800.
        const qint64 left = answerMs - waited.elapsed();
        pollfd readable{fd, POLLIN, 0};
        if (left <= 0 || in.size() > TLineServer::kLineLimit) break;
        const int ready = ::poll(&readable, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        in.append(chunk, got);
    }
    ::close(fd);
    return reply;
}
