#pragma once
// The help page in a window of the program's own, for a desktop that has no browser for
// it: one window for the run, brought forward again at the next request.

#include <QUrl>

class QTextBrowser;

// Shows `page` (a local HTML file); the window is created at the first call. Links to other
// places of the page are followed inside it, links elsewhere go to the desktop.
QTextBrowser* ShowHelpWindow(const QUrl& page);
