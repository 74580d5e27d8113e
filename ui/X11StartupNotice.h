#pragma once
// The X11 startup notification's end ("remove: ID=..."), for a start the program did not
// show a window of its own for: a later start that handed over to the running window.
// The launcher stops its busy cursor for that start. The program's own start needs none
// of this: the toolkit sends it at the first show. Elsewhere (Wayland, a build without
// the X11 client library) it does nothing and returns false.

#include <QString>

namespace TX11StartupNotice {

// Sends the end of the startup sequence `startupId` (DESKTOP_STARTUP_ID of that start).
bool SendRemove(const QString& startupId);

}  // namespace TX11StartupNotice
