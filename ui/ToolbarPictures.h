#pragma once
// The toolbar's 16 x 16 pictures, compiled in from resources/SpeedButtonN.xpm.

#include <QIcon>

// The picture of SpeedButton1 .. SpeedButton7; a null icon for any other number.
QIcon ToolbarPicture(int buttonNumber);
