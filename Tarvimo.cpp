// Tarvimo: the program entry.

#include "storage/ScheduleFile.h"
#include "ui/Application.h"
#include "ui/Unit1.h"
#include "ui/WindowPictures.h"

int main(int argc, char** argv) {
    TApplication application(argc, argv);
    application.LoadGermanTranslation();
    application.setWindowIcon(ApplicationIcon());

    TForm1 form(tarvimo::ScheduleFilePath(), tarvimo::LegacyScheduleFilePath());
    QObject::connect(&application, &TApplication::terminationRequested, &form,
                     [&form] { form.RequestClose(); });
    // The window may close while hidden in the tray, where no last-window rule applies.
    application.setQuitOnLastWindowClosed(false);
    QObject::connect(
        &form, &TForm1::formClosed, &application, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    form.show();
    return application.exec();
}
