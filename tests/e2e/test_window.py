#!/usr/bin/env python3
"""The built window program in a real X server with a window manager: the window shows
with its title and ends the startup notification of its start, and a second start that
hands over to it has its own ended too (the messages seen on the root window); Alt+F4 and the window manager's close do not close it, and the status bar
then says how the program ends (read as a screen reader reads it); the row's run options
open in their dialog and Escape leaves it; a box the program asks
is a dialog transient for the main window and centred on it; SIGTERM ends it through the
close query; moved and resized, it comes back where it was at the next start, the same at
every start after. Starts and stops Xvfb, openbox and the buses itself.

Usage: test_window.py BIN_DIR"""
import json
import os
import re
import signal
import subprocess
import sys
import threading
import time

from xsession import (HEADER, accessibility_bus, find_window, program_session, run, screenshot, start_desktop,
                      start_program, wait_for, wait_for_window, window_named, xdotool)

ROW = b"#\tAufgabe f\xfcr B\xfcro\t/bin/true\t14.12.2030 13:05\t1 Tage Montag\t-v\r\n"
PROBE = ["/usr/bin/python3", os.path.join(os.path.dirname(os.path.abspath(__file__)), "atspi_table.py"), "--status"]
REFUSED = "Beenden mit »Programm beenden« (Strg+Q); minimiert läuft der Zeitplan weiter"


def status_text(env):
    result = subprocess.run(PROBE, env=env, capture_output=True, text=True, timeout=60)
    assert result.returncode == 0, "probe failed: " + result.stderr[-2000:]
    return json.loads(result.stdout)


def geometry(env, win):
    """(x, y, width, height) of a window's client area on the screen."""
    text = xdotool(env, "getwindowgeometry", win).stdout
    x, y = re.search(r"Position: (-?\d+),(-?\d+)", text).groups()
    w, h = re.search(r"Geometry: (\d+)x(\d+)", text).groups()
    return int(x), int(y), int(w), int(h)


def centre(rect):
    x, y, w, h = rect
    return x + w / 2, y + h / 2


def startup_messages(env, processes):
    """A list that fills with the startup notification messages sent to the root window:
    one entry, the number of its client messages, for each message."""
    xev = subprocess.Popen(["xev", "-root", "-event", "property"], env=env, stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, text=True)
    processes.append(xev)
    messages = []

    def read():
        for line in xev.stdout:
            if "(_NET_STARTUP_INFO_BEGIN)" in line:
                messages.append(1)
            elif "(_NET_STARTUP_INFO)" in line and messages:
                messages[-1] += 1

    threading.Thread(target=read, daemon=True).start()
    # xev listens once it has printed the root window's first event or a moment passed.
    time.sleep(1.0)
    return messages


def main():
    bin_dir = sys.argv[1]
    with program_session(bin_dir, HEADER + ROW, "tarvimo-e2e-") as (work, processes):
        env, display = start_desktop(processes)
        program_env = accessibility_bus(processes, env)
        messages = startup_messages(env, processes)
        # "remove: ID=" and the id with its NUL: 2 and 3 client messages of 20 bytes.
        tarvimo = start_program(work, dict(program_env, DESKTOP_STARTUP_ID="first-start"), processes)

        win = wait_for_window(env)
        print("window shown:", win)
        wait_for("the start's startup notification to end", lambda: messages == [2], 10)
        print("the start's startup notification ended")
        second = start_program(work, dict(program_env, DESKTOP_STARTUP_ID="second-start-of-tarvimo_TIME1234567"), processes)
        assert second.wait(timeout=20) == 0, "second start: " + second.stderr.read().decode(errors="replace")
        wait_for("the second start's startup notification to end", lambda: messages == [2, 3], 10)
        print("the second start handed over and its startup notification ended")
        # Off the screen's centre, so a box centred on the screen is told from one centred
        # on the window.
        xdotool(env, "windowmove", "--sync", win, "20", "40")
        main_rect = wait_for("the window to move", lambda: (lambda r: r if r[0] < 100 else None)(geometry(env, win)))
        print("main window:", main_rect)

        xdotool(env, "windowactivate", "--sync", win)
        wait_for("the window to be active", lambda: xdotool(env, "getactivewindow").stdout.strip() == win, 10)
        xdotool(env, "key", "--clearmodifiers", "alt+F4")
        time.sleep(1.5)
        assert tarvimo.poll() is None, "Alt+F4 ended the program"
        assert find_window(env) == win, "Alt+F4 closed the window"
        status = status_text(env)
        assert status == REFUSED, "status bar after Alt+F4: %r" % status
        print("Alt+F4 refused; the status bar says:", status)
        screenshot(display, work, "tarvimo-window.png")

        # The current row's run options (Strg+Umschalt+O): a dialog of the window, titled as
        # it is; Escape leaves it and the schedule as they were.
        xdotool(env, "key", "--clearmodifiers", "ctrl+shift+o")
        options = wait_for("the run options dialog", lambda: window_named(env, "Ausf\u00fchrungsoptionen"), 10)
        time.sleep(0.5)
        kind = run(env, "xprop", "-id", options, "_NET_WM_WINDOW_TYPE").stdout
        assert "_NET_WM_WINDOW_TYPE_DIALOG" in kind, kind
        print("run options dialog:", geometry(env, options))
        screenshot(display, work, "tarvimo-run-options.png")
        xdotool(env, "key", "--clearmodifiers", "Escape")
        wait_for("the run options dialog to close",
                 lambda: not window_named(env, "Ausf\u00fchrungsoptionen"), 10)

        xdotool(env, "windowsize", "--sync", win, "700", "500")
        xdotool(env, "windowmove", "--sync", win, "100", "80")
        time.sleep(0.5)
        placed = xdotool(env, "getwindowgeometry", win).stdout.split("\n", 1)[1].strip()
        print("moved and resized:", placed.replace("\n", ", "))
        main_rect = geometry(env, win)

        # An added row is a change: the program's quit (Ctrl+Q) asks whether to save.
        xdotool(env, "mousemove", "--window", win, "132", "16", "click", "1")
        time.sleep(0.5)
        xdotool(env, "key", "--clearmodifiers", "ctrl+q")
        box = wait_for("the question box", lambda: window_named(env, "Bestätigung"), 10)
        time.sleep(0.5)
        transient = run(env, "xprop", "-id", box, "WM_TRANSIENT_FOR").stdout
        assert re.search(r"window id # 0x[0-9a-f]+", transient) and \
            int(transient.split("#")[1], 16) == int(win), "the box is not transient for the window: " + transient
        kind = run(env, "xprop", "-id", box, "_NET_WM_WINDOW_TYPE").stdout
        assert "_NET_WM_WINDOW_TYPE_DIALOG" in kind, kind
        box_rect = geometry(env, box)
        (mx, my), (bx, by) = centre(main_rect), centre(box_rect)
        print("box:", box_rect, "centre", (bx, by), "window centre", (mx, my))
        assert abs(mx - bx) <= 40 and abs(my - by) <= 40, "the box is not centred on the window"
        screenshot(display, work, "tarvimo-question.png")
        xdotool(env, "key", "--window", box, "Escape")  # "Nein": nothing is saved
        code = tarvimo.wait(timeout=20)
        assert code == 0, "exit code %d: %s" % (code, tarvimo.stderr.read().decode(errors="replace"))
        with open(os.path.join(work, "Tarvimo.cfg"), "rb") as f:
            assert f.read() == HEADER + ROW, "the schedule file changed"
        print("the box belongs to the window; Nein ended the program, schedule file untouched")

        # SIGTERM runs the close query; nothing was changed, so the program ends at once.
        tarvimo = start_program(work, program_env, processes)
        wait_for_window(env)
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
