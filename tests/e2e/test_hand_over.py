#!/usr/bin/env python3
"""The window and tarvimo-cli run handing one schedule over within the minute of a run,
with the built programs under X11: nothing is started twice.

- The window starts a due row and quits without changes (so nothing is saved: the file
  still holds the old next run); tarvimo-cli run started right after skips the row.
- tarvimo-cli run starts a due row while the window, waiting for its turn, holds an unsaved
  edit of that row's description; run is stopped and the window takes over without
  starting the row again.

Usage: test_hand_over.py BIN_DIR"""
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from xsession import HEADER, program_session, start_desktop, start_program, wait_for, wait_for_window, xdotool

DAYS = " Montag Dienstag Mittwoch Donnerstag Freitag Samstag Sonntag"


def due_now():
    """The current minute as a next run, with at least 20 seconds of it left."""
    now = time.localtime()
    if now.tm_sec >= 40:
        time.sleep(61 - now.tm_sec)
        now = time.localtime()
    return time.strftime("%d.%m.%Y %H:%M", now)


def schedule(description, recorder, due, parameter):
    return HEADER + ("\t%s\t%s\t%s\t1 Stunde%s\t%s\r\n" % (description, recorder, due, DAYS, parameter)).encode(
        "cp1252")


def read_file(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return b""


class CliRun:
    """tarvimo-cli run on the schedule, its standard output read as it comes."""

    def __init__(self, bin_dir, schedule_path, env, processes):
        self.process = subprocess.Popen([os.path.join(bin_dir, "tarvimo-cli"), "run", "--file", schedule_path],
                                        env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        processes.append(self.process)
        self.out = b""

    def wait_for(self, text, timeout=20.0):
        deadline = time.monotonic() + timeout
        while text not in self.out:
            left = deadline - time.monotonic()
            if left <= 0 or self.process.poll() is not None:
                raise AssertionError("tarvimo-cli run did not say %r: %r %r" %
                                     (text, self.out, self.process.stderr.read() if self.process.poll() else b""))
            ready, _, _ = select.select([self.process.stdout], [], [], left)
            if ready:
                self.out += os.read(self.process.stdout.fileno(), 65536)

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        rest, _ = self.process.communicate(timeout=20)
        self.out += rest
        assert self.process.returncode == 0, "tarvimo-cli run ended with %d" % self.process.returncode
        return self.out.decode(errors="replace")


def main():
    bin_dir = sys.argv[1]
    runtime = tempfile.mkdtemp(prefix="tarvimo-e2e-runtime-")
    try:
        with program_session(bin_dir, HEADER, "tarvimo-e2e-handover-") as (work, processes):
            env, _ = start_desktop(processes, {"DBUS_SESSION_BUS_ADDRESS": "disabled:", "XDG_RUNTIME_DIR": runtime,
                                               "TZ": "Europe/Berlin", "LANG": "C.UTF-8"})
            window_then_run(bin_dir, work, env, processes)
            run_then_window(bin_dir, work, env, processes)
        return 0
    finally:
        shutil.rmtree(runtime, ignore_errors=True)


def make_recorder(work):
    recorder = os.path.join(work, "rec.sh")
    with open(recorder, "w") as f:
        f.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$0.out\"\n")
    os.chmod(recorder, 0o755)
    return recorder


def window_then_run(bin_dir, work, env, processes):
    path = os.path.join(work, "Tarvimo.cfg")
    recorder = make_recorder(work)
    due = due_now()
    with open(path, "wb") as f:
        f.write(schedule("Aufgabe", recorder, due, "w1"))
    tarvimo = start_program(work, env, processes)
    wait_for("the window's launch", lambda: read_file(recorder + ".out") == b"w1\n", 20)
    # No changes: the window quits without a question, and the tick saves nothing.
    tarvimo.send_signal(signal.SIGTERM)
    code = tarvimo.wait(timeout=20)
    assert code == 0, "the window ended with %d: %s" % (code, tarvimo.stderr.read().decode(errors="replace"))
    assert ("\t%s\t" % due).encode() in read_file(path), "the file lost its old next run: %r" % read_file(path)

    run = CliRun(bin_dir, path, env, processes)
    run.wait_for(b"\tskip\t1\t")
    out = run.stop()
    assert "\tlaunch\t" not in out, "run started the row again: " + out
    assert read_file(recorder + ".out") == b"w1\n", "started twice: %r" % read_file(recorder + ".out")
    assert ("\t%s\t" % due).encode() not in read_file(path), "the skip did not move the next run on"
    journal = read_file(path + ".journal").decode(errors="replace")
    assert journal.count("skip\t") == 1 and "bereits gestartet um " in journal and "(Fenster)" in journal, journal
    print("window, then run: the row started once, run's skip journalled")
    os.remove(recorder + ".out")


def next_minute():
    """The next minute as a next run, at least 15 seconds away."""
    at = time.time() + 60
    if 60 - time.localtime().tm_sec < 15:
        at += 60
    return time.strftime("%d.%m.%Y %H:%M", time.localtime(at))


def run_then_window(bin_dir, work, env, processes):
    path = os.path.join(work, "Tarvimo.cfg")
    recorder = os.path.join(work, "rec.sh")
    due = next_minute()
    # Another row than the first part's, due once the window holds its edit.
    with open(path, "wb") as f:
        f.write(schedule("Bericht", recorder, due, "c1"))
    run = CliRun(bin_dir, path, env, processes)
    run.wait_for("Zeitplaner l\xe4uft".encode())

    tarvimo = start_program(work, env, processes)
    win = wait_for_window(env)
    # The current cell is the row's description: a typed letter replaces it, unsaved.
    xdotool(env, "windowactivate", "--sync", win)
    wait_for("the window to be active", lambda: xdotool(env, "getactivewindow").stdout.strip() == win, 10)
    time.sleep(0.5)
    xdotool(env, "key", "--clearmodifiers", "x")
    time.sleep(0.3)
    xdotool(env, "key", "--clearmodifiers", "Return")

    run.wait_for(b"\tlaunch\t1\t", 90)
    wait_for("run's save", lambda: ("\t%s\t" % due).encode() not in read_file(path), 20)
    # The window follows the file every second: run's moved next run has been seen.
    time.sleep(2.5)
    run.stop()
    # The window takes the lock at its next tick; the editor's hold-off (30 ticks) counts
    # from then on. Once the due minute is over it can start nothing more of it.
    due_at = time.mktime(time.strptime(due, "%d.%m.%Y %H:%M"))
    wait_for("the due minute to end", lambda: time.time() > due_at + 61, 75)
    assert tarvimo.poll() is None, "the window ended"
    assert read_file(recorder + ".out") == b"c1\n", "started twice: %r" % read_file(recorder + ".out")
    print("run, then the window with an unsaved edit of the row: the row started once")


if __name__ == "__main__":
    sys.exit(main())
