#pragma once
// The toolbar's 16 x 16 pictures, compiled in from resources/SpeedButtonN.xpm, with their
// 32 x 32 drawings (SpeedButtonN@2x.xpm) for screens scaled by 2, and the same pictures
// for a dark theme (SpeedButtonN-dark.xpm, -dark@2x.xpm), whose dark shapes are drawn
// light (WantsDarkPictures in ui/WindowPictures.h tells which a palette takes).

#include <QIcon>

// The picture of SpeedButton1 .. SpeedButton7; a null icon for any other number.
QIcon ToolbarPicture(int buttonNumber, bool dark);
