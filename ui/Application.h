#pragma once
// The application object: an error that escapes an event handler is shown in an error
// box captioned with the title "Tarvimo" and the program goes on; SIGTERM arrives as an
// ordinary event on the user-interface thread.

#include <QApplication>
#include <exception>

class QSocketNotifier;

class TApplication final : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;

    // The error box of the application: caption "Tarvimo", the error's text.
    static void ShowException(const std::exception& error);
    static void ShowError(const QString& text);

    // Loads the toolkit's German texts (Yes/No and the like).
    void LoadGermanTranslation();

    // Held while the schedule file is read. A read holds nothing unsaved, and a large one
    // may keep the event loop away for a while: SIGTERM ends the program at once then.
    class TReading {
    public:
        TReading();
        ~TReading();
        TReading(const TReading&) = delete;
        TReading& operator=(const TReading&) = delete;
    };

signals:
    // SIGTERM was received.
    void terminationRequested();

private:
    QSocketNotifier* termNotifier_ = nullptr;
};
