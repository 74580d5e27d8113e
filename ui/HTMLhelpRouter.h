#pragma once
// The help button's request: the table of contents of the help file "Tarvimo.chm"
// when the file and a viewer for it exist, otherwise "Tarvimo.hlp" the same way,
// otherwise the program's own "Tarvimo.html" in the desktop's browser, and where the
// desktop has no browser for it, in a help window of the program's own: F1 always shows
// something. The help file is named without a directory; its viewer runs in the folder
// the help ships in (beside the executable, or the data folder of an installed copy), so
// the bare name finds it.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>

// How documents reach the desktop. The default one asks the desktop for the type's
// application (xdg-mime) and starts its opener (xdg-open) without a shell.
class THelpOpener {
public:
    virtual ~THelpOpener() = default;
    // True once a viewer was started for `fileName`, a bare name resolved in
    // `directory`; false when the desktop has no viewer for the file or none started.
    virtual bool OpenDocument(const QString& fileName, const QString& directory) = 0;
    // True once the desktop's browser was asked to show the page; false where the desktop
    // has none for it.
    virtual bool OpenInBrowser(const QUrl& page) = 0;
    // The page in the program's own help window (HelpWindow.h).
    virtual bool ShowInHelpWindow(const QUrl& page);
    // Calls `then` once the two above can answer for the files at `paths` without waiting
    // for anybody: at once by default.
    virtual void WhenReady(const QStringList& paths, std::function<void()> then) {
        (void)paths;
        then();
    }
};

// Ready once the desktop answered for each file (ui/DocumentApplications.h).
class TDesktopHelpOpener final : public THelpOpener {
public:
    bool OpenDocument(const QString& fileName, const QString& directory) override;
    bool OpenInBrowser(const QUrl& page) override;
    void WhenReady(const QStringList& paths, std::function<void()> then) override;

private:
    QObject alive_;  // a request still waiting for answers ends with the opener
};

enum THelpType { htAuto = 0, htWinhelp = 1, htHTMLhelp = 2 };

class THTMLhelpRouter {
public:
    static constexpr unsigned HELP_FINDER = 11;

    // `directory` is where the help files lie and the viewer runs: by default the
    // program's data folder (ProgramPlaces.h), which for a portable copy is the
    // executable's directory. The router takes the opener; null means the desktop's.
    explicit THTMLhelpRouter(std::unique_ptr<THelpOpener> opener = nullptr, QString directory = QString());

    // The application's help request. HELP_FINDER shows the table of contents; the
    // program issues no other command, and any other is refused with false. When the
    // desktop's answers for the help files are still coming, the help is shown once they
    // are there, and the request counts as taken (true).
    bool HelpCommand(unsigned command, quintptr data);

    THelpType HelpType = htAuto;   // htHTMLhelp: only ".chm"; htWinhelp: only ".hlp"
    QString Helpfile = "Tarvimo";  // base name: no directory, no extension

    const QString& Directory() const { return directory_; }

private:
    bool OpenIfPresent(const QString& fileName);
    bool ShowHelp();

    std::unique_ptr<THelpOpener> opener_;
    QString directory_;
};
