#include "ui/HTMLhelpRouter.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <optional>

#include "storage/ProgramPlaces.h"
#include "ui/DocumentApplications.h"
#include "ui/HelpWindow.h"

bool TDesktopHelpOpener::OpenDocument(const QString& fileName, const QString& directory) {
    // xdg-open hands a file without an application to a text-mode browser or to
    // nothing at all; ask first, so the next help file gets its turn instead.
    const QString path = QDir(directory).filePath(fileName);
    if (!DocumentApplications().Known(path.toStdString()).value_or(false)) return false;
    return QProcess::startDetached("xdg-open", {fileName}, directory);
}

bool TDesktopHelpOpener::OpenInBrowser(const QUrl& page) {
    // xdg-open starts fine and then finds nothing to show the page with; ask first.
    if (!DocumentApplications().Known(page.toLocalFile().toStdString()).value_or(false)) return false;
    return QDesktopServices::openUrl(page);
}

void TDesktopHelpOpener::WhenReady(const QStringList& paths, std::function<void()> then) {
    auto waiting = std::make_shared<int>(1);
    auto done = [waiting, then = std::move(then)](bool) {
        if (--*waiting == 0) then();
    };
    for (const QString& path : paths) {
        ++*waiting;
        DocumentApplications().WhenAnswered(path.toStdString(), &alive_, done);
    }
    done(true);
}

bool THelpOpener::ShowInHelpWindow(const QUrl& page) {
    return ShowHelpWindow(page) != nullptr;
}

namespace {

// Beside the executable for a portable copy, the program's data folder when installed.
QString DefaultHelpDirectory() {
    QString directory = QString::fromStdString(tarvimo::ProgramPlaces().dataDirectory);
    if (directory.size() > 1 && directory.endsWith('/')) directory.chop(1);
    return directory.isEmpty() ? QCoreApplication::applicationDirPath() : directory;
}

}  // namespace

THTMLhelpRouter::THTMLhelpRouter(std::unique_ptr<THelpOpener> opener, QString directory)
    : opener_(opener ? std::move(opener) : std::make_unique<TDesktopHelpOpener>()),
      directory_(directory.isEmpty() ? DefaultHelpDirectory() : std::move(directory)) {}

bool THTMLhelpRouter::OpenIfPresent(const QString& fileName) {
    if (!QFileInfo(QDir(directory_).filePath(fileName)).isFile()) return false;
    return opener_->OpenDocument(fileName, directory_);
}

bool THTMLhelpRouter::HelpCommand(unsigned command, quintptr data) {
    if (command != HELP_FINDER || data != 0) return false;
    QStringList files;
    for (const QString& name : {Helpfile + ".chm", Helpfile + ".hlp", Helpfile + ".html"}) {
        const QString path = QDir(directory_).filePath(name);
        if (QFileInfo(path).isFile()) files << path;
    }
    auto shown = std::make_shared<std::optional<bool>>();
    opener_->WhenReady(files, [this, shown] { *shown = ShowHelp(); });
    return shown->value_or(true);
}

bool THTMLhelpRouter::ShowHelp() {
    if (HelpType != htWinhelp && OpenIfPresent(Helpfile + ".chm")) return true;
    if (HelpType != htHTMLhelp && OpenIfPresent(Helpfile + ".hlp")) return true;
    // A fresh desktop can show neither: the program's own help in the browser.
    QString page = QDir(directory_).filePath(Helpfile + ".html");
    if (!QFileInfo(page).isFile()) return false;
    const QUrl url = QUrl::fromLocalFile(page);
    return opener_->OpenInBrowser(url) || opener_->ShowInHelpWindow(url);
}
