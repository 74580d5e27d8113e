#!/usr/bin/env python3
"""Times the start of the window as whole processes: exec of start_probe to the first
painted frame of the window, with an empty schedule and with a large one, runs taken in
turn; and the load of the large file alone, in a fresh process each time. Prints the
median and the fastest of each and the target: start with the large schedule below
2 x start with the empty one + the load.

Usage: start_to_paint.py BUILD_DIR [--rows N] [--runs N] [--x11]
  --x11   in a private Xvfb with openbox (as a user sees it), not the offscreen platform"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))


def timed(command, env):
    start = time.perf_counter()
    result = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=60)
    elapsed = (time.perf_counter() - start) * 1000
    if result.returncode != 0:
        raise SystemExit("%s failed with %d" % (" ".join(command), result.returncode))
    return elapsed, result.stdout


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--rows", type=int, default=100000)
    parser.add_argument("--runs", type=int, default=15)
    parser.add_argument("--x11", action="store_true")
    args = parser.parse_args()
    probe = os.path.join(args.build, "bin", "start_probe")

    processes = []
    try:
        if args.x11:
            import xsession
            env, _ = xsession.start_desktop(processes)
        else:
            env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        with tempfile.TemporaryDirectory() as folder:
            files = {}
            for name, rows in (("empty", 0), ("large", args.rows)):
                files[name] = os.path.join(folder, name + ".cfg")
                with open(files[name], "wb") as out:
                    subprocess.run([sys.executable, os.path.join(HERE, "..", "make-schedule.py"), str(rows)],
                                   stdout=out, check=True)
            timed([probe, files["empty"]], env)  # the libraries into the page cache
            starts = {"empty": [], "large": []}
            loads = []
            for _ in range(args.runs):
                for name in ("empty", "large"):
                    starts[name].append(timed([probe, files[name]], env)[0])
                loads.append(float(timed([probe, "--load", files["large"]], env)[1]))
    finally:
        for process in reversed(processes):
            process.kill()
            process.wait()

    def line(label, values):
        print("%-34s median %7.1f ms   fastest %7.1f ms" % (label, statistics.median(values), min(values)))

    print("rows %d, %d runs each, %s" % (args.rows, args.runs, "Xvfb + openbox" if args.x11 else "offscreen"))
    line("start to first frame, empty", starts["empty"])
    line("start to first frame, large", starts["large"])
    line("load of the large file alone", loads)
    empty, large, load = (statistics.median(v) for v in (starts["empty"], starts["large"], loads))
    print("target: large %.1f ms < 2 x empty + load = %.1f ms: %s" %
          (large, 2 * empty + load, "met" if large < 2 * empty + load else "missed"))


if __name__ == "__main__":
    main()
