#pragma once
// A later start asked for the window: it comes back from the tray or from being
// minimised, is raised and takes the focus. On Wayland the later start's xdg-activation
// token lets it take the focus where the compositor guards against focus stealing.

#include "ui/SingleInstance.h"

class QWidget;
class TSystray;

void BringToFront(QWidget& window, TSystray& tray, const TActivation& activation);
