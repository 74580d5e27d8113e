#!/usr/bin/env python3
"""The built window program natively on Wayland, in a headless sway started here: the
window shows with the application id; the compositor's close (swaymsg kill, what
Alt+F4 or a title-bar button ask for) leaves the program and its window; a second
start hands over to the first over the session bus, exits 0 and opens no window of its
own; "/m" without a notification area leaves a window the user can reach; with a
StatusNotifierItem host "/m" puts the icon there and hides the window, and activating
the icon brings it back;
SIGTERM ends the program. Skipped (status 77) where sway is not installed.

Usage: test_wayland.py BIN_DIR"""
import os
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


def main():
    if not have_sway():
        print("sway is not installed: skipped")
        return 77
    if subprocess.run([SNI_PYTHON, "-c", "import dbus, gi"], capture_output=True).returncode != 0:
        print("python3-dbus or python3-gi is not installed: skipped")
        return 77
    bin_dir = sys.argv[1]
    with program_session(bin_dir, HEADER + ROW, "tarvimo-e2e-wayland-") as (work, processes):
        session = WaylandSession(processes, work)
        try:
            return run(session, work)
        finally:
            session.close()


def start(session, work, *args):
    return session.start([os.path.join(work, "Tarvimo")] + list(args), cwd=work,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def ours(session):
    return [v for v in session.views() if v.get("app_id") == APP_ID]


def run(session, work):
    tarvimo = start(session, work)
    view = wait_for("the window", lambda: [v for v in ours(session) if v.get("name") == "Tarvimo"])[0]
    assert view["pid"] == tarvimo.pid, "the window belongs to another process"
    print("window shown natively with app id", view["app_id"], view["rect"])
    wait_for("the window on screen", lambda: any(v.get("visible") for v in ours(session)), 10)
    session.screenshot(work, "tarvimo-wayland.png")

    # The compositor's close request is refused: program and window stay.
    assert session.msg("[app_id=%s]" % APP_ID, "kill").returncode == 0
    time.sleep(1.5)
    assert tarvimo.poll() is None, "the compositor's close ended the program"
    assert len(ours(session)) == 1, "the compositor's close took the window"
    print("compositor's close refused")

    # A second start shows the first window and ends; no second window appears.
    session.msg("workspace", "2")
    wait_for("the window to leave the screen", lambda: not ours(session)[0].get("visible"), 10)
    second = start(session, work)
    code = second.wait(timeout=20)
    assert code == 0, "second start: exit %d: %s" % (code, second.stderr.read().decode(errors="replace"))
    time.sleep(1.0)
    views = ours(session)
    assert len(views) == 1 and views[0]["pid"] == tarvimo.pid, "expected the first window only: %r" % views
    print("second start handed over and ended with 0; window visible:", views[0].get("visible"),
          "focused:", views[0].get("focused"), "urgent:", views[0].get("urgent"))
    # A second "/m" changes nothing visible.
    second = start(session, work, "/m")
    assert second.wait(timeout=20) == 0, "second /m start did not end with 0"
    assert len(ours(session)) == 1
    session.msg("workspace", "1")

    tarvimo.send_signal(signal.SIGTERM)
    code = tarvimo.wait(timeout=20)
    assert code == 0, "exit code %d: %s" % (code, tarvimo.stderr.read().decode(errors="replace"))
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
    shutil.copy(os.path.join(HERE, "sni_host.py"), host_script)
    os.chmod(host_script, 0o644)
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
    return 0


if __name__ == "__main__":
    sys.exit(main())
