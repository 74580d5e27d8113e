#!/usr/bin/env python3
"""tarvimo-cli export read back the way each target reads it: systemd's own unit loader
(systemd-analyze verify, with the command line and settings it parsed) and its calendar over
both clock changes of a year, a YAML parser with Kubernetes' expansion of a container's
command, a crontab line's lock and time limit run by /bin/sh as cron would, and output
folders holding a FIFO, a link, or no room for the file.

Usage: test_export_targets.py TARVIMO_CLI"""
import datetime
import json
import os
import re
import resource
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import zoneinfo

try:
    import yaml
except ImportError:
    # Debian's own package, for an interpreter from another installation.
    sys.path.append("/usr/lib/python3/dist-packages")
    import yaml

CLI = sys.argv[1]
BASE_ENV = dict(os.environ, TZ="Europe/Berlin", LANG="C.UTF-8", LC_ALL="C.UTF-8")
BERLIN = zoneinfo.ZoneInfo("Europe/Berlin")
ALL_DAYS = "Montag Dienstag Mittwoch Donnerstag Freitag Samstag Sonntag"
PATIENCE = 20


def cli(*args, env=None, **kwargs):
    try:
        return subprocess.run([CLI, *args], capture_output=True, text=True, env=env or BASE_ENV,
                              timeout=PATIENCE, **kwargs)
    except subprocess.TimeoutExpired:
        raise AssertionError("tarvimo-cli %s hangs" % " ".join(args)) from None


def join_words(words):
    """A parameter text the launcher splits into exactly these words."""
    out = []
    for word in words:
        if word and not any(c in word for c in " \t\"'\\"):
            out.append(word)
        else:
            out.append('"' + word.replace("\\", "\\\\").replace('"', '\\"') + '"')
    return " ".join(out)


def add_row(schedule, program, words=(), cycle="1 Tag " + ALL_DAYS, at="01.01.2024 08:00", env=None):
    done = cli("add", "--file", schedule, "--program", program, "--at", at, "--cycle", cycle,
               "--params", join_words(words), env=env)
    assert done.returncode == 0, done.stderr


def script(path):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write("#!/bin/sh\nexit 0\n")
    os.chmod(path, 0o755)
    return path


def systemd_env(folder):
    runtime = os.path.join(folder, "runtime")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    return dict(BASE_ENV, XDG_RUNTIME_DIR=runtime, SYSTEMD_LOG_LEVEL="debug")


def systemd_dump(folder, unit):
    """systemd's loader's dump of the unit, which it took without a complaint about any line."""
    done = subprocess.run(["systemd-analyze", "verify", "--user", unit], capture_output=True, text=True,
                          env=systemd_env(folder), timeout=60)
    output = done.stdout + done.stderr
    assert done.returncode == 0, unit + ":\n" + "\n".join(
        line for line in output.splitlines() if unit in line or "rror" in line)
    # A key it does not know or a value it cannot parse is only warned about, then ignored.
    complaints = [line for line in output.splitlines() if line.startswith(unit + ":")]
    assert not complaints, complaints
    return output


def systemd_command_line(folder, service):
    """The words systemd's loader makes of the service's ExecStart=, read from its own dump."""
    lines = re.findall(r"^\s*Command Line: (.*)$", systemd_dump(folder, service), re.M)
    assert len(lines) == 1, lines
    # The dump quotes for a shell: double quotes, a backslash before any character it escapes.
    words = []
    for quoted, plain in re.findall(r'"((?:\\.|[^"\\])*)"|(\S+)', lines[0]):
        words.append(re.sub(r"\\(.)", r"\1", quoted) if plain == "" else plain)
    return words


def kubernetes_expanded(word, env):
    """A container's command word as Kubernetes runs it: "$$" is '$', "$(NAME)" of a
    variable it knows is the value, anything else stays."""
    out, i = "", 0
    while i < len(word):
        if word.startswith("$$", i):
            out, i = out + "$", i + 2
            continue
        match = re.match(r"\$\(([A-Za-z_][A-Za-z0-9_]*)\)", word[i:])
        if match and match.group(1) in env:
            out, i = out + env[match.group(1)], i + match.end()
            continue
        out, i = out + word[i], i + 1
    return out


# Words whose every character must reach the program as it is.
HOSTILE_WORDS = ["$$", "$(HOME)", "${HOME}", "$HOME", "50%", "%n", "back\\slash", 'say "hi"', "it's", "",
                 "Tr\u00e4ger \u20ac", ";", "a;b", "-c"]


def check_commands(folder):
    schedule = os.path.join(folder, "commands.cfg")
    odd = script(os.path.join(folder, "dir with blanks, 100% and $HOME", "run.sh"))
    bob = script(os.path.join(folder, "Bob's scripts", "backup.sh"))
    tools = os.path.join(folder, "tools")
    tool = script(os.path.join(tools, "tarvimo-test-tool"))
    env = dict(BASE_ENV, PATH=tools + ":" + BASE_ENV.get("PATH", "/usr/bin:/bin"))
    rows = [(odd, HOSTILE_WORDS), (bob, ["x"]), ("tarvimo-test-tool", ["$(HOME)"]),
            ("/bin/sh", ["-c", "echo $$ > pid"])]
    for program, words in rows:
        add_row(schedule, program, words, env=env)

    units = os.path.join(folder, "units")
    os.mkdir(units)
    done = cli("export", "--file", schedule, "--format", "systemd", "--output", units, env=env)
    assert done.returncode == 1, done.stdout + done.stderr
    assert re.search(r"row 2 left out: its program \"%s\" holds a quote" % re.escape(bob), done.stderr), done.stderr
    assert not any(name.startswith("tarvimo-row-2.") for name in os.listdir(units)), os.listdir(units)
    # systemd looks bare names up along its own PATH: the unit names the file found here.
    expected = {1: [odd, *HOSTILE_WORDS], 3: [tool, "$(HOME)"], 4: ["/bin/sh", "-c", "echo $$ > pid"]}
    for row, words in expected.items():
        service = os.path.join(units, "tarvimo-row-%d.service" % row)
        with open(service) as f:
            # ":" turns variable expansion off, so the words systemd parsed are the words it runs.
            assert re.search(r'^ExecStart=:"', f.read(), re.M), service
        assert systemd_command_line(folder, service) == words, (row, words)

    done = cli("export", "--file", schedule, "--format", "kubernetes", "--image", "debian:12", env=env)
    assert done.returncode == 0, done.stderr
    jobs = [job for job in yaml.safe_load_all(done.stdout) if job]
    known = {"HOME": "/root", "KUBERNETES_SERVICE_HOST": "10.0.0.1"}
    commands = [[kubernetes_expanded(word, known) for word in job["spec"]["jobTemplate"]["spec"]["template"]
                 ["spec"]["containers"][0]["command"]] for job in jobs]
    assert commands == [[program, *words] for program, words in rows], commands


DAY_NAMES = ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"]


def listed_values(field, highest, names=None):
    """The values of one field of a calendar event: "*", or a comma list of values, ranges
    and steps ("00,07..09,10/5", "Mon..Fri")."""
    if field == "*":
        return None
    value = (lambda text: names.index(text)) if names else int
    values = set()
    for part in field.split(","):
        part, _, step = part.partition("/")
        low, _, high = part.partition("..")
        values.update(range(value(low), value(high) + 1 if high else highest + 1 if step else value(low) + 1,
                            int(step or 1)))
    return values


def wall_clock_count(expression, start, end):
    """How many wall-clock times from start to end the event names."""
    fields = expression.split()
    days = listed_values(fields[0], 6, DAY_NAMES) if len(fields) == 4 else None
    hours, minutes = (listed_values(f, highest) for f, highest in zip(fields[-2].split(":"), (23, 59)))
    count, when = 0, start
    while when < end:
        count += ((days is None or when.weekday() in days) and (hours is None or when.hour in hours)
                  and (minutes is None or when.minute in minutes))
        when += datetime.timedelta(minutes=1)
    return count


def calendar_times(expressions, start, end):
    """The local wall-clock times systemd's calendar gives for any of the expressions after
    start and before end. Expressions that need as many iterations are asked together."""
    groups = {}
    for expression in expressions:
        groups.setdefault(wall_clock_count(expression, start, end) + 1, []).append(expression)
    times = []
    for iterations, group in groups.items():
        while True:
            done = subprocess.run(["systemd-analyze", "calendar", "--iterations", str(iterations), "--base-time",
                                   "@%d" % int(start.replace(tzinfo=BERLIN).timestamp()), *group],
                                  capture_output=True, text=True, env=BASE_ENV, timeout=60)
            assert done.returncode == 0, "%s from %s: %s" % (group, start, done.stderr)
            blocks = done.stdout.split("Normalized form:")[1:]
            assert len(blocks) == len(group), done.stdout
            found = [[datetime.datetime.strptime(stamp, "%Y-%m-%d %H:%M:%S") for stamp in re.findall(
                r"(?:Next elapse|Iter\. #\d+): \w+ (\d{4}-\d\d-\d\d \d\d:\d\d:\d\d) \w+$", block, re.M)]
                     for block in blocks]
            if all(len(each) == iterations and each[-1] >= end for each in found):
                break
            iterations *= 2  # an hour the clocks repeat may give more
        times += [t for each in found for t in each if t < end]
    return sorted(times)


def check_calendars_over_clock_changes(folder):
    """Every cycle that divides a week: systemd finds its times across both changes of 2026,
    and away from the nights of change they are the times next lists."""
    units = os.path.join(folder, "calendar-units")
    changes = [datetime.datetime(2026, 3, 29), datetime.datetime(2026, 10, 25)]
    for minutes in (m for m in range(1, 7 * 1440 + 1) if 7 * 1440 % m == 0):
        schedule = os.path.join(folder, "cycle-%d.cfg" % minutes)
        add_row(schedule, "/bin/true", cycle="%d Minuten %s" % (minutes, ALL_DAYS), at="01.01.2024 02:37")
        shutil.rmtree(units, ignore_errors=True)
        os.mkdir(units)
        done = cli("export", "--file", schedule, "--format", "systemd", "--output", units)
        assert done.returncode == 0, done.stderr
        with open(os.path.join(units, "tarvimo-row-1.timer")) as timer:
            calendars = re.findall(r"^OnCalendar=(.*)$", timer.read(), re.M)
        assert calendars and all(calendar.endswith(" Europe/Berlin") for calendar in calendars), calendars
        for change in changes:
            # The evening before the day of change, that day, and the morning after it.
            start, end = change - datetime.timedelta(hours=3), change + datetime.timedelta(hours=27)
            ours = cli("next", "--file", schedule, "--from", start.strftime("%d.%m.%Y %H:%M"), "--count",
                       str(30 * 60 // minutes + 2), "--json")
            assert ours.returncode == 0, ours.stderr
            listed = [datetime.datetime.fromisoformat(run["time"]).replace(tzinfo=None)
                      for run in json.loads(ours.stdout)["runs"]]
            fired = calendar_times(calendars, start, end)
            # The night of the change follows each scheduler's own rules.
            away = lambda times: [t for t in times if start < t < end and t.date() != change.date()]
            assert away(fired) == away(listed), (minutes, calendars, change)


def check_zones(folder):
    schedule = os.path.join(folder, "zones.cfg")
    add_row(schedule, "/bin/true")
    units = os.path.join(folder, "zone-units")
    unset = dict(BASE_ENV)
    del unset["TZ"]
    system_zone = cli("export", "--file", schedule, "--format", "kubernetes", "--image", "x", env=unset)
    system_name = re.findall(r'^  timeZone: "(.*)"$', system_zone.stdout, re.M)
    cases = [("CET-1CEST,M3.5.0,M10.5.0/3", None), ("UTC0", "UTC"), ("", "UTC"), ("<+00>0", "UTC")]
    if system_name:
        cases.append((":/etc/localtime", system_name[0]))
    for tz, name in cases:
        env = dict(BASE_ENV, TZ=tz)
        shutil.rmtree(units, ignore_errors=True)
        os.mkdir(units)
        timers = cli("export", "--file", schedule, "--format", "systemd", "--output", units, env=env)
        jobs = cli("export", "--file", schedule, "--format", "kubernetes", "--image", "x", env=env)
        if name is None:
            # A zone without a name: no calendar would say the row's times.
            assert timers.returncode == 1 and os.listdir(units) == [], (tz, timers.stdout, os.listdir(units))
            assert "row 1 left out: the local time zone has no name a timer could take" in timers.stderr, timers.stderr
            assert jobs.returncode == 1 and "CronJob" not in jobs.stdout, (tz, jobs.stdout)
            assert "row 1 left out: the local time zone has no name a CronJob could take" in jobs.stderr, jobs.stderr
            continue
        assert timers.returncode == 0 and jobs.returncode == 0, (tz, timers.stderr, jobs.stderr)
        with open(os.path.join(units, "tarvimo-row-1.timer")) as timer:
            assert "\nOnCalendar=*-*-* 08:00:00 %s\n" % name in timer.read(), tz
        assert '\n  timeZone: "%s"\n' % name in jobs.stdout, (tz, jobs.stdout)


def check_output_folder(folder):
    schedule = os.path.join(folder, "folder.cfg")
    add_row(schedule, "/bin/true")
    units = os.path.join(folder, "hostile-units")
    os.mkdir(units)
    victim = os.path.join(folder, "victim")
    with open(victim, "w") as f:
        f.write("keep\n")
    os.mkfifo(os.path.join(units, "tarvimo-row-1.timer"))
    os.symlink(victim, os.path.join(units, "tarvimo-row-1.service"))
    os.symlink(victim, os.path.join(units, "tarvimo-row-1.yaml"))
    done = cli("export", "--file", schedule, "--format", "systemd", "--output", units)
    assert done.returncode == 0, done.stderr
    jobs = cli("export", "--file", schedule, "--format", "kubernetes", "--image", "x", "--output", units)
    assert jobs.returncode == 0, jobs.stderr
    with open(victim) as f:
        assert f.read() == "keep\n", "written through the link"
    names = sorted(os.listdir(units))
    assert names == ["tarvimo-row-1.service", "tarvimo-row-1.timer", "tarvimo-row-1.yaml"], names
    for name in names:
        assert stat.S_ISREG(os.lstat(os.path.join(units, name)).st_mode), name

    # A file that cannot be written whole: status 2, the old file kept, nothing claimed.
    def small_files():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (64, 64))

    for args, name in ((["--format", "systemd"], "tarvimo-row-1.timer"),
                       (["--format", "kubernetes", "--image", "x"], "tarvimo-row-1.yaml")):
        with open(os.path.join(units, name)) as f:
            before = f.read()
        done = cli("export", "--file", schedule, *args, "--output", units, preexec_fn=small_files)
        assert done.returncode == 2 and "cannot write" in done.stderr, (done.returncode, done.stderr)
        assert name not in done.stdout, done.stdout
        with open(os.path.join(units, name)) as f:
            assert f.read() == before, name + " lost its bytes"
        assert sorted(os.listdir(units)) == names, os.listdir(units)


def write_schedule(path, rows):
    """A schedule file with an options column: (program, cycle, options) a row, due at 08:00."""
    lines = ["\tBeschreibung\tProgramm\tAusf\u00fchrung\tZyklus\tParameter\tOptionen"]
    lines += ["\trow %d\t%s\t01.01.2024 08:00\t%s\t\t%s" % (i + 1, *row) for i, row in enumerate(rows)]
    with open(path, "wb") as f:
        f.write("".join(line + "\r\n" for line in lines).encode("cp1252"))


def check_options(folder):
    schedule = os.path.join(folder, "options.cfg")
    sleeper = os.path.join(folder, "sleeper.sh")
    log = os.path.join(folder, "sleeper.log")
    with open(sleeper, "w") as f:
        # Leaves a child behind in a session of its own (out of timeout's reach) that must
        # not hold the row's lock, then waits to be stopped.
        f.write("#!/bin/sh\necho start >> '%s'\nsetsid sleep 3 </dev/null >/dev/null 2>&1 &\n"
                "trap 'echo term >> \"%s\"; exit 143' TERM\nsleep 30 </dev/null >/dev/null 2>&1 & wait\n"
                % (log, log))
    os.chmod(sleeper, 0o755)
    daily = "1 Tag " + ALL_DAYS
    write_schedule(schedule, [
        ("/bin/true", daily, "Einzeln, H\u00f6chstens 30 Minuten, Wiederholen 3 mal alle 5 Minuten"),
        ("/bin/true", daily, "Nachholen"),
        ("/bin/true", daily, "Nachholen innerhalb 2 Tagen"),
        (sleeper, daily, "Einzeln, H\u00f6chstens 1 Sekunde"),
        ("/bin/true", daily, ""),
        ("/bin/true", daily, "Einzeln, Zweimal"),
    ])
    unknown = 'row 6 left out: its option "Zweimal" is not understood'

    units = os.path.join(folder, "option-units")
    os.mkdir(units)
    done = cli("export", "--file", schedule, "--format", "systemd", "--output", units)
    assert done.returncode == 1, done.stdout + done.stderr
    assert 'row 3 left out: systemd makes a missed run up however long ago' in done.stderr, done.stderr
    assert unknown in done.stderr, done.stderr
    assert sorted(os.listdir(units)) == ["tarvimo-row-%d.%s" % (row, kind) for row in (1, 2, 4, 5)
                                         for kind in ("service", "timer")], os.listdir(units)

    def settings(unit):
        return dict(re.findall(r"^\t\t(\w+): (.*)$", systemd_dump(folder, os.path.join(units, unit)), re.M))

    first = settings("tarvimo-row-1.service")
    assert [first[key] for key in ("Type", "Restart", "RestartSec", "RuntimeMaxSec", "TimeoutStopSec")] == \
        ["exec", "on-failure", "5min", "30min", "10s"], first
    plain = settings("tarvimo-row-5.service")
    assert (plain["Restart"], plain["RuntimeMaxSec"]) == ("no", "infinity"), plain
    assert [settings("tarvimo-row-%d.timer" % row)["Persistent"] for row in (1, 2)] == ["no", "yes"]

    done = cli("export", "--file", schedule, "--format", "kubernetes", "--image", "debian:12")
    assert done.returncode == 1 and unknown in done.stderr, done.stderr
    jobs = {job["metadata"]["name"]: job["spec"] for job in yaml.safe_load_all(done.stdout) if job}
    assert sorted(jobs) == ["tarvimo-row-%d" % row for row in (1, 2, 3, 4, 5)], sorted(jobs)
    pods = {name: spec["jobTemplate"]["spec"]["template"]["spec"] for name, spec in jobs.items()}
    seen = {name: (spec.get("startingDeadlineSeconds"), spec["concurrencyPolicy"],
                   spec["jobTemplate"]["spec"]["backoffLimit"], pods[name].get("activeDeadlineSeconds"),
                   pods[name].get("terminationGracePeriodSeconds")) for name, spec in jobs.items()}
    assert seen == {"tarvimo-row-1": (60, "Forbid", 3, 1800, 10), "tarvimo-row-2": (None, "Allow", 0, None, None),
                    "tarvimo-row-3": (172800, "Allow", 0, None, None), "tarvimo-row-4": (60, "Forbid", 0, 1, 10),
                    "tarvimo-row-5": (60, "Allow", 0, None, None)}, seen

    state = os.path.join(folder, "state with 100% blanks")
    env = dict(BASE_ENV, XDG_STATE_HOME=state)
    done = cli("export", "--file", schedule, "--format", "crontab", env=env)
    assert done.returncode == 1, done.stdout + done.stderr
    for row, reason in ((1, 'cron cannot start a failed run again ("Wiederholen")'),
                        (2, 'cron cannot make up a missed run ("Nachholen")'),
                        (3, 'cron cannot make up a missed run ("Nachholen")')):
        assert "row %d left out: %s" % (row, reason) in done.stderr, done.stderr
    assert unknown in done.stderr, done.stderr
    jobs = [line for line in done.stdout.splitlines() if line and not line.startswith("#")]
    assert len(jobs) == 2 and jobs[1] == "0 8 * * * /bin/true", jobs
    # A line break in the lock's path would end the line and begin another one.
    broken = cli("export", "--file", schedule, "--format", "crontab", "--row", "4",
                 env=dict(env, XDG_STATE_HOME=state + "\n* * * * * /bin/false"))
    assert broken.returncode == 1 and broken.stdout == "", broken.stdout
    assert 'row 4 left out: the path of its lock file ("Einzeln") holds a control character' in broken.stderr
    # As cron runs it: the five time fields off, "\%" back to '%', the rest to /bin/sh.
    command = re.sub(r"\\%", "%", jobs[0].split(" ", 5)[5])

    def run_row():
        return subprocess.Popen(["/bin/sh", "-c", command], env=dict(env, HOME=folder), stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def log_lines():
        try:
            with open(log) as f:
                return f.read().split()
        except FileNotFoundError:
            return []

    first = run_row()
    deadline = time.monotonic() + PATIENCE
    while log_lines() != ["start"]:
        assert time.monotonic() < deadline and first.poll() is None, (log_lines(), first.poll())
        time.sleep(0.02)
    # "Einzeln": a second run while the first runs ends at once, without a start.
    assert run_row().wait(PATIENCE) == 1
    assert log_lines() == ["start"], log_lines()
    # The limit: SIGTERM after a second, and timeout's status.
    assert first.wait(PATIENCE) == 124
    assert log_lines() == ["start", "term"], log_lines()
    assert os.listdir(os.path.join(state, "tarvimo")) == ["options.cfg.row-4.lock"]
    # What the run left behind still runs, and does not keep the next run out.
    assert run_row().wait(PATIENCE) == 124 and log_lines() == ["start", "term", "start", "term"], log_lines()


def main():
    if shutil.which("systemd-analyze") is None:
        print("SKIP: systemd-analyze is not installed (package systemd)")
        return 77
    with tempfile.TemporaryDirectory() as folder:
        check_commands(folder)
        check_options(folder)
        check_zones(folder)
        check_output_folder(folder)
        check_calendars_over_clock_changes(folder)
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
