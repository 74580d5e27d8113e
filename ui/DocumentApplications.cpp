#include "ui/DocumentApplications.h"

#include <sys/stat.h>

#include <QDir>
#include <QFileSystemWatcher>
#include <QProcess>
#include <QTimer>

#include "core/ChildProcess.h"
#include "core/ExecutableLookup.h"
#include "core/MimeDefaults.h"

namespace {

// Questions in flight at once: a table's documents asked at its load must not start
// hundreds of scripts together.
constexpr int kParallelQuestions = 4;
// A package install or a settings dialog changes several files in a row: one look after.
constexpr int kSettleMs = 200;

}  // namespace

TDocumentApplications::TDocumentApplications(QObject* parent)
    : QObject(parent), watcher_(new QFileSystemWatcher(this)), settle_(new QTimer(this)) {
    settle_->setSingleShot(true);
    settle_->setInterval(kSettleMs);
    connect(watcher_, &QFileSystemWatcher::directoryChanged, settle_, qOverload<>(&QTimer::start));
    connect(watcher_, &QFileSystemWatcher::fileChanged, settle_, qOverload<>(&QTimer::start));
    connect(settle_, &QTimer::timeout, this, &TDocumentApplications::LookAtDesktop);
    Watch();
}

TDocumentApplications::~TDocumentApplications() = default;

std::optional<TDocumentApplications::TIdentity> TDocumentApplications::Identify(const std::string& path) {
    struct stat st {};
    if (path.empty() || path.find('\0') != std::string::npos || ::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return TIdentity{static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino),
                     static_cast<unsigned long long>(st.st_size),
                     static_cast<long long>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

std::optional<bool> TDocumentApplications::Known(const std::string& path) {
    const std::optional<TIdentity> identity = Identify(path);
    if (!identity) return false;
    const auto known = types_.find(path);
    // The type comes from the file's name and content: a file written anew is asked again.
    if (known == types_.end() || !(known->second.identity == *identity)) {
        if (known != types_.end()) types_.erase(known);
        if (askingType_.insert(path).second) Enqueue({true, path, *identity});
        return std::nullopt;
    }
    if (!known->second.type) return false;
    const std::string& type = *known->second.type;
    if (const auto application = applications_.find(type); application != applications_.end())
        return application->second;
    if (askingApplication_.insert(type).second) Enqueue({false, type, {}});
    return std::nullopt;
}

void TDocumentApplications::WhenAnswered(const std::string& path, QObject* context,
                                         std::function<void(bool)> done) {
    if (const std::optional<bool> answer = Known(path)) {
        done(*answer);
        return;
    }
    waiters_[path].push_back({context, std::move(done)});
}

// The same two questions, waited for, and kept as if they had come from the event loop,
// so that whoever asks Known() next finds them.
bool TDocumentApplications::AnswerNow(const std::string& path) {
    if (const std::optional<bool> answer = Known(path)) return *answer;
    const std::optional<TIdentity> identity = Identify(path);
    const std::optional<std::string> xdgMime = tarvimo::FindExecutable("xdg-mime");
    if (!identity || !xdgMime) return false;
    auto ask = [&](const std::vector<std::string>& question) {
        return tarvimo::RunForOutput(*xdgMime, question, tarvimo::kMimeQueryTimeout);
    };
    const std::optional<std::string> typeAnswer = ask(tarvimo::FileTypeQuestion(path));
    if (!typeAnswer) return false;
    const std::optional<std::string> type = tarvimo::ReadFileType(*typeAnswer);
    types_[path] = {*identity, type};
    if (!type) return false;
    if (const auto known = applications_.find(*type); known != applications_.end()) return known->second;
    const std::optional<std::string> answer = ask(tarvimo::DefaultApplicationQuestion(*type));
    if (!answer) return false;
    return applications_[*type] = tarvimo::ReadDefaultApplication(*answer).has_value();
}

void TDocumentApplications::Enqueue(TQuestion question) {
    queue_.push_back(std::move(question));
    RunQueued();
}

void TDocumentApplications::RunQueued() {
    while (running_ < kParallelQuestions && !queue_.empty()) {
        TQuestion question = std::move(queue_.front());
        queue_.pop_front();
        Run(std::move(question));
    }
}

void TDocumentApplications::Run(TQuestion question) {
    ++running_;
    const unsigned generation = generation_;
    const std::vector<std::string> words = question.forType
                                               ? tarvimo::FileTypeQuestion(question.subject)
                                               : tarvimo::DefaultApplicationQuestion(question.subject);
    const std::optional<std::string> xdgMime = tarvimo::FindExecutable(words.front());
    auto* process = new QProcess(this);
    auto* bound = new QTimer(process);
    bound->setSingleShot(true);
    // Once, however the question ends: an answer, a failed start, the bound.
    auto end = [this, process, question, generation](bool answered) {
        if (process->property("ended").toBool()) return;
        process->setProperty("ended", true);
        std::optional<std::string> output;
        if (answered && process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0)
            output = process->readAllStandardOutput().toStdString();
        if (process->state() != QProcess::NotRunning) process->kill();
        process->deleteLater();
        --running_;
        // Asked before the desktop changed: the change asked again.
        if (generation == generation_) Answered(question, output);
        RunQueued();
    };
    connect(process, &QProcess::finished, this, [end] { end(true); });
    connect(process, &QProcess::errorOccurred, this, [end](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) end(false);
    });
    connect(bound, &QTimer::timeout, this, [end] { end(false); });
    if (!xdgMime) {
        // No desktop tool: no application, told from the event loop as any answer.
        QTimer::singleShot(0, process, [end] { end(false); });
        return;
    }
    QStringList arguments;
    for (size_t i = 1; i < words.size(); ++i) arguments << QString::fromStdString(words[i]);
    process->setProgram(QString::fromStdString(*xdgMime));
    process->setArguments(arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    bound->start(static_cast<int>(tarvimo::kMimeQueryTimeout.count()));
    process->start();
}

void TDocumentApplications::Answered(const TQuestion& question, const std::optional<std::string>& output) {
    if (question.forType) {
        const std::string& path = question.subject;
        askingType_.erase(path);
        // Not answered: false for those waiting, and asked again next time.
        if (!output) return Resolve(path, false);
        types_[path] = {question.identity, tarvimo::ReadFileType(*output)};
        // Known() answers from the type now, or asks for its application.
        if (const std::optional<bool> answer = Known(path)) Resolve(path, *answer);
        return;
    }
    const std::string& type = question.subject;
    askingApplication_.erase(type);
    const bool hasApplication = output && tarvimo::ReadDefaultApplication(*output);
    if (output) applications_[type] = hasApplication;
    std::vector<std::string> paths;
    for (const auto& [path, waiting] : waiters_) {
        const auto known = types_.find(path);
        if (known != types_.end() && known->second.type == type) paths.push_back(path);
    }
    for (const std::string& path : paths) Resolve(path, hasApplication);
}

void TDocumentApplications::Resolve(const std::string& path, bool hasApplication) {
    const auto found = waiters_.find(path);
    if (found == waiters_.end()) return;
    std::vector<TWaiter> waiting = std::move(found->second);
    waiters_.erase(found);
    for (TWaiter& waiter : waiting)
        if (waiter.context) waiter.done(hasApplication);
}

// The folders, the MIME data files in them, and for a folder not there yet its nearest
// existing parent, where it would appear. Desktop entries count in what was seen (one
// added or removed shows in its folder) but are not watched one by one: there are hundreds.
void TDocumentApplications::Watch() {
    if (!watcher_->files().isEmpty()) watcher_->removePaths(watcher_->files());
    if (!watcher_->directories().isEmpty()) watcher_->removePaths(watcher_->directories());
    seen_.clear();
    QStringList paths;
    for (const std::string& folder : tarvimo::MimeDataFolders()) {
        QDir dir(QString::fromStdString(folder));
        if (!dir.exists()) {
            while (!dir.exists() && dir.cdUp()) {
            }
            if (dir.exists()) paths << dir.absolutePath();
            seen_[folder] = "-";
            continue;
        }
        paths << dir.absolutePath();
        for (const QString& name : dir.entryList(QDir::Files)) {
            const std::string file = folder + "/" + name.toStdString();
            if (!tarvimo::IsMimeDataFile(name.toStdString())) continue;
            const std::optional<TIdentity> identity = Identify(file);
            if (!identity) continue;
            seen_[file] = std::to_string(identity->inode) + ":" + std::to_string(identity->size) + ":" +
                          std::to_string(identity->changedNs);
            if (!name.endsWith(QLatin1String(".desktop"))) paths << QString::fromStdString(file);
        }
    }
    paths.removeDuplicates();
    if (!paths.isEmpty()) watcher_->addPaths(paths);
}

// Other files come and go in these folders too (a configuration folder is busy): only a
// change of what decides answers drops them.
void TDocumentApplications::LookAtDesktop() {
    const std::map<std::string, std::string> before = seen_;
    Watch();
    if (seen_ == before) return;
    ++generation_;
    types_.clear();
    applications_.clear();
    askingType_.clear();
    askingApplication_.clear();
    queue_.clear();
    std::vector<std::string> gone;
    for (const auto& [path, waiting] : waiters_) {
        const std::optional<TIdentity> identity = Identify(path);
        if (!identity) {
            gone.push_back(path);
        } else if (askingType_.insert(path).second) {
            Enqueue({true, path, *identity});
        }
    }
    for (const std::string& path : gone) Resolve(path, false);
    emit desktopChanged();
}

TDocumentApplications& DocumentApplications() {
    static auto* applications = new TDocumentApplications();
    return *applications;
}
