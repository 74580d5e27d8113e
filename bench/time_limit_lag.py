#!/usr/bin/env python3
"""How closely a time limit ("Höchstens N Sekunden") ends its program, as a user sees it:
`tarvimo-cli run` over a schedule of rows due at once, each limited to LIMIT seconds, half
of them a program that obeys SIGTERM and half one that traps it (and so ends by SIGKILL
10 s after the limit). Each program writes its pid and its start (date +%s.%N) and then
waits; this script watches each process through a pidfd of its own and notes when it is
gone, so the figure is taken outside the scheduler: the end's lag behind its deadline
(the limit, or the limit + 10 s for the trapping ones). Prints the median and the largest
lag and the largest as a ratio of the limit. Target: every end within 1 s of its deadline.

Usage: time_limit_lag.py BUILD_DIR [--rows N] [--limit SECONDS] [--rounds N]"""
import argparse
import datetime
import os
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HEADER = b"\tBeschreibung\tProgramm\tAusf\xfchrung\tZyklus\tParameter\tOptionen\r\n"
DAYS = b"Montag Dienstag Mittwoch Donnerstag Freitag Samstag Sonntag"
KILL_DELAY = 10.0


def write_script(path, body):
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + body)
    os.chmod(path, 0o755)


def limit_text(seconds):
    return b"H\xf6chstens %d %s" % (seconds, b"Sekunde" if seconds == 1 else b"Sekunden")


def round_once(cli, rows, limit, env):
    work = tempfile.mkdtemp(prefix="tarvimo-limit-")
    try:
        starts = os.path.join(work, "starts")
        os.mkdir(starts)
        obeys = os.path.join(work, "folgt.sh")
        traps = os.path.join(work, "stur.sh")
        record = 'echo "$$ $(date +%%s.%%N)" > "%s/$1"\n' % starts
        write_script(obeys, record + "exec sleep 600\n")
        write_script(traps, record + "trap '' TERM\nwhile :; do sleep 0.2; done\n")
        due = (datetime.datetime.now() + datetime.timedelta(seconds=4)).strftime("%d.%m.%Y %H:%M:%S").encode()
        lines = []
        for row in range(1, rows + 1):
            program = (obeys if row % 2 else traps).encode()
            lines.append(b"\tGrenze %d\t%s\t%s\t1 Stunde %s\t%d\t%s\r\n"
                         % (row, program, due, DAYS, row, limit_text(limit)))
        with open(os.path.join(work, "Tarvimo.cfg"), "wb") as f:
            f.write(HEADER + b"".join(lines))
        scheduler = subprocess.Popen([cli, "run", "--file", os.path.join(work, "Tarvimo.cfg")], cwd=work, env=env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            watched = {}  # pidfd -> (row, deadline)
            seen = set()
            lags = {True: [], False: []}  # obeys -> lags in s
            give_up = time.time() + 30 + limit + KILL_DELAY
            while (len(seen) < rows or watched) and time.time() < give_up:
                for name in os.listdir(starts):
                    if name in seen:
                        continue
                    with open(os.path.join(starts, name)) as f:
                        text = f.read().split()
                    if len(text) != 2:
                        continue  # being written
                    seen.add(name)
                    pid, started = int(text[0]), float(text[1])
                    row = int(name)
                    deadline = started + limit + (0 if row % 2 else KILL_DELAY)
                    try:
                        watched[os.pidfd_open(pid)] = (row, deadline)
                    except ProcessLookupError:
                        raise SystemExit("row %d ended before it was watched" % row)
                ready, _, _ = select.select(list(watched), [], [], 0.05)
                now = time.time()
                for fd in ready:
                    row, deadline = watched.pop(fd)
                    os.close(fd)
                    lags[bool(row % 2)].append(now - deadline)
            if len(seen) < rows or watched:
                raise SystemExit("%d of %d rows started, %d never ended" % (len(seen), rows, len(watched)))
            return lags
        finally:
            scheduler.send_signal(signal.SIGTERM)
            try:
                scheduler.wait(timeout=10)
            except subprocess.TimeoutExpired:
                scheduler.kill()
                scheduler.wait()
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--rows", type=int, default=20)
    parser.add_argument("--limit", type=int, default=2)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    cli = os.path.join(os.path.abspath(args.build), "bin", "tarvimo-cli")
    env = dict(os.environ, TZ="Europe/Berlin", LANG="C.UTF-8")
    env["XDG_STATE_HOME"] = tempfile.mkdtemp(prefix="tarvimo-limit-state-")
    all_lags = {True: [], False: []}
    try:
        for n in range(args.rounds):
            lags = round_once(cli, args.rows, args.limit, env)
            for key in lags:
                all_lags[key] += lags[key]
            print("round %d: %d ends" % (n + 1, sum(len(v) for v in lags.values())), file=sys.stderr)
    finally:
        shutil.rmtree(env["XDG_STATE_HOME"], ignore_errors=True)
    for obeys, name in [(True, "SIGTERM obeyed"), (False, "SIGTERM trapped")]:
        lags = sorted(all_lags[obeys])
        print("%-16s ends %3d  median %6.1f ms  min %6.1f ms  max %6.1f ms  max/limit %.4f  %s"
              % (name, len(lags), statistics.median(lags) * 1000, lags[0] * 1000, lags[-1] * 1000,
                 lags[-1] / args.limit, "within 1 s" if lags[-1] < 1.0 else "LATE"))


if __name__ == "__main__":
    main()
