#!/usr/bin/env python3
"""Opening files that are no schedule, as whole processes: a line of 500,000 tabs, one of
5,000,000 tabs, a 50 MB line without a line end, and 50 MB of random bytes without one.
Prints for each the time from exec of start_probe to the window's first painted frame
and the peak memory, and how long the real program takes to end on SIGTERM sent while it
still reads the file. Targets: a few seconds each, under 400 MB for the 50 MB lines,
SIGTERM within two seconds.

Usage: hostile_open.py BUILD_DIR   (offscreen; needs -DTARVIMO_BUILD_BENCH=ON)"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

FILES = {
    "500,000 tabs": lambda: b"\t" * 500000,
    "5,000,000 tabs": lambda: b"\t" * 5000000,
    "50 MB line": lambda: b"x" * 50000000,
    "50 MB random bytes": lambda: os.urandom(50000000).translate(
        bytes(b if b not in (0, 9, 10, 13) else 0x41 for b in range(256))),
}


def start_to_paint(probe, path, env):
    start = time.perf_counter()
    process = subprocess.Popen([probe, path], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit("start_probe failed on " + path)
    return (time.perf_counter() - start) * 1000, usage.ru_maxrss / 1024


def sigterm_while_reading(program, env):
    process = subprocess.Popen([program], env=env, cwd=os.path.dirname(program),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(0.2)
    sent = time.perf_counter()
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(timeout=60)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        return float("inf")
    return (time.perf_counter() - sent) * 1000


def main():
    build = sys.argv[1]
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    probe = os.path.join(build, "bin", "start_probe")
    with tempfile.TemporaryDirectory() as folder:
        shutil.copy(os.path.join(build, "bin", "Tarvimo"), folder)
        program = os.path.join(folder, "Tarvimo")
        for name, make in FILES.items():
            path = os.path.join(folder, "Tarvimo.cfg")
            with open(path, "wb") as out:
                out.write(make())
            elapsed, peak = start_to_paint(probe, path, env)
            stop = sigterm_while_reading(program, env)
            print("%-20s start to first frame %8.0f ms   peak %6.0f MB   SIGTERM while reading: ended after %6.0f ms"
                  % (name, elapsed, peak, stop))


if __name__ == "__main__":
    main()
