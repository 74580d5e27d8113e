/*
 * Calls the handler and turns an exception of whatever type into an error box.
 */
#include "ui/RunHandler.h"

#include <exception>

#include "ui/Application.h"

void RunHandler(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        TApplication::ShowException(error);
    } catch (...) {
        TApplication::ShowError(QStringLiteral("Unbekannter Fehler"));
    }
}
