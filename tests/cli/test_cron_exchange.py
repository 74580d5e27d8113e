#!/usr/bin/env python3
"""tarvimo-cli import and export against an independent cron implementation (Debian's
python3-croniter) and systemd's own calendar reader: the rows fire at exactly the times
cron and systemd give, both ways, and the JSON output is JSON.

Runs in UTC, so the comparison is free of daylight-saving changes, where each scheduler
keeps its own rules.

Usage: test_cron_exchange.py TARVIMO_CLI"""
import datetime
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

try:
    import croniter
except ImportError:
    # Debian's own package, for an interpreter from another installation.
    sys.path.append("/usr/lib/python3/dist-packages")
    import croniter

CLI = sys.argv[1]
COUNT = 40
ENV = dict(os.environ, TZ="UTC", LANG="C.UTF-8", LC_ALL="C.UTF-8")

# Lines the import takes: as few rows as give cron's times. Lines whose day fields are both
# restricted stay out of this table: croniter reads a full range such as 1-31 as '*', where
# Debian's cron (and the import) read any field not starting with '*' as restricted, so
# "0 0 1-31 * 1" runs every day there; the unit tests hold that case.
IMPORTED = [
    "0 8,12 * * 1-5",
    "*/15 * * * *",
    "45 */3 * * *",
    "*/45 * * * 6",
    "*/7 * * * *",
    "0 0 * * 0",
    "0 22 * * 7",
    "@daily",
    "@hourly",
    "@weekly",
    "30 9-17 * * *",
    "5,35 */2 * * mon,wed,fri",
    "10-50/20 6-18/4 * * *",
    "0 0 * * 1-5/2",
    "* * * * *",
    # The fewest rows need more than the largest cosets first: 24 and 18 rows.
    "0-50 * * * *",
    "3-57 * * * mon-fri",
]

# Lines left out, with the reason's words.
REFUSED = [
    ("@reboot x", "@reboot"),
    ("0 0 1 * * x", "days of the month"),
    ("0 0 * 1 * x", "months"),
    ("0 0 1 * 1 x", "either"),
    ("A=b", "environment"),
    ("*/5 9-17 * * * x", "more than 24"),
    ("0 * * * * a%b", "unescaped %"),
]

# Rows the export takes: cycle, next run long past (rolled forward as the tick would).
EXPORTED = [
    ("1 Tag Montag Dienstag Mittwoch Donnerstag Freitag", "01.01.2024 08:00"),
    ("15 Minuten Montag Dienstag Mittwoch Donnerstag Freitag Samstag Sonntag", "01.01.2024 00:05"),
    ("7 Stunden Montag Dienstag Mittwoch Donnerstag Freitag", "01.01.2024 01:00"),
    ("1 Woche Mittwoch", "03.01.2024 09:15"),
    ("90 Minuten Samstag Sonntag", "01.01.2024 00:00"),
    ("3 Stunden Montag Freitag Sonntag", "01.01.2024 02:30"),
    ("7 Tage Sonntag", "07.01.2024 23:59"),
    ("1 Minute Dienstag", "02.01.2024 00:00"),
]


def cli(*args, stdin=None):
    return subprocess.run([CLI, *args], input=stdin, capture_output=True, text=True, env=ENV, timeout=60)


def start_time():
    """A whole minute after now, so the rows' next runs and the other scheduler start alike."""
    now = datetime.datetime.utcnow().replace(second=0, microsecond=0)
    return now + datetime.timedelta(minutes=2)


def next_times(schedule, start):
    done = cli("next", "--file", schedule, "--from", start.strftime("%d.%m.%Y %H:%M"),
               "--count", str(COUNT), "--json")
    assert done.returncode == 0, done.stderr
    runs = json.loads(done.stdout)["runs"]
    # A row whose next run is the start itself is due at the start; the others come after it.
    times = [datetime.datetime.fromisoformat(run["time"]).replace(tzinfo=None) for run in runs]
    return [time for time in times if time > start]


def same_times(ours, theirs):
    """Our times after the start are the first of theirs (one fewer when one was at the start)."""
    return len(ours) >= COUNT - 1 and ours == theirs[:len(ours)]


def cron_times(lines, start):
    """The first COUNT times after start that any of the lines gives."""
    times = set()
    for fields in lines:
        it = croniter.croniter(fields, start)
        for _ in range(COUNT):
            times.add(it.get_next(datetime.datetime))
    return sorted(times)[:COUNT]


def systemd_times(expressions, start):
    times = set()
    base = "@%d" % int((start - datetime.datetime(1970, 1, 1)).total_seconds())
    for expression in expressions:
        done = subprocess.run(["systemd-analyze", "calendar", "--iterations", str(COUNT), "--base-time", base,
                               expression], capture_output=True, text=True, env=ENV, timeout=60)
        assert done.returncode == 0, expression + ": " + done.stderr
        for stamp in re.findall(r"(?:Next elapse|Iter\. #\d+): \w+ (\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)", done.stdout):
            times.add(datetime.datetime.strptime(stamp, "%Y-%m-%d %H:%M:%S"))
    return sorted(times)[:COUNT]


def check_import(folder):
    for fields in IMPORTED:
        schedule = os.path.join(folder, "import.cfg")
        if os.path.exists(schedule):
            os.remove(schedule)
        done = cli("import", "--file", schedule, "--crontab", "-", stdin="%s echo 'hi \\%%s'\n" % fields)
        assert done.returncode == 0 and done.stderr == "", fields + ": " + done.stderr
        start = start_time()
        cron_fields = "0 0 * * *" if fields == "@daily" else "0 * * * *" if fields == "@hourly" \
            else "0 0 * * 0" if fields == "@weekly" else fields
        assert same_times(next_times(schedule, start), cron_times([cron_fields], start)), fields
        listed = json.loads(cli("list", "--file", schedule, "--json").stdout)["rows"]
        assert all(row["program"] == "/bin/sh" and row["parameters"] == "-c 'echo \\'hi %s\\''"
                   for row in listed), listed
        # Back out again: the same lines' times, through cron and through systemd.
        exported = cli("export", "--file", schedule, "--format", "crontab")
        assert exported.returncode == 0, exported.stderr
        lines = [line for line in exported.stdout.splitlines() if line and not line.startswith("#")]
        assert all(line.endswith(" echo 'hi \\%s'") for line in lines), exported.stdout
        assert cron_times([" ".join(line.split()[:5]) for line in lines], start) == cron_times([cron_fields], start)

    crontab = "\n".join(line for line, _ in REFUSED) + "\n0 8 * * * kept\n"
    schedule = os.path.join(folder, "refused.cfg")
    done = cli("import", "--file", schedule, "--crontab", "-", stdin=crontab)
    assert done.returncode == 1, done.stderr
    for number, (line, reason) in enumerate(REFUSED, 1):
        assert re.search(r"line %d left out: .*%s" % (number, re.escape(reason)), done.stderr), (line, done.stderr)
    rows = json.loads(cli("list", "--file", schedule, "--json").stdout)["rows"]
    assert [row["parameters"] for row in rows] == ["-c 'kept'"], rows


def check_export(folder):
    for cycle, at in EXPORTED:
        schedule = os.path.join(folder, "export.cfg")
        if os.path.exists(schedule):
            os.remove(schedule)
        added = cli("add", "--file", schedule, "--program", "/bin/true", "--at", at, "--cycle", cycle)
        assert added.returncode == 0, added.stderr
        with open(schedule, "ab") as f:
            f.write(b"*\t\t\t\t\t\r\n")  # an unused line with a marker left on it
        start = start_time()
        expected = next_times(schedule, start)

        exported = cli("export", "--file", schedule, "--format", "crontab")
        assert exported.returncode == 0, cycle + ": " + exported.stderr
        lines = [" ".join(line.split()[:5]) for line in exported.stdout.splitlines()
                 if line and not line.startswith("#")]
        assert same_times(expected, cron_times(lines, start)), (cycle, lines)

        units = os.path.join(folder, "units")
        shutil.rmtree(units, ignore_errors=True)
        os.mkdir(units)
        done = cli("export", "--file", schedule, "--format", "systemd", "--output", units)
        assert done.returncode == 0, done.stderr
        with open(os.path.join(units, "tarvimo-row-1.timer")) as timer:
            calendars = re.findall(r"^OnCalendar=(.*)$", timer.read(), re.M)
        assert same_times(expected, systemd_times(calendars, start)), (cycle, calendars)
        verify = subprocess.run(["systemd-analyze", "verify", os.path.join(units, "tarvimo-row-1.timer"),
                                 os.path.join(units, "tarvimo-row-1.service")],
                                capture_output=True, text=True, env=ENV, timeout=60)
        assert verify.returncode == 0, verify.stdout + verify.stderr

        jobs = cli("export", "--file", schedule, "--format", "kubernetes", "--image", "debian:12")
        assert jobs.returncode == 0, jobs.stderr
        schedules = re.findall(r'^  schedule: "(.*)"$', jobs.stdout, re.M)
        assert schedules == lines and '  timeZone: "UTC"' in jobs.stdout, jobs.stdout

    # Cycles no calendar repeats: left out with the reason, status 1.
    schedule = os.path.join(folder, "inexact.cfg")
    for cycle in ("5 Stunden Montag", "3 Tage Montag", "2 Wochen Montag", "1 Monat Montag"):
        assert cli("add", "--file", schedule, "--program", "/bin/true", "--at", "01.01.2024 08:00",
                   "--cycle", cycle).returncode == 0
    # A document goes to the desktop's opener, which other schedulers do not have.
    document = os.path.join(folder, "notes.txt")
    open(document, "w").close()
    assert cli("add", "--file", schedule, "--program", document, "--at", "01.01.2024 08:00",
               "--cycle", "1 Tag Montag").returncode == 0
    done = cli("export", "--file", schedule, "--format", "crontab")
    assert done.returncode == 1 and done.stdout == "", done.stdout
    assert len(re.findall(r"row \d left out: .*does not divide a week", done.stderr)) == 4, done.stderr
    assert "row 5 left out: its program \"%s\" is no executable file" % document in done.stderr, done.stderr


def check_json(folder):
    schedule = os.path.join(folder, "json.cfg")
    assert cli("add", "--file", schedule, "--program", "/bin/true", "--description", 'Tr\u00e4ger "\\" \u20ac',
               "--at", "01.01.2024 08:00", "--cycle", "1 Tag Montag").returncode == 0
    with open(schedule, "ab") as f:
        f.write(b"\t\t/bin/true\tkaputt\t1 Tag Montag\t\r\n")
    rows = json.loads(cli("list", "--file", schedule, "--json").stdout)["rows"]
    assert rows[0]["description"] == 'Tr\u00e4ger "\\" \u20ac', rows
    assert rows[0]["nextRunTime"] == "2024-01-01T08:00:00+00:00" and rows[1]["nextRunTime"] is None, rows
    problems = json.loads(cli("check", "--file", schedule, "--json").stdout)["problems"]
    assert [p["row"] for p in problems] == [2], problems
    assert json.loads(cli("log", "--file", schedule, "--json").stdout) == {"events": []}


def main():
    if shutil.which("systemd-analyze") is None:
        print("SKIP: systemd-analyze is not installed (package systemd)")
        return 77
    with tempfile.TemporaryDirectory() as folder:
        check_import(folder)
        check_export(folder)
        check_json(folder)
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
