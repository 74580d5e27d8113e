#!/usr/bin/env python3
"""Launch lag as a user sees it: from a row's due second to the moment its program runs, for
the window program and for `tarvimo-cli run`, each over its own schedule of due rows. The
launched program is a shell script that writes its row and the clock (date +%s.%N) to a
file, so the figure covers the tick's placement, the tick and the start of a process. Rows
are due at whole minutes (next runs are minutes), ROWS_PER_MINUTE of them in each minute,
so later rows in a minute also wait for the launches before them, as they would for real.
Prints the median and the 95th percentile of each (goal: median under 20 ms, 95th
percentile under 50 ms).

Usage: launch_lag.py BUILD_DIR [--minutes N] [--rows-per-minute N] [--only window|cli]
The window runs on the offscreen platform, with the schedule beside a copy of the program."""
import argparse
import datetime
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HEADER = b"\tBeschreibung\tProgramm\tAusf\xfchrung\tZyklus\tParameter\r\n"


def schedule(script, first_minute, minutes, per_minute):
    rows = []
    for m in range(minutes):
        due = first_minute + datetime.timedelta(minutes=m)
        for r in range(per_minute):
            # A daily cycle on every day: each row starts once during the run.
            rows.append(b"\tLag %d\t%s\t%s\t1 Tag Montag Dienstag Mittwoch Donnerstag Freitag Samstag Sonntag\t%d\r\n"
                        % (len(rows) + 1, script.encode(), due.strftime("%d.%m.%Y %H:%M").encode(), len(rows) + 1))
    return HEADER + b"".join(rows)


def measure(name, command, work, minutes, per_minute, env):
    log = os.path.join(work, "started.log")
    script = os.path.join(work, "record.sh")
    with open(script, "w") as f:
        f.write('#!/bin/sh\nexec /bin/date "+$1 %%s.%%N" >> %s\n' % log)
    os.chmod(script, 0o755)
    # The first due minute at least 10 s away: the window skips its first three ticks.
    first = (datetime.datetime.now() + datetime.timedelta(seconds=70)).replace(second=0, microsecond=0)
    rows = schedule(script, first, minutes, per_minute)
    with open(os.path.join(work, "Tarvimo.cfg"), "wb") as f:
        f.write(rows)
    due = {}
    for m in range(minutes):
        for r in range(per_minute):
            due[str(m * per_minute + r + 1)] = (first + datetime.timedelta(minutes=m)).timestamp()
    process = subprocess.Popen(command, cwd=work, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        end = first.timestamp() + 60 * (minutes - 1) + 5
        print("%s: %d rows due from %s, waiting %.0f s" % (name, len(due), first.strftime("%H:%M"), end - time.time()),
              file=sys.stderr)
        while time.time() < end:
            if process.poll() is not None:
                raise SystemExit("%s ended early with %d" % (name, process.returncode))
            time.sleep(0.5)
    finally:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    lags = []
    with open(log) as f:
        for line in f:
            row, started = line.split()
            lags.append((float(started) - due.pop(row)) * 1000)
    if due:
        raise SystemExit("%s: %d rows never started" % (name, len(due)))
    lags.sort()
    p95 = lags[min(len(lags) - 1, int(round(0.95 * len(lags))) - 1)]
    print("%-6s rows %3d  median %6.1f ms  p95 %6.1f ms  min %6.1f ms  max %6.1f ms"
          % (name, len(lags), statistics.median(lags), p95, lags[0], lags[-1]))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--minutes", type=int, default=3)
    parser.add_argument("--rows-per-minute", type=int, default=10)
    parser.add_argument("--only", choices=["window", "cli"])
    args = parser.parse_args()
    bin_dir = os.path.join(os.path.abspath(args.build), "bin")
    for name in ["window", "cli"]:
        if args.only and args.only != name:
            continue
        work = tempfile.mkdtemp(prefix="tarvimo-lag-")
        try:
            env = dict(os.environ)
            if name == "window":
                shutil.copy(os.path.join(bin_dir, "Tarvimo"), work)
                command = [os.path.join(work, "Tarvimo")]
                env["QT_QPA_PLATFORM"] = "offscreen"
            else:
                command = [os.path.join(bin_dir, "tarvimo-cli"), "run", "--file", os.path.join(work, "Tarvimo.cfg")]
            measure(name, command, work, args.minutes, args.rows_per_minute, env)
        finally:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
