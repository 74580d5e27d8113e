#!/usr/bin/env python3
"""The built window program in a real X server with a window manager: the window shows
with its title, Alt+F4 and the window manager's close do not close it, and SIGTERM
ends it through the close query; moved and resized, it comes back where it was at the
next start, the same at every start after. Starts and stops Xvfb and openbox itself.

Usage: test_window.py BIN_DIR"""
import os
import signal
import sys
import time

from xsession import (HEADER, find_window, program_session, screenshot, start_desktop, start_program, wait_for,
                      wait_for_window, xdotool)

ROW = b"#\tAufgabe f\xfcr B\xfcro\t/bin/true\t14.12.2030 13:05\t1 Tage Montag\t-v\r\n"


def main():
    bin_dir = sys.argv[1]
    with program_session(bin_dir, HEADER + ROW, "tarvimo-e2e-") as (work, processes):
        env, display = start_desktop(processes)
        tarvimo = start_program(work, env, processes)

        win = wait_for_window(env)
        print("window shown:", win)
        geometry = xdotool(env, "getwindowgeometry", win).stdout
        print(geometry.strip())

        xdotool(env, "windowactivate", "--sync", win)
        wait_for("the window to be active", lambda: xdotool(env, "getactivewindow").stdout.strip() == win, 10)
        xdotool(env, "key", "--clearmodifiers", "alt+F4")
        time.sleep(1.5)
        assert tarvimo.poll() is None, "Alt+F4 ended the program"
        assert find_window(env) == win, "Alt+F4 closed the window"
        print("Alt+F4 refused")

        screenshot(display, work, "tarvimo-window.png")

        xdotool(env, "windowsize", "--sync", win, "700", "500")
        xdotool(env, "windowmove", "--sync", win, "100", "80")
        time.sleep(0.5)
        placed = xdotool(env, "getwindowgeometry", win).stdout.split("\n", 1)[1].strip()
        print("moved and resized:", placed.replace("\n", ", "))

        # SIGTERM runs the close query; nothing was changed, so the program ends at once.
        tarvimo.send_signal(signal.SIGTERM)
        code = tarvimo.wait(timeout=20)
        assert code == 0, "exit code %d: %s" % (code, tarvimo.stderr.read().decode(errors="replace"))
        with open(os.path.join(work, "Tarvimo.cfg"), "rb") as f:
            assert f.read() == HEADER + ROW, "the schedule file changed"
        assert os.path.isfile(os.path.join(work, "Tarvimo.ini")), "the window's size was not kept"
        print("SIGTERM closed the program, schedule file untouched, window size kept")

        # A frame counted twice would move the window a little further at every start.
        for start in (2, 3):
            tarvimo = start_program(work, env, processes)
            win = wait_for_window(env)
            time.sleep(0.5)
            shown = xdotool(env, "getwindowgeometry", win).stdout.split("\n", 1)[1].strip()
            assert shown == placed, "start %d: %r, closed at %r" % (start, shown, placed)
            tarvimo.send_signal(signal.SIGTERM)
            assert tarvimo.wait(timeout=20) == 0
        print("the window came back where it was, twice")
        return 0


if __name__ == "__main__":
    sys.exit(main())
