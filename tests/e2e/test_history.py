#!/usr/bin/env python3
"""The history window in a real X server: a run at once of a program that does not exist
fails, the journal beside the schedule records it, and Ctrl+H shows the history window,
which lists it; the program ends on SIGTERM with it open. Before that, a right click on a
row opens its context menu. Screenshots of both go to
TARVIMO_SHOT_DIR (default: the test's folder, removed at the end).

Usage: test_history.py BIN_DIR"""
import os
import signal
import sys
import time

from xsession import (HEADER, program_session, screenshot, start_desktop, start_program, wait_for, wait_for_window,
                      window_named, xdotool)

ROW = b"\tSicherung\t/nonexistent/sicherung\t14.12.2030 13:05\t1 Tage Montag\t\r\n"
HISTORY_TITLE = "Verlauf \u2013 Tarvimo"


def main():
    bin_dir = sys.argv[1]
    with program_session(bin_dir, HEADER + ROW, "tarvimo-e2e-history-") as (work, processes):
        env, display = start_desktop(processes)
        tarvimo = start_program(work, env, processes)
        win = wait_for_window(env)
        xdotool(env, "windowactivate", "--sync", win)
        wait_for("the window to be active", lambda: xdotool(env, "getactivewindow").stdout.strip() == win, 10)

        # The toolbar's run-at-once button (x 152, 25 wide, 4 below the top) on the first row.
        xdotool(env, "mousemove", "--window", win, "164", "16", "click", "1")
        box = wait_for("the error box", lambda: window_named(env, "Fehler beim \u00d6ffnen"))
        xdotool(env, "windowactivate", "--sync", box)
        xdotool(env, "key", "--clearmodifiers", "Return")
        wait_for("the error box to close", lambda: window_named(env, "Fehler beim \u00d6ffnen") is None, 10)

        journal = os.path.join(work, "Tarvimo.cfg.journal")

        def failed_line():
            if not os.path.exists(journal):
                return None
            with open(journal, encoding="utf-8") as f:
                return next((line for line in f if line.startswith("fail\t")), None)

        line = wait_for("the failed start in the journal", failed_line, 10)
        assert "/nonexistent/sicherung" in line and "Datei nicht gefunden" in line, line
        print("journal:", line.strip())

        # The row's menu on a right click on its description (the grid's first data cell,
        # below the 33 px toolbar and the 17 px caption row).
        xdotool(env, "windowactivate", "--sync", win)
        xdotool(env, "mousemove", "--window", win, "40", "58", "click", "3")
        time.sleep(1.0)
        screenshot(display, work, "tarvimo-row-menu.png")
        xdotool(env, "key", "Escape")
        time.sleep(0.3)

        xdotool(env, "windowactivate", "--sync", win)
        xdotool(env, "key", "--clearmodifiers", "ctrl+h")
        history = wait_for("the history window", lambda: window_named(env, HISTORY_TITLE))
        print("history window shown:", history)
        time.sleep(0.5)
        screenshot(display, work, "tarvimo-history.png")

        tarvimo.send_signal(signal.SIGTERM)
        code = tarvimo.wait(timeout=20)
        assert code == 0, "exit code %d: %s" % (code, tarvimo.stderr.read().decode(errors="replace"))
        print("SIGTERM closed the program with the history window open")
        return 0


if __name__ == "__main__":
    sys.exit(main())
