#!/usr/bin/env python3
"""Memory of `tarvimo-cli run` while it loads a large schedule and once it ticks: the peak
resident size (VmHWM) against the resident size after it settled (VmRSS), from /proc.
The schedule comes from make-schedule.py. Printed, not judged.

Target (from the issue tracker): the peak at most 1.3 times the settled size while loading
100,000 rows (no second copy of the file's bytes or cells).

Usage: run_memory.py BUILD_DIR [--rows N] [--settle N]"""
import argparse
import os
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def status(pid):
    fields = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            key, _, value = line.partition(":")
            if key in ("VmHWM", "VmRSS"):
                fields[key] = int(value.split()[0])  # kB
    return fields


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--rows", type=int, default=100000)
    parser.add_argument("--settle", type=float, default=5)
    args = parser.parse_args()
    cli = os.path.join(os.path.abspath(args.build), "bin", "tarvimo-cli")
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "Tarvimo.cfg")
        with open(path, "wb") as f:
            subprocess.run([sys.executable, os.path.join(HERE, "make-schedule.py"), str(args.rows)], stdout=f,
                           check=True)
        # Standing still for the settle time already, so run takes it at once.
        old = time.time() - 10
        os.utime(path, (old, old))
        env = dict(os.environ, TZ="Europe/Berlin", LANG="C.UTF-8")
        process = subprocess.Popen([cli, "run", "--file", path], env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        try:
            time.sleep(args.settle)
            figures = status(process.pid)
        finally:
            process.send_signal(signal.SIGTERM)
            process.wait(timeout=20)
    print("tarvimo-cli run, %d rows: peak %.1f MB, settled %.1f MB, peak/settled %.2f (target <= 1.30)"
          % (args.rows, figures["VmHWM"] / 1024, figures["VmRSS"] / 1024, figures["VmHWM"] / figures["VmRSS"]))


if __name__ == "__main__":
    main()
