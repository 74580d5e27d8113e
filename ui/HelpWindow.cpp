/*
 * Keeps the window in a QPointer, which turns null once closing has deleted it, so the next
 * request builds a new window and a request before that reuses the old one.
 */
#include "ui/HelpWindow.h"

#include <QPointer>
#include <QTextBrowser>

QTextBrowser* ShowHelpWindow(const QUrl& page) {
    static QPointer<QTextBrowser> window;
    if (!window) {
        window = new QTextBrowser;
        window->setObjectName(QStringLiteral("HelpWindow"));
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWindowTitle(QStringLiteral("Hilfe – Tarvimo"));
        window->setOpenExternalLinks(true);
        window->resize(760, 640);
    }
    window->setSource(page);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}
