#pragma once
// Wayland's way for a window to take the focus (xdg-activation-v1): a token, from whoever
// asks for the window (the launcher that started the program, a later start, a
// notification service) or asked for by the program itself, handed to the compositor
// with the window's surface. The compositor decides: it focuses the window, marks it as
// wanting attention, or does nothing.
//
// The Qt of Debian 12 (6.4) neither spends the token the program was started with, so a
// launcher never learns that the start is complete, nor reads one a later start hands
// over. This file asks the compositor itself, on Qt's own connection. Where there is
// nothing to ask (X11, a compositor without the protocol, a build without the Wayland
// client library) every call returns false and does nothing.

#include <QString>

class QWindow;

namespace TWaylandActivation {

// Asks the compositor to activate `window`, whose surface must be on the screen, with
// `token`; with an empty token the program first asks the compositor for one of its
// own (which a compositor guarding against focus stealing may honour only as a call for
// attention). False where nothing could be asked.
bool Activate(QWindow& window, const QString& token);

}  // namespace TWaylandActivation
