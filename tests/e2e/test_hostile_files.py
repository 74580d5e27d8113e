#!/usr/bin/env python3
"""The built window program on files that are no schedule: one line of five million tabs,
then a 50 MB line. SIGTERM while the program still reads them ends it, and once the window
shows, SIGTERM ends it too; the file stays as it was either way. How long each takes is
printed by bench/ui/hostile_open.py, not judged here. Starts and stops Xvfb and openbox.

Usage: test_hostile_files.py BIN_DIR"""
import os
import shutil
import signal
import subprocess
import sys
import time

from xsession import place_program, start_desktop, stop_all, wait_for, xdotool

CONTENT = b"\t" * 5000000 + b"\r\n" + bytes(range(0x20, 0x7F)) * (50000000 // 95) + b"\r\n"


def ended_by_sigterm(env, work, after):
    """Starts the program, sends SIGTERM after `after` seconds (None: once the window
    shows) and waits for its end; returns the seconds from SIGTERM to the end."""
    tarvimo = subprocess.Popen([os.path.join(work, "Tarvimo")], env=env, cwd=work,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        if after is None:
            wait_for("the window", lambda: xdotool(env, "search", "--onlyvisible", "--name", "^Tarvimo$")
                     .stdout.strip(), 60)
        else:
            time.sleep(after)
            assert tarvimo.poll() is None, "the program ended by itself"
        sent = time.monotonic()
        tarvimo.send_signal(signal.SIGTERM)
        tarvimo.wait(timeout=30)
        return time.monotonic() - sent
    finally:
        if tarvimo.poll() is None:
            tarvimo.kill()
            tarvimo.wait()
            raise AssertionError("SIGTERM did not end the program")


def main():
    bin_dir = sys.argv[1]
    work = place_program(bin_dir, CONTENT, "tarvimo-hostile-")
    schedule = os.path.join(work, "Tarvimo.cfg")
    processes = []
    try:
        env, _ = start_desktop(processes)
        print("SIGTERM while reading: ended after %.2f s" % ended_by_sigterm(env, work, 0.2))
        print("SIGTERM with the window shown: ended after %.2f s" % ended_by_sigterm(env, work, None))
        with open(schedule, "rb") as f:
            assert f.read() == CONTENT, "the file changed"
        print("the file is unchanged")
        return 0
    finally:
        stop_all(processes)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
