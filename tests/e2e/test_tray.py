#!/usr/bin/env python3
"""The built window program in a real X server with a window manager and a tray host:
started with "/m" it shows one icon in the notification area and no window; a
double-click on the icon brings the window back and removes the icon; the toolbar's
save button writes the schedule file byte for byte; the toolbar's quit button ends the
program. Starts and stops Xvfb, openbox and trayer itself.

Usage: test_tray.py BIN_DIR"""
import os
import subprocess
import sys
import time

from xsession import HEADER, program_session, run, screenshot, start_desktop, start_program, wait_for, xdotool

ROWS = (b"#\tAufgabe f\xfcr B\xfcro\t/bin/true\t14.12.2030 13:05\t1 Tage Montag\t-v --id=1\r\n"
        b"\tStra\xdfe \xe4\xf6\xfc\t/bin/true\t01.02.2035 08:00\t2 Stunden Montag Freitag\t\r\n")

# Toolbar buttons by their left edge; all are 25 x 25 with the top at y 4.
SAVE_X, QUIT_X = 40, 8


def ids(result):
    return result.stdout.split() if result.returncode == 0 else []


def children(env, window):
    """The direct children of an X window."""
    tree = run(env, "xwininfo", "-children", "-id", window).stdout
    found = []
    for line in tree.splitlines():
        word = line.strip().split(" ", 1)[0]
        if word.startswith("0x") and line.startswith("     "):
            found.append(str(int(word, 16)))
    return found


def descendants(env, window):
    found, todo = [], [window]
    while todo:
        for child in children(env, todo.pop()):
            found.append(child)
            todo.append(child)
    return found


def main():
    bin_dir = sys.argv[1]
    with program_session(bin_dir, HEADER + ROWS, "tarvimo-e2e-tray-") as (work, processes):
        schedule = os.path.join(work, "Tarvimo.cfg")
        # No session bus (and none started on demand): the icon goes to the X11 tray host
        # started here.
        env, display = start_desktop(processes, {"DBUS_SESSION_BUS_ADDRESS": "disabled:"})
        trayer = subprocess.Popen(["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request",
                                   "--height", "24", "--SetDockType", "true", "--transparent", "false"],
                                  env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        processes.append(trayer)
        # trayer is up once the tray selection of screen 0 has an owner.
        wait_for("trayer", lambda: "0x0" not in run(env, "xprop", "-root", "-display", display,
                                                     "-notype", "_NET_SYSTEM_TRAY_S0").stdout
                 and run(env, "xdotool", "search", "--class", "trayer").stdout.strip(), 20)
        panel = ids(xdotool(env, "search", "--class", "trayer"))

        tarvimo = start_program(work, env, processes, "/m")

        def main_windows():
            return ids(xdotool(env, "search", "--onlyvisible", "--name", "^Tarvimo$"))

        def tray_icons():
            # The program's windows that sit inside the tray host.
            inside = set()
            for window in panel:
                inside.update(descendants(env, window))
            ours = ids(xdotool(env, "search", "--onlyvisible", "--pid", str(tarvimo.pid)))
            return [w for w in ours if w in inside]

        icons = wait_for("the tray icon", tray_icons)
        # The window never stays on screen: it goes into the tray at its first activation.
        wait_for("the window to leave the screen", lambda: not [w for w in main_windows() if w not in icons], 10)
        time.sleep(1.0)
        icons = tray_icons()
        assert len(icons) == 1, "expected one tray icon, found %r" % icons
        assert not [w for w in main_windows() if w not in icons], "the window is visible after /m"
        print("in the tray: one icon", icons[0])

        screenshot(display, work, "tarvimo-tray.png")

        def double_click(icon):
            xdotool(env, "mousemove", "--window", icon, "4", "4")
            time.sleep(0.3)
            xdotool(env, "click", "--repeat", "2", "--delay", "100", "1")
            found = wait_for("the window back", lambda: [w for w in main_windows() if w not in icons], 10)[0]
            wait_for("the icon to go", lambda: not tray_icons(), 10)
            return found

        # A single click, left or right, leaves the program in the tray.
        xdotool(env, "mousemove", "--window", icons[0], "4", "4")
        for button in ("1", "3"):
            xdotool(env, "click", button)
            time.sleep(1.0)
        assert tray_icons() == icons, "a single click changed the tray"
        assert not [w for w in main_windows() if w not in icons], "a single click showed the window"

        # A double-click on the icon brings the window back and takes the icon away.
        win = double_click(icons[0])
        print("restored:", win)

        # The window manager's minimise goes into the tray again, with one icon.
        xdotool(env, "windowminimize", "--sync", win)
        icons = wait_for("the tray icon again", tray_icons, 10)
        wait_for("the window to leave the screen again", lambda: not [w for w in main_windows() if w not in icons], 10)
        time.sleep(0.5)
        assert len(tray_icons()) == 1, "expected one tray icon, found %r" % tray_icons()
        win = double_click(icons[0])
        print("minimised into the tray and restored again")

        # The save button writes what was loaded, byte for byte.
        os.remove(schedule)
        xdotool(env, "windowactivate", "--sync", win)
        xdotool(env, "mousemove", "--window", win, str(SAVE_X + 12), "16")
        time.sleep(0.3)
        xdotool(env, "click", "1")
        wait_for("the schedule file", lambda: os.path.exists(schedule), 10)
        time.sleep(0.3)
        with open(schedule, "rb") as f:
            written = f.read()
        assert written == HEADER + ROWS, "saved file differs: %r" % written
        print("save button wrote the file byte for byte")

        screenshot(display, work, "tarvimo-restored.png")

        # Quit: nothing changed since the save, so the program ends without a question.
        xdotool(env, "mousemove", "--window", win, str(QUIT_X + 12), "16")
        time.sleep(0.3)
        xdotool(env, "click", "1")
        code = tarvimo.wait(timeout=20)
        assert code == 0, "exit code %d: %s" % (code, tarvimo.stderr.read().decode(errors="replace"))
        print("quit button ended the program")
        return 0


if __name__ == "__main__":
    sys.exit(main())
