// Tarvimo: the program entry.

#include "Application.h"
#include "Unit1.h"
#include "WindowPictures.h"

int main(int argc, char** argv) {
    TApplication application(argc, argv);
    application.LoadGermanTranslation();
    application.setWindowIcon(ApplicationIcon());

    TForm1 form;
    QObject::connect(&application, &TApplication::terminationRequested, &form, [&form] { form.RequestClose(); });
    // The window may close while hidden in the tray, where no last-window rule applies.
    application.setQuitOnLastWindowClosed(false);
    QObject::connect(&form, &TForm1::formClosed, &application, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    form.show();
    return application.exec();
}
