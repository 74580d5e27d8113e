#pragma once
// Whether this desktop has an application for a document, as the window asks it: the same
// two questions the command line asks (core/MimeDefaults.h), each a child process that
// the event loop watches, so nothing on the window's thread waits for the desktop and no
// event loop runs inside another. Answers are kept: a file's type for as long as the file
// stays the same, a type's application until the desktop's MIME data changes. Its folders
// are watched; a change drops every answer, asks again for whatever still waits, and says
// so (`desktopChanged`), so that whoever keeps answers ready asks for them again.

#include <QObject>
#include <QPointer>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QFileSystemWatcher;
class QTimer;

class TDocumentApplications final : public QObject {
    Q_OBJECT
public:
    explicit TDocumentApplications(QObject* parent = nullptr);
    ~TDocumentApplications() override;

    // The answer for the existing file at `path` (UTF-8) when it is known; nullopt while
    // it is not, and then it is asked for. A file that is not there has none.
    std::optional<bool> Known(const std::string& path);
    // Asks for the answer ahead of need; nothing when it is known or being asked.
    void Ask(const std::string& path) { (void)Known(path); }
    // `done` gets the answer from the event loop once it is there, unless `context` is
    // gone by then; at once when it is known. A desktop that does not answer in time
    // (kMimeQueryTimeout for each question) gives false, which is not kept.
    void WhenAnswered(const std::string& path, QObject* context, std::function<void(bool)> done);
    // The answer, waiting for the desktop when it is not known, and kept: for the
    // program's end only, when the event loop no longer runs.
    bool AnswerNow(const std::string& path);

signals:
    // The desktop's MIME data changed: every answer was dropped.
    void desktopChanged();

private:
    struct TIdentity {
        unsigned long long device = 0, inode = 0, size = 0;
        long long changedNs = 0;
        bool operator==(const TIdentity&) const = default;
    };
    struct TFileType {
        TIdentity identity;
        std::optional<std::string> type;  // nullopt: the desktop knows none
    };
    struct TQuestion {
        bool forType = true;  // else: the type's default application
        std::string subject;  // a path or a type
        TIdentity identity;   // the file's, when asked for its type
    };
    struct TWaiter {
        QPointer<QObject> context;
        std::function<void(bool)> done;
    };

    static std::optional<TIdentity> Identify(const std::string& path);
    void Enqueue(TQuestion question);
    void RunQueued();
    void Run(TQuestion question);
    void Answered(const TQuestion& question, const std::optional<std::string>& output);
    void Resolve(const std::string& path, bool hasApplication);
    void Watch();
    void LookAtDesktop();

    std::map<std::string, TFileType> types_;    // by path
    std::map<std::string, bool> applications_;  // by type
    std::set<std::string> askingType_, askingApplication_;
    std::deque<TQuestion> queue_;
    int running_ = 0;
    unsigned generation_ = 0;  // counts changes of the desktop; older answers are dropped
    std::map<std::string, std::vector<TWaiter>> waiters_;  // by path
    QFileSystemWatcher* watcher_ = nullptr;
    QTimer* settle_ = nullptr;
    std::map<std::string, std::string> seen_;  // the MIME data files' identities, by path
};

// The window's one instance, made at its first use.
TDocumentApplications& DocumentApplications();
