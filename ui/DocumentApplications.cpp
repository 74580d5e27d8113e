#include "ui/DocumentApplications.h"

#include <QEventLoop>
#include <QMimeDatabase>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTimer>

namespace {

// xdg-mime is a script that starts a few helpers and answers in a few tens of
// milliseconds; the bound only keeps a broken desktop setup from holding the user's input.
constexpr int kAnswerTimeoutMs = 2000;

// Whether `type` has a default application; false also when the desktop could not be asked.
bool AskDesktop(const QString& type) {
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty()) return false;
    QProcess process;
    process.setProgram(xdgMime);
    process.setArguments({QStringLiteral("query"), QStringLiteral("default"), type});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(kAnswerTimeoutMs, &loop, &QEventLoop::quit);
    process.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(100);
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit) return false;
    // The first line names the desktop entry; nothing, or only blanks, means none.
    const QByteArray answer = process.readAllStandardOutput();
    return !answer.left(answer.indexOf('\n')).trimmed().isEmpty();
}

}  // namespace

bool DesktopHasApplicationFor(const QString& path) {
    static QSet<QString> typesWithApplication;
    const QString type = QMimeDatabase().mimeTypeForFile(path).name();
    if (typesWithApplication.contains(type)) return true;
    if (!AskDesktop(type)) return false;
    typesWithApplication.insert(type);
    return true;
}
