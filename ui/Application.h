#pragma once
// The application object: the error box captioned with the title "Tarvimo" (shown for an
// error that escapes a handler of the window, see ui/RunHandler.h); SIGTERM arrives as an
// ordinary event on the user-interface thread once the event loop runs, and ends the
// program at once before that: nothing can be unsaved while the window still starts, and
// a large schedule file may keep it starting for a while.

#include <QApplication>
#include <exception>

class QSocketNotifier;

class TApplication final : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    // The error box of the application: caption "Tarvimo", the error's text.
    static void ShowException(const std::exception& error);
    static void ShowError(const QString& text);

    // Loads the toolkit's German texts (Yes/No and the like).
    void LoadGermanTranslation();

signals:
    // SIGTERM was received.
    void terminationRequested();

private:
    QSocketNotifier* termNotifier_ = nullptr;
};
