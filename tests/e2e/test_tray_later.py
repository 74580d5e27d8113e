#!/usr/bin/env python3
"""The built window program under X11 when the notification area comes and goes while it
runs: started with "/m" on a desktop without one, the window minimises the ordinary way;
a tray host (trayer) that starts afterwards takes it as an icon at once, as the tray's
announcement arrives, with no window left on screen; when the tray host ends, the window
comes back as an ordinary minimised window the window manager lists. No session bus.
Starts and stops Xvfb, openbox and trayer itself.

Usage: test_tray_later.py BIN_DIR"""
import re
import shutil
import subprocess
import sys
import time

from xsession import HEADER, program_session, run, start_desktop, start_program, wait_for, xdotool

ROW = b"\tSicherung\t/bin/true\t14.12.2030 13:05\t1 Tage Montag\t\r\n"


def ids(result):
    return result.stdout.split() if result.returncode == 0 else []


def managed(env):
    """The window manager's client list (what task bars show), as window ids."""
    listed = run(env, "xprop", "-root", "_NET_CLIENT_LIST").stdout
    return [str(int(w, 16)) for w in re.findall(r"0x[0-9a-f]+", listed)]


def main():
    if shutil.which("trayer") is None:
        print("trayer is missing")
        return 77
    bin_dir = sys.argv[1]
    with program_session(bin_dir, HEADER + ROW, "tarvimo-e2e-traylater-") as (work, processes):
        env, display = start_desktop(processes, {"DBUS_SESSION_BUS_ADDRESS": "disabled:"})
        tarvimo = start_program(work, env, processes, "/m")

        def windows():
            return ids(xdotool(env, "search", "--name", "^Tarvimo$"))

        def listed():
            return [w for w in windows() if w in managed(env)]

        wait_for("the minimised window in the window manager's list", listed, 20)
        time.sleep(1.0)
        assert listed(), "the window left the window manager's list without a tray"

        trayer = subprocess.Popen(["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request",
                                   "--height", "24", "--SetDockType", "true", "--transparent", "false"],
                                  env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        processes.append(trayer)
        started = time.monotonic()
        wait_for("trayer", lambda: ids(xdotool(env, "search", "--class", "trayer")), 20)

        def icons():
            # The program's visible windows other than the main window: its icon in the tray.
            ours = ids(xdotool(env, "search", "--onlyvisible", "--pid", str(tarvimo.pid)))
            return [w for w in ours if w not in windows()]

        wait_for("the window to go into the tray", lambda: not listed() and icons(), 10)
        assert not ids(xdotool(env, "search", "--onlyvisible", "--name", "^Tarvimo$")), "the window is on screen"
        print("into the tray that started later, after %.1f s" % (time.monotonic() - started))

        trayer.terminate()
        trayer.wait(timeout=10)
        processes.remove(trayer)
        gone = time.monotonic()
        wait_for("the window back in the window manager's list", listed, 10)
        assert not icons(), "an icon stayed without a tray"
        print("back as a minimised window when the tray ended, after %.1f s" % (time.monotonic() - gone))
        assert tarvimo.poll() is None, "the program ended: %s" % tarvimo.stderr.read().decode(errors="replace")
        return 0


if __name__ == "__main__":
    sys.exit(main())
