#pragma once
// A later start or a notice asked for the window: it comes back from the tray or from
// being minimised, is raised and asks for the focus. Under X11 the window manager honours
// the toolkit's request (_NET_ACTIVE_WINDOW). On Wayland the compositor is handed the
// token that came with the request (the later start's XDG_ACTIVATION_TOKEN, the
// notification service's ActivationToken), else one the program asks for itself; a
// compositor that guards against focus stealing may still refuse it. A window that has
// not taken the focus a moment later asks for attention instead. The later start's X11
// startup sequence is ended here, as it showed no window of its own.

#include "ui/SingleInstance.h"

class QWidget;
class TSystray;

void BringToFront(QWidget& window, TSystray& tray, const TActivation& activation);

// The start is complete once the window shows: the launcher stops its busy cursor. Under
// X11 the toolkit sends the startup notification's "remove" itself at the first show;
// on Wayland the token the program was started with is spent on the window here, once
// its surface is on the screen.
void CompleteStart(QWidget& window, const TActivation& start);
