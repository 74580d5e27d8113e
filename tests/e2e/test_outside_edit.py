#!/usr/bin/env python3
"""The built window program under X11 with an unsaved edit, minimised, while tarvimo-cli
adds a row to its schedule file: nothing is asked while the window is away, and SIGTERM
then asks "Einstellungen speichern?" and, before writing over the added row, a second
question. With both answered yes the window's table is saved and the version with the
added row stays as Tarvimo.cfg.bak. Starts and stops Xvfb and openbox itself.

Usage: test_outside_edit.py BIN_DIR"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from xsession import HEADER, program_session, start_desktop, start_program, wait_for, wait_for_window, xdotool

ROW = b"\tSicherung\t/bin/true\t14.12.2030 13:05\t1 Tage Montag\t\r\n"
CYCLE = "1 Tag Montag Dienstag Mittwoch Donnerstag Freitag Samstag Sonntag"


def boxes(env):
    """The ids of the question boxes on screen."""
    found = xdotool(env, "search", "--onlyvisible", "--name", "^Best\u00e4tigung$")
    return found.stdout.split() if found.returncode == 0 else []


def answer_yes(env, box):
    xdotool(env, "windowactivate", "--sync", box)
    wait_for("the box to be active", lambda: xdotool(env, "getactivewindow").stdout.strip() == box, 10)
    xdotool(env, "key", "--clearmodifiers", "j")


def main():
    bin_dir = sys.argv[1]
    runtime = tempfile.mkdtemp(prefix="tarvimo-e2e-runtime-")
    try:
        return run_test(bin_dir, runtime)
    finally:
        shutil.rmtree(runtime, ignore_errors=True)


def run_test(bin_dir, runtime):
    with program_session(bin_dir, HEADER + ROW, "tarvimo-e2e-outside-") as (work, processes):
        schedule = os.path.join(work, "Tarvimo.cfg")
        env, _ = start_desktop(processes, {"DBUS_SESSION_BUS_ADDRESS": "disabled:", "XDG_RUNTIME_DIR": runtime})
        tarvimo = start_program(work, env, processes)
        win = wait_for_window(env)
        # The current cell is the first row's description: a typed letter replaces it.
        xdotool(env, "windowactivate", "--sync", win)
        wait_for("the window to be active", lambda: xdotool(env, "getactivewindow").stdout.strip() == win, 10)
        time.sleep(0.5)
        xdotool(env, "key", "--clearmodifiers", "x")
        time.sleep(0.3)
        xdotool(env, "key", "--clearmodifiers", "Return")
        time.sleep(0.3)
        xdotool(env, "windowminimize", "--sync", win)

        added = subprocess.run([os.path.join(bin_dir, "tarvimo-cli"), "add", "--file", schedule, "--program",
                                "/bin/true", "--description", "von der Kommandozeile", "--at", "01.01.2099 12:00",
                                "--cycle", CYCLE], env=env, capture_output=True, timeout=20)
        assert added.returncode == 0, "tarvimo-cli add: %s" % added.stderr.decode(errors="replace")
        with open(schedule, "rb") as f:
            theirs = f.read()
        assert b"\tvon der Kommandozeile\t" in theirs
        # The follower looks every second; a minimised window asks nothing.
        time.sleep(2.5)
        assert not boxes(env), "a question came while the window was minimised"

        tarvimo.send_signal(signal.SIGTERM)
        first = wait_for("Einstellungen speichern?", lambda: boxes(env), 10)[0]
        answer_yes(env, first)
        second = wait_for("the question about the other version", lambda: [b for b in boxes(env) if b != first],
                          10)[0]
        assert tarvimo.poll() is None, "the program ended before asking about the other version"
        answer_yes(env, second)
        code = tarvimo.wait(timeout=20)
        assert code == 0, "exit code %d: %s" % (code, tarvimo.stderr.read().decode(errors="replace"))

        with open(schedule, "rb") as f:
            saved = f.read()
        assert saved.startswith(HEADER + b"\tx\t/bin/true\t"), "the window's table was not saved: %r" % saved
        with open(schedule + ".bak", "rb") as f:
            assert f.read() == theirs, "the version with the added row is not the backup"
        print("SIGTERM asked twice; saved, the added row kept as Tarvimo.cfg.bak")
        return 0


if __name__ == "__main__":
    sys.exit(main())
