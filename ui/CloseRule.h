#pragma once
// Which requests to close the main window end the program: only the program's own
// (its quit command, Ctrl+Q, SIGTERM, the end of the desktop session). Every other close
// request is refused, whatever sends it.
//
// Qt marks the close requests of the window system differently per platform, so no flag
// of the close event can tell them apart from the program's own:
// - X11: the window manager's WM_DELETE_WINDOW (frame button, Alt+F4, the taskbar's
//   close) arrives as a spontaneous close event;
// - Wayland: the compositor's xdg_toplevel.close (KWin's title-bar button, Alt+F4 under
//   mutter, swaymsg kill) arrives, with the Qt of Debian 12, through QWindow::close(),
//   which Qt delivers to the widget as a close it did not originate from the window
//   system (not spontaneous); the close button of Qt's own decorations arrives as a
//   spontaneous one;
// - any platform: QWidget::close() from the program is not spontaneous either.
// So the rule is kept the other way round: the program marks its own close while it
// makes it, and everything unmarked is refused.

#include <functional>

class TCloseRule {
public:
    // Runs `close` (which delivers the window's close event) as the program's own.
    bool CloseOwn(const std::function<bool()>& close) {
        ++own_;
        const bool closed = close();
        --own_;
        return closed;
    }

    // Asked by the close event: true only inside CloseOwn.
    bool IsOwnClose() const { return own_ > 0; }

private:
    int own_ = 0;
};
