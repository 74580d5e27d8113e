#!/usr/bin/env python3
"""The built window program natively on Wayland, in a headless sway started here: the
window shows with the application id and spends the activation token it was started
with, so the launcher learns the start is complete, and the programs it starts inherit
neither that token nor the startup id; the compositor's close (swaymsg kill, what
Alt+F4 or a title-bar button ask for) leaves the program and its window; a second
start hands over to the first over the session bus, exits 0 and opens no window of its
own, and the first window comes forward from another workspace with the token the
second start handed over (or one of its own), or, where the compositor only grants
attention, is marked urgent; the action "Verlauf anzeigen" of a failure notice brings
the window forward with the notification service's token and opens the history as a
child window of it; "/m" without a notification area leaves a window the user can
reach; with a StatusNotifierItem host "/m" puts the icon there and hides the window,
and activating the icon or a second start brings it back;
SIGTERM ends the program. Skipped (status 77) where sway is not installed.

Usage: test_wayland.py BIN_DIR"""
import os
import re
import shutil
import signal
import subprocess
import sys
import threading
import time

from waylandsession import APP_ID, WaylandSession, have_sway
from xsession import HEADER, program_session, wait_for

HERE = os.path.dirname(os.path.abspath(__file__))
# The host runs on Debian's own Python with its D-Bus and GLib bindings.
SNI_PYTHON = "/usr/bin/python3"
ROW = b"#\tAufgabe f\xfcr B\xfcro\t/bin/true\t14.12.2030 13:05\t1 Tage Montag\t-v\r\n"
# Due in the minute the test starts: a program that writes down the environment it was
# started with, and one that does not exist, whose failure gives a notice.
EVERY_DAY = b"1 Tage Montag Dienstag Mittwoch Donnerstag Freitag Samstag Sonntag"
DUE = (b"\tUmgebung\t%s\t%s\t" + EVERY_DAY + b"\t\r\n\tFehlt\t/nonexistent/fehlt\t%s\t" + EVERY_DAY + b"\t\r\n")
HISTORY_TITLE = "Verlauf \u2013 Tarvimo"
OPTIONS_TITLE = "Ausf\u00fchrungsoptionen"


def main():
    if not have_sway():
        print("sway is not installed: skipped")
        return 77
    if subprocess.run([SNI_PYTHON, "-c", "import dbus, gi"], capture_output=True).returncode != 0:
        print("python3-dbus or python3-gi is not installed: skipped")
        return 77
    bin_dir = sys.argv[1]
    with program_session(bin_dir, HEADER + ROW, "tarvimo-e2e-wayland-") as (work, processes):
        script = os.path.join(work, "umgebung.sh")
        with open(script, "w") as f:
            f.write("#!/bin/sh\nexec env > \"$HOME/child.env\"\n")
        os.chmod(script, 0o755)
        # A row is due for a minute from its next run: far enough from the minute's end
        # that the program's first tick still finds it due.
        while time.localtime().tm_sec > 40:
            time.sleep(1)
        now = time.strftime("%d.%m.%Y %H:%M").encode()
        with open(os.path.join(work, "Tarvimo.cfg"), "ab") as f:
            f.write(DUE % (script.encode(), now, now))
        for helper in ("sni_host.py", "notification_host.py"):
            shutil.copy(os.path.join(HERE, helper), os.path.join(work, helper))
            os.chmod(os.path.join(work, helper), 0o644)
        session = WaylandSession(processes, work)
        try:
            return run(session, work)
        finally:
            session.close()


def start(session, work, *args, env=None, stderr=subprocess.PIPE):
    return session.start([os.path.join(work, "Tarvimo")] + list(args), cwd=work, env=env or session.env,
                         stdout=subprocess.DEVNULL, stderr=stderr)


def ours(session):
    return [v for v in session.views() if v.get("app_id") == APP_ID]


def main_view(session):
    found = [v for v in ours(session) if v.get("name") == "Tarvimo"]
    return found[0] if found else None


def read(path):
    with open(path, errors="replace") as f:
        return f.read()


def set_parents(log):
    """How many of the program's windows it made a child of another."""
    return len(re.findall(r"xdg_toplevel@\d+\.set_parent\(xdg_toplevel@\d+\)", read(log)))


def activated_with(log, token):
    """The program asked the compositor to activate one of its surfaces with this token."""
    return re.search(r'xdg_activation_v1@\d+\.activate\("%s", wl_surface@\d+\)' % re.escape(token), read(log))


def comes_forward(session, work, how, token, log):
    """From another workspace, `how` brings the window back onto the screen with the focus."""
    session.msg("workspace", "2")
    wait_for("the window to leave the screen", lambda: not main_view(session).get("visible"), 10)
    how()
    view = wait_for("the window to come forward with the focus",
                    lambda: (lambda v: v if v and v.get("visible") and v.get("focused") else None)(main_view(session)),
                    10)
    assert activated_with(log, token), "no activation with the token " + token
    return view


def run(session, work):
    # Started as a launcher starts it, with a token (and, as some do, a startup id) and
    # with the protocol's requests written down (WAYLAND_DEBUG) to a file.
    log = os.path.join(work, "wayland.log")
    notices = session.start([SNI_PYTHON, os.path.join(work, "notification_host.py"), "notice-token"],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    notice_lines = []
    threading.Thread(target=lambda: notice_lines.extend(iter(notices.stdout.readline, b"")), daemon=True).start()
    wait_for("the notification service", lambda: b"ready\n" in notice_lines, 20)
    with open(log, "wb") as log_file:
        tarvimo = start(session, work, env=dict(session.env, WAYLAND_DEBUG="1", XDG_ACTIVATION_TOKEN="start-token",
                                                DESKTOP_STARTUP_ID="startup-id"), stderr=log_file)
    view = wait_for("the window", lambda: main_view(session))
    assert view["pid"] == tarvimo.pid, "the window belongs to another process"
    print("window shown natively with app id", view["app_id"], view["rect"])
    wait_for("the window on screen", lambda: any(v.get("visible") for v in ours(session)), 10)
    wait_for("the start's token spent on the window", lambda: activated_with(log, "start-token"), 10)
    print("the start's token was spent on the window: the start is complete")
    child = wait_for("the due program's environment", lambda: os.path.exists(os.path.join(work, "child.env")) and
                     read(os.path.join(work, "child.env")).endswith("\n") and read(os.path.join(work, "child.env")))
    assert "XDG_ACTIVATION_TOKEN" not in child and "DESKTOP_STARTUP_ID" not in child, child
    print("a program it starts inherits neither the token nor the startup id")
    session.screenshot(work, "tarvimo-wayland.png")

    # The current row's run options (Strg+Umschalt+O, typed through the compositor's
    # virtual keyboard) open their dialog as a child window of the main one; the
    # compositor's close leaves it, and the program runs on.
    if shutil.which("wtype"):
        wait_for("the window to have the focus", lambda: main_view(session).get("focused"), 10)
        def options_shown():
            return [v for v in ours(session) if v.get("name") == OPTIONS_TITLE and v.get("visible")]

        # A virtual keyboard is new to the window at each call, and a key sent at once
        # after its keymap may be lost: wtype waits before it types, and the key is typed
        # again until the dialog shows (a second press while it is open is dropped).
        options = None
        for _ in range(5):
            assert session.run("wtype", "-s", "300", "-M", "ctrl", "-M", "shift", "-s", "100", "-P", "o", "-s", "100",
                               "-p", "o", "-m", "shift", "-m", "ctrl").returncode == 0
            try:
                options = wait_for("the run options dialog on the screen", options_shown, 3)
                break
            except AssertionError:
                pass
        assert options, "Strg+Umschalt+O opened no run options dialog"
        assert set_parents(log) == 1, "the run options dialog is no child of the main window"
        print("Strg+Umschalt+O opened the run options dialog as a child window:", options[0]["rect"])
        session.screenshot(work, "tarvimo-wayland-run-options.png")
        assert session.msg("[title=\"%s\"]" % OPTIONS_TITLE, "kill").returncode == 0
        wait_for("the run options dialog to close", lambda: len(ours(session)) == 1, 10)
        assert tarvimo.poll() is None, "closing the run options dialog ended the program"
    else:
        print("wtype is not installed: the run options dialog is not tried")

    # The compositor's close request is refused: program and window stay.
    assert session.msg("[app_id=%s]" % APP_ID, "kill").returncode == 0
    time.sleep(1.5)
    assert tarvimo.poll() is None, "the compositor's close ended the program"
    assert len(ours(session)) == 1, "the compositor's close took the window"
    print("compositor's close refused")

    # A second start shows the first window and ends; no second window appears. Where
    # the compositor lets a token focus a window (sway's focus_on_window_activation focus),
    # the window comes forward with the token the second start handed over.
    assert session.msg("focus_on_window_activation", "focus").returncode == 0

    def second_start(token):
        second = start(session, work, env=dict(session.env, XDG_ACTIVATION_TOKEN=token) if token else None)
        code = second.wait(timeout=20)
        assert code == 0, "second start: exit %d: %s" % (code, second.stderr.read().decode(errors="replace"))

    comes_forward(session, work, lambda: second_start("handed-token"), "handed-token", log)
    views = ours(session)
    assert len(views) == 1 and views[0]["pid"] == tarvimo.pid, "expected the first window only: %r" % views
    print("second start handed over and ended with 0; the window came forward with its token")
    # A token the compositor does not know (sway tells nobody): the window asks for one of its own.
    comes_forward(session, work, lambda: second_start("stale-token"), "stale-token", log)
    print("with a stale token the window asked for its own and came forward")
    # Where the compositor grants no focus (sway's default), the window asks for attention.
    assert session.msg("focus_on_window_activation", "urgent").returncode == 0
    session.msg("workspace", "2")
    wait_for("the window to leave the screen", lambda: not main_view(session).get("visible"), 10)
    second_start(None)
    wait_for("the window to be marked urgent", lambda: main_view(session).get("urgent"), 10)
    print("where the compositor grants no focus, the window is marked urgent")
    session.msg("workspace", "1")
    assert session.msg("focus_on_window_activation", "focus").returncode == 0

    # The failed program's notice. A click on it brings the window forward with the
    # token the service hands over; "Verlauf anzeigen" (here from a service that hands
    # over none) brings it forward with one of its own and opens the history beside it,
    # as the window's child.
    wait_for("the failure notice", lambda: [line for line in notice_lines if line.startswith(b"notice ")], 20)
    comes_forward(session, work, lambda: notices.send_signal(signal.SIGUSR1), "notice-token", log)
    assert len(ours(session)) == 1, "the click on the notice opened another window"
    print("a click on the notice brought the window forward with the service's token")
    session.msg("workspace", "2")
    wait_for("the window to leave the screen", lambda: not main_view(session).get("visible"), 10)
    parents = set_parents(log)
    notices.send_signal(signal.SIGUSR2)
    history = wait_for("the history window on the screen",
                       lambda: [v for v in ours(session) if v.get("name") == HISTORY_TITLE and v.get("visible")], 10)
    view = main_view(session)
    assert view.get("visible"), "the window did not come forward with its history"
    assert set_parents(log) > parents, "the history window is no child of the main window"
    print("\"Verlauf anzeigen\" brought the window forward and opened the history as its child:", history[0]["rect"])
    session.screenshot(work, "tarvimo-wayland-history.png")
    assert session.msg("[title=\"%s\"]" % HISTORY_TITLE, "kill").returncode == 0
    wait_for("the history window to close", lambda: len(ours(session)) == 1, 10)

    tarvimo.send_signal(signal.SIGTERM)
    code = tarvimo.wait(timeout=20)
    assert code == 0, "exit code %d: %s" % (code, read(log)[-2000:])
    print("SIGTERM ended the program")

    # "/m" with no notification area: the window stays where the user can reach it.
    tarvimo = start(session, work, "/m")
    wait_for("the window after /m", lambda: ours(session))
    time.sleep(2.0)
    assert tarvimo.poll() is None, "/m ended the program"
    views = ours(session)
    assert len(views) == 1, "no window to reach after /m: %r" % views
    print("/m without a tray leaves the window reachable:", views[0].get("visible"))

    tarvimo.send_signal(signal.SIGTERM)
    assert tarvimo.wait(timeout=20) == 0

    # With a StatusNotifierItem host, "/m" goes into the notification area natively.
    # The host runs as the session's user, who may not reach this checkout (a clone in
    # /root): it runs from a copy in the folder handed to that user.
    host_script = os.path.join(work, "sni_host.py")
    host = session.start([SNI_PYTHON, host_script], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    lines = []
    threading.Thread(target=lambda: lines.extend(iter(host.stdout.readline, b"")), daemon=True).start()
    wait_for("the StatusNotifierItem host", lambda: b"ready\n" in lines, 20)
    tarvimo = start(session, work, "/m")
    item = wait_for("the tray icon", lambda: [line for line in lines if line.startswith(b"item ")], 20)
    wait_for("the window to go into the tray", lambda: not ours(session), 10)
    print("/m with a host: the icon registered and the window went into it")
    time.sleep(1.0)
    host.send_signal(signal.SIGUSR1)
    view = wait_for("the window back from the tray", lambda: ours(session), 10)[0]
    print("activating the icon brought the window back:", view.get("visible"), item)
    tarvimo.send_signal(signal.SIGTERM)
    assert tarvimo.wait(timeout=20) == 0

    # Hidden in the tray, a second start brings the window back with the focus.
    tarvimo = start(session, work, "/m")
    wait_for("the tray icon", lambda: len([line for line in lines if line.startswith(b"item ")]) >= 2, 20)
    wait_for("the window to go into the tray", lambda: not ours(session), 10)
    second = start(session, work)
    assert second.wait(timeout=20) == 0, "second start did not end with 0"
    view = wait_for("the window back from the tray with the focus",
                    lambda: (lambda v: v if v and v.get("visible") and v.get("focused") else None)(main_view(session)),
                    10)
    print("a second start brought the window back from the tray with the focus")

    tarvimo.send_signal(signal.SIGTERM)
    assert tarvimo.wait(timeout=20) == 0
    return 0


if __name__ == "__main__":
    sys.exit(main())
