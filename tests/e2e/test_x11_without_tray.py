#!/usr/bin/env python3
"""The built window program under X11 with a window manager but no notification area
and no session bus, as on a desktop without a tray host: the window's class is the one
the desktop entry names (StartupWMClass); the window manager's close (Alt+F4) leaves
program and window; a second start brings the minimised window back through the local
socket, ends with 0 and opens no window of its own; "/m" minimises the ordinary way, so
the window stays in the window manager's list, where a task bar finds it, and the next
start brings it back. Starts and stops Xvfb and openbox itself.

Usage: test_x11_without_tray.py BIN_DIR"""
import os
import re
import signal
import sys
import tempfile
import time

from xsession import (HEADER, find_window, program_session, run, screenshot, start_desktop, start_program, wait_for,
                      wait_for_window, xdotool)

ROW = b"\tSicherung\t/bin/true\t14.12.2030 13:05\t1 Tage Montag\t\r\n"
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


def entry_class():
    with open(os.path.join(SOURCE, "packaging", "tarvimo.desktop.in")) as f:
        found = re.search(r"^StartupWMClass=(.*)$", f.read(), re.M)
    assert found, "the desktop entry names no StartupWMClass"
    return found.group(1)


def managed(env, win):
    """The window is in the window manager's client list (what task bars show)."""
    listed = run(env, "xprop", "-root", "_NET_CLIENT_LIST").stdout
    return int(win) in [int(w, 16) for w in re.findall(r"0x[0-9a-f]+", listed)]


def wm_state(env, win):
    return run(env, "xprop", "-id", win, "WM_STATE").stdout


def main():
    bin_dir = sys.argv[1]
    runtime = tempfile.mkdtemp(prefix="tarvimo-e2e-runtime-")
    with program_session(bin_dir, HEADER + ROW, "tarvimo-e2e-notray-") as (work, processes):
        env, display = start_desktop(processes, {"DBUS_SESSION_BUS_ADDRESS": "disabled:",
                                                 "XDG_RUNTIME_DIR": runtime})

        def start(*args):
            return start_program(work, env, processes, *args)

        def second_start(*args):
            second = start(*args)
            code = second.wait(timeout=20)
            assert code == 0, "second start: exit %d: %s" % (code, second.stderr.read().decode(errors="replace"))

        def windows(*only):
            found = xdotool(env, "search", *only, "--name", "^Tarvimo$")
            return found.stdout.split() if found.returncode == 0 else []

        tarvimo = start()
        win = wait_for_window(env)
        wm_class = run(env, "xprop", "-id", win, "WM_CLASS").stdout
        assert '"%s"' % entry_class() in wm_class, "WM_CLASS %r, desktop entry %r" % (wm_class, entry_class())
        print("window", win, wm_class.strip())

        xdotool(env, "windowactivate", "--sync", win)
        xdotool(env, "key", "--clearmodifiers", "alt+F4")
        time.sleep(1.5)
        assert tarvimo.poll() is None and find_window(env) == win, "the window manager's close was obeyed"
        print("window manager's close refused")

        xdotool(env, "windowminimize", "--sync", win)
        wait_for("the window to be minimised", lambda: find_window(env) is None, 10)
        second_start()
        wait_for("the window back", lambda: find_window(env) == win, 10)
        wait_for("the window to be active", lambda: xdotool(env, "getactivewindow").stdout.strip() == win, 10)
        assert windows("--onlyvisible") == [win], "a second window appeared: %r" % windows("--onlyvisible")
        print("second start brought the minimised window back and ended with 0")
        screenshot(display, work, "tarvimo-x11-notray.png")

        tarvimo.send_signal(signal.SIGTERM)
        assert tarvimo.wait(timeout=20) == 0
        assert not os.listdir(runtime), "the socket stayed behind: %r" % os.listdir(runtime)

        # "/m" with no notification area: minimised, but still the window manager's.
        tarvimo = start("/m")
        win = wait_for("the window after /m", lambda: [w for w in windows() if "window state:" in wm_state(env, w)])[0]
        wait_for("the window to be minimised", lambda: "Iconic" in wm_state(env, win), 10)
        time.sleep(1.0)
        assert managed(env, win), "after /m the window is in no window list"
        assert tarvimo.poll() is None
        print("/m without a tray: minimised the ordinary way, listed by the window manager")
        second_start("/m")
        assert "Iconic" in wm_state(env, win), "a second /m changed the window"
        second_start()
        wait_for("the window back", lambda: find_window(env) == win, 10)
        print("the next start brought it back")
        tarvimo.send_signal(signal.SIGTERM)
        assert tarvimo.wait(timeout=20) == 0
    os.rmdir(runtime)
    return 0


if __name__ == "__main__":
    sys.exit(main())
