// Tarvimo: the program entry.

#include <cstdio>
#include <string_view>

#include "core/BuildInfo.h"
#include "storage/ScheduleFile.h"
#include "ui/Application.h"
#include "ui/BringToFront.h"
#include "ui/SingleInstance.h"
#include "ui/Unit1.h"
#include "ui/WindowPictures.h"

namespace {

// --help and --version answer on the terminal before anything needs a display, as every
// desktop program's do; the window itself reads only "/m".
bool AnswerOnTerminal(int argc, char** argv) {
    if (argc != 2) return false;
    const std::string_view arg = argv[1];
    if (arg == "--version") {
        std::printf("tarvimo %s\n", tarvimo::kProgramVersion);
    } else if (arg == "--help" || arg == "-h") {
        std::fputs(
            "Aufruf: tarvimo [/m]\n"
            "Zeitplaner f\u00fcr Programme und Dokumente mit einem Fenster.\n\n"
            "  /m          minimiert starten (im Infobereich)\n"
            "  --help      diese Hilfe zeigen\n"
            "  --version   die Version zeigen\n\n"
            "Derselbe Zeitplan ohne Fenster: tarvimo-cli --help, man tarvimo\n",
            stdout);
    } else {
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (AnswerOnTerminal(argc, argv)) return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 2;
    // Read before the application object exists: the X11 toolkit takes it away.
    const TActivation activation = TSingleInstance::ReadStartActivation();
    // Under X11 the clock is all the window draws while nothing happens: a strip of pixels
    // a second. Through shared memory every draw first waits for the X server to finish
    // with the one before, a round trip that wakes the program twice more each second;
    // sent over the connection it waits for nothing. A setting of the user's own stays,
    // and the programs the schedule starts get the environment as it was.
    const bool sharedMemoryOff = !qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM");
    if (sharedMemoryOff) qputenv("QT_XCB_NO_MITSHM", "1");
    TApplication application(argc, argv);
    if (sharedMemoryOff) qunsetenv("QT_XCB_NO_MITSHM");
    TSingleInstance::ForgetStartActivation();

    // A second start on the same schedule shows the running window instead; a second
    // "/m" leaves it as it is.
    TSingleInstance instance(tarvimo::ScheduleFilePath());
    const bool minimized = argc >= 2 && std::string_view(argv[1]) == "/m";
    switch (instance.Claim(activation, !minimized)) {
        case TSingleInstance::TClaim::HandedOver:
            return 0;
        case TSingleInstance::TClaim::NoAnswer:
            std::fputs("Tarvimo l\u00e4uft bereits mit diesem Zeitplan, antwortet aber nicht.\n", stderr);
            return 1;
        case TSingleInstance::TClaim::First:
            break;
    }

    application.LoadGermanTranslation();
    application.setWindowIcon(ApplicationIcon());

    TForm1 form(tarvimo::ScheduleFilePath(), tarvimo::LegacyScheduleFilePath());
    QObject::connect(&application, &TApplication::terminationRequested, &form,
                     [&form] { form.RequestClose(); });
    QObject::connect(&instance, &TSingleInstance::activationRequested, &form,
                     [&form](const TActivation& request) { BringToFront(form, *form.Systray1, request); });
    // The window may close while hidden in the tray, where no last-window rule applies.
    application.setQuitOnLastWindowClosed(false);
    QObject::connect(
        &form, &TForm1::formClosed, &application, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    form.show();
    CompleteStart(form, activation);
    return application.exec();
}
