#!/usr/bin/env python3
"""Times the start of the window as whole processes: exec of start_probe to the first
painted frame of the window, with an empty schedule, 1,000 rows and a large one, runs
taken in turn; and the peak memory of each start. Prints the median, the fastest and the
slowest of each, and each start against the empty one (targets: 1,000 rows at most
1.1 x, the large schedule at most 2 x), and the empty start against a stock Qt window
with a table view (stock_table, taken in the same turns; target at most 1.1 x). The
probe tells when its first frame was painted; the time to its exit, which adds the
freeing of the process's memory, is printed beside it.

The window reads the file and measures its column widths on its own thread, once its
widgets exist; no other thread takes part in the start.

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
    """Milliseconds from exec to the first painted frame and to exit, and the process's
    peak memory in MB. Both clocks are the system's monotonic clock."""
    start = time.monotonic()
    process = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    output = process.stdout.read().decode()
    _, status, usage = os.wait4(process.pid, 0)
    exited = (time.monotonic() - start) * 1000
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        raise SystemExit("%s failed with %d" % (" ".join(command), process.returncode))
    painted = [line.split()[-1] for line in output.splitlines() if line.startswith("first frame at ")]
    if not painted:
        raise SystemExit("%s printed no first frame" % " ".join(command))
    return (float(painted[0]) - start) * 1000, exited, usage.ru_maxrss / 1024


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--rows", type=int, default=100000)
    parser.add_argument("--runs", type=int, default=15)
    parser.add_argument("--x11", action="store_true")
    args = parser.parse_args()
    probe = os.path.join(args.build, "bin", "start_probe")
    stock = os.path.join(args.build, "bin", "stock_table")
    sizes = (("empty", 0), ("1000 rows", 1000), ("%d rows" % args.rows, args.rows))

    processes = []
    try:
        if args.x11:
            import xsession
            env, _ = xsession.start_desktop(processes)
        else:
            env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        with tempfile.TemporaryDirectory() as folder:
            files = {}
            for name, rows in sizes:
                files[name] = os.path.join(folder, "%d.cfg" % rows)
                with open(files[name], "wb") as out:
                    subprocess.run([sys.executable, os.path.join(HERE, "..", "make-schedule.py"), str(rows)],
                                   stdout=out, check=True)
            timed([probe, files["empty"]], env)  # the libraries into the page cache
            starts = {name: [] for name, _ in sizes}
            exits = {name: [] for name, _ in sizes}
            peaks = {name: 0.0 for name, _ in sizes}
            timed([stock, "--exit-after-first-frame", files["empty"]], env)
            stock_starts = []
            for _ in range(args.runs):
                for name, _ in sizes:
                    painted, exited, peak = timed([probe, files[name]], env)
                    starts[name].append(painted)
                    exits[name].append(exited)
                    peaks[name] = max(peaks[name], peak)
                stock_starts.append(timed([stock, "--exit-after-first-frame", files["empty"]], env)[0])
    finally:
        for process in reversed(processes):
            process.kill()
            process.wait()

    print("%d runs each, %s" % (args.runs, "Xvfb + openbox" if args.x11 else "offscreen"))
    empty = statistics.median(starts["empty"])
    emptyExit = statistics.median(exits["empty"])
    for name, _ in sizes:
        median = statistics.median(starts[name])
        exitMedian = statistics.median(exits[name])
        print("start to first frame, %-12s median %7.1f ms  fastest %7.1f ms  slowest %7.1f ms  %5.2f x empty"
              "  peak %6.1f MB  (to exit %5.1f ms, %4.2f x)" %
              (name, median, min(starts[name]), max(starts[name]), median / empty, peaks[name], exitMedian,
               exitMedian / emptyExit))
    reference = statistics.median(stock_starts)
    print("stock Qt table view, empty: median %7.1f ms  fastest %7.1f ms  slowest %7.1f ms; "
          "Tarvimo's empty start %5.2f x it" % (reference, min(stock_starts), max(stock_starts), empty / reference))
    print("targets: 1000 rows at most 1.1 x empty, %d rows at most 2 x empty, empty at most 1.1 x the stock window"
          % args.rows)


if __name__ == "__main__":
    main()
