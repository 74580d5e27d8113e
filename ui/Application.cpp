#include "ui/Application.h"

#include <fcntl.h>
#include <unistd.h>

#include <QLibraryInfo>
#include <QSocketNotifier>
#include <QTimer>
#include <QTranslator>
#include <atomic>
#include <csignal>

#include "core/BuildInfo.h"
#include "ui/MessageBoxes.h"

namespace {

int termPipe[2] = {-1, -1};
// Set by the event loop's first round; lock-free, so the signal handler may look at it.
std::atomic<bool> eventLoopRunning{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void OnTerm(int) {
    if (!eventLoopRunning.load()) ::_exit(0);
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(termPipe[1], &byte, 1);
}

}  // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Tarvimo"));
    setApplicationVersion(QString::fromLatin1(tarvimo::kProgramVersion));
    // The desktop matches the window (and its tray icon) to the menu entry by this id.
    setDesktopFileName(QString::fromLatin1(tarvimo::kApplicationId));
    // The signal handler only writes a byte; the event loop does the rest.
    if (::pipe2(termPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        termNotifier_ = new QSocketNotifier(termPipe[0], QSocketNotifier::Read, this);
        connect(termNotifier_, &QSocketNotifier::activated, this, [this] {
            char buffer[16];
            while (::read(termPipe[0], buffer, sizeof buffer) > 0) {
            }
            emit terminationRequested();
        });
        struct sigaction action {};
        action.sa_handler = OnTerm;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, nullptr);
    }
    QTimer::singleShot(0, this, [] { eventLoopRunning.store(true); });
}

TApplication::~TApplication() {
    std::signal(SIGTERM, SIG_DFL);
    delete termNotifier_;
    for (int& fd : termPipe) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

void TApplication::LoadGermanTranslation() {
    // The toolkit's own texts (Ja/Nein) come from its translation package; without it
    // the boxes keep their English buttons.
    auto* translator = new QTranslator(this);
    if (translator->load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        installTranslator(translator);
    } else {
        delete translator;
    }
}

void TApplication::ShowException(const std::exception& error) {
    ShowError(QString::fromUtf8(error.what()));
}

void TApplication::ShowError(const QString& text) {
    TMessageBoxes::Error(activeWindow(), QStringLiteral("Tarvimo"), text);
}
