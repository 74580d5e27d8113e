// Tarvimo: the program entry.

#include <cstdio>
#include <string_view>

#include "storage/ScheduleFile.h"
#include "ui/Application.h"
#include "ui/BringToFront.h"
#include "ui/SingleInstance.h"
#include "ui/Unit1.h"
#include "ui/WindowPictures.h"

int main(int argc, char** argv) {
    // Read before the application object exists: the X11 toolkit takes it away.
    const TActivation activation = TSingleInstance::ReadStartActivation();
    TApplication application(argc, argv);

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
    return application.exec();
}
