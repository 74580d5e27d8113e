#!/usr/bin/env python3
"""How often Tarvimo wakes while nothing is due, and what it costs, counted from /proc:
the voluntary context switches of all of a process's threads (each is one wait that
ended) and its CPU time, over a measuring window after it has settled. Printed, not
judged.

Figures, each beside its reference measured in the same run:
  - tarvimo-cli run, 100 rows none due, against a process that sleeps the whole window;
  - the window shown, and hidden in a tray (Xvfb, openbox and trayer started here),
    against a stock Qt table window (bench/ui/StockTable.cpp) with the same rows; the X
    server's own wakeups while each runs.

Targets (from the issue tracker): run at most 1 wakeup a minute when no row is due
within it; the window at most 2 wakeups/s shown and 1.1/s hidden, all threads; the X
server 0/s while the window is hidden.

Usage: wakeups.py BUILD_DIR [--seconds N] [--settle N]"""
import argparse
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

HEADER = b"\tBeschreibung\tProgramm\tAusf\xfchrung\tZyklus\tParameter\r\n"
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def schedule(path, rows):
    """Rows every day at noon in 2099: nothing is due for decades."""
    with open(path, "wb") as f:
        f.write(HEADER)
        for i in range(rows):
            f.write(b"\tZeile %d\t/bin/true\t01.01.2099 12:00\t1 Tag Montag Dienstag Mittwoch Donnerstag "
                    b"Freitag Samstag Sonntag\t\r\n" % i)


def counters(pid):
    """({thread id: (name, voluntary context switches)}, CPU seconds) of a process now."""
    threads = {}
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/status" % (pid, task)) as f:
                fields = dict(line.split(":", 1) for line in f if ":" in line)
            threads[task] = (fields["Name"].strip(), int(fields["voluntary_ctxt_switches"]))
        except (FileNotFoundError, KeyError, ValueError):
            pass  # a thread that ended meanwhile
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    cpu = (int(fields[11]) + int(fields[12])) / CLOCK_TICKS  # utime, stime
    return threads, cpu


def measure(pids, seconds):
    """Wakeups per second and CPU percent of each pid over the same window, and the
    wakeups per second of each of its threads by name. A thread counts from the start of
    the window or its own, whichever is later; one that ended meanwhile took its count with
    it (the kernel keeps none for it)."""
    before = {pid: counters(pid) for pid in pids}
    start = time.monotonic()
    time.sleep(seconds)
    elapsed = time.monotonic() - start
    after = {pid: counters(pid) for pid in pids}
    figures = {}
    for pid in pids:
        by_name = {}
        for task, (name, switches) in after[pid][0].items():
            was = before[pid][0].get(task, (name, 0))[1]
            by_name[name] = by_name.get(name, 0) + (switches - was) / elapsed
        figures[pid] = (sum(by_name.values()), 100 * (after[pid][1] - before[pid][1]) / elapsed, by_name)
    return figures


def ratio(value, reference):
    return "%.1f x" % (value / reference) if reference > 0 else "(reference 0)"


def report(name, figure, reference_name, reference):
    print("%-34s %7.3f wakeups/s  %6.3f %% CPU   | %-28s %7.3f /s  %6.3f %%   ratio %s" %
          (name, figure[0], figure[1], reference_name, reference[0], reference[1], ratio(figure[0], reference[0])))


def threads(figure):
    """The threads that woke, busiest first."""
    woke = sorted(((rate, name) for name, rate in figure[2].items() if rate > 0), reverse=True)
    print("    threads: " + (", ".join("%s %.2f" % (name, rate) for rate, name in woke) or "none"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--settle", type=float, default=5)
    args = parser.parse_args()
    bin_dir = os.path.join(os.path.abspath(args.build), "bin")
    import xsession

    processes = []
    with tempfile.TemporaryDirectory() as work:
        try:
            env_plain = dict(os.environ, TZ=os.environ.get("TZ", "Europe/Berlin"), LANG="C.UTF-8",
                             XDG_STATE_HOME=os.path.join(work, "state"))
            cli_file = os.path.join(work, "run.cfg")
            schedule(cli_file, 100)
            run = subprocess.Popen([os.path.join(bin_dir, "tarvimo-cli"), "run", "--file", cli_file], env=env_plain,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            processes.append(run)
            sleeper = subprocess.Popen(["sleep", str(int(args.seconds + args.settle + 60))])
            processes.append(sleeper)
            time.sleep(args.settle)
            figures = measure([run.pid, sleeper.pid], args.seconds)
            print("measured over %.0f s after %.0f s to settle" % (args.seconds, args.settle))
            report("tarvimo-cli run, 100 rows", figures[run.pid], "sleep(1)", figures[sleeper.pid])
            for p in (run, sleeper):
                p.kill()
                p.wait()
                processes.remove(p)

            env, display = xsession.start_desktop(processes, env_plain)
            xvfb = processes[0]  # start_desktop starts the X server first
            trayer = subprocess.Popen(["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request",
                                       "--height", "24"], env=env, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL)
            processes.append(trayer)
            window_dir = os.path.join(work, "window")
            window_file = os.path.join(window_dir, "Tarvimo.cfg")
            os.makedirs(window_dir)
            # A copy beside its own schedule, as a portable copy keeps it.
            for program in ("Tarvimo", "Tarvimo.html"):
                if os.path.exists(os.path.join(bin_dir, program)):
                    subprocess.run(["cp", os.path.join(bin_dir, program), window_dir], check=True)
            schedule(window_file, 100)

            def settled(command):
                process = subprocess.Popen(command, env=env, cwd=window_dir, stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL)
                processes.append(process)
                time.sleep(args.settle)
                figures = measure([process.pid, xvfb.pid], args.seconds)
                process.terminate()
                process.wait(timeout=20)
                processes.remove(process)
                return figures[process.pid], figures[xvfb.pid]

            stock, stock_x = settled([os.path.join(bin_dir, "stock_table"), window_file])
            shown, shown_x = settled([os.path.join(window_dir, "Tarvimo")])
            hidden, hidden_x = settled([os.path.join(window_dir, "Tarvimo"), "/m"])
            report("window shown, 100 rows", shown, "stock Qt table window", stock)
            threads(shown)
            report("  its X server meanwhile", shown_x, "X server, stock window", stock_x)
            report("window hidden in the tray", hidden, "stock Qt table window", stock)
            threads(hidden)
            report("  its X server meanwhile", hidden_x, "X server, stock window", stock_x)
        finally:
            for process in reversed(processes):
                if process.poll() is None:
                    process.kill()
                    process.wait()
    print("targets: run <= 1/min with nothing due within it; window shown <= 2/s, hidden <= 1.1/s; "
          "X server 0/s while hidden")


if __name__ == "__main__":
    main()
