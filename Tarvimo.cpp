// Tarvimo: the program entry.

#include <memory>

#include "storage/ScheduleFile.h"
#include "ui/Application.h"
#include "ui/ScheduleReadAhead.h"
#include "ui/Unit1.h"
#include "ui/WindowPictures.h"

int main(int argc, char** argv) {
    // A large schedule takes as long to read as the toolkit takes to start and the
    // window to be built: the two go on side by side.
    auto reading = std::make_unique<TScheduleReadAhead>(tarvimo::ScheduleFilePath());
    TApplication application(argc, argv);
    application.LoadGermanTranslation();
    application.setWindowIcon(ApplicationIcon());

    TForm1 form(std::move(reading), tarvimo::LegacyScheduleFilePath());
    QObject::connect(&application, &TApplication::terminationRequested, &form,
                     [&form] { form.RequestClose(); });
    // The window may close while hidden in the tray, where no last-window rule applies.
    application.setQuitOnLastWindowClosed(false);
    QObject::connect(
        &form, &TForm1::formClosed, &application, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    form.show();
    return application.exec();
}
