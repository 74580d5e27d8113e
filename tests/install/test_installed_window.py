#!/usr/bin/env python3
"""The installed window program in a real X server, as a user with a fresh home folder:
its save button writes the schedule into $XDG_CONFIG_HOME/tarvimo/ (made on the way),
nothing appears beside the executable, the help button opens the installed help page,
and the installed tarvimo-cli reads the file the window wrote.

Usage: test_installed_window.py CMAKE BUILD_DIR E2E_DIR"""
import os
import signal
import subprocess
import sys
import time

from installed import EXPECTED_FILES, Install

SAVE_X, HELP_X = 40, 248


def main():
    cmake, build_dir, e2e_dir = sys.argv[1:4]
    sys.path.insert(0, e2e_dir)
    from xsession import HEADER, start_desktop, stop_all, wait_for, wait_for_window, window_named, xdotool

    install = Install(cmake, build_dir)
    processes = []
    try:
        # The desktop's opener, replaced by one that writes down what it was asked to open.
        fake_bin = os.path.join(install.root, "fake-bin")
        opened = os.path.join(install.root, "opened.txt")
        os.makedirs(fake_bin)
        with open(os.path.join(fake_bin, "xdg-open"), "w") as f:
            f.write('#!/bin/sh\nprintf "%%s\\n" "$@" >> "%s"\n' % opened)
        os.chmod(os.path.join(fake_bin, "xdg-open"), 0o755)

        env, display = start_desktop(processes, install.env(PATH=fake_bin + ":" + os.environ["PATH"]))
        tarvimo = subprocess.Popen([install.path("bin/tarvimo")], env=env, cwd=install.home,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        processes.append(tarvimo)

        win = wait_for_window(env)
        schedule = os.path.join(install.config, "tarvimo", "Tarvimo.cfg")
        assert not os.path.exists(schedule), "the schedule exists before any save"

        def click(x):
            xdotool(env, "windowactivate", "--sync", win)
            xdotool(env, "mousemove", "--window", win, str(x + 12), "16")
            time.sleep(0.3)
            xdotool(env, "click", "1")

        click(SAVE_X)
        wait_for("the schedule file", lambda: os.path.exists(schedule), 10)
        time.sleep(0.3)
        with open(schedule, "rb") as f:
            written = f.read()
        # A fresh start has the captions and one empty row.
        assert written == HEADER + b"\t\t\t\t\t\r\n", "saved file differs: %r" % written
        assert sorted(os.listdir(os.path.dirname(schedule))) == ["Tarvimo.cfg", "Tarvimo.cfg.lock"], \
            os.listdir(os.path.dirname(schedule))
        assert install.files() == EXPECTED_FILES, "the program wrote into its installed tree: %r" % (
            sorted(set(install.files()) - set(EXPECTED_FILES)))
        print("saved to", schedule, "byte for byte, nothing beside the executable")

        # A desktop without a browser for the page: the program's own help window shows it.
        click(HELP_X)
        wait_for("the help window", lambda: window_named(env, "Hilfe – Tarvimo"), 10)
        assert not os.path.exists(opened), "handed to xdg-open without a browser"
        print("help shown in the program's own window")

        # Once the desktop names a browser for it (its settings write mimeapps.list, which
        # the window watches), the page goes there.
        with open(os.path.join(fake_bin, "xdg-mime"), "w") as f:
            f.write('#!/bin/sh\ncase "$1 $2" in\n'
                    '  "query filetype") echo text/html ;;\n'
                    '  "query default") echo browser.desktop ;;\n'
                    'esac\n')
        os.chmod(os.path.join(fake_bin, "xdg-mime"), 0o755)
        with open(os.path.join(install.config, "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\ntext/html=browser.desktop\n")
        time.sleep(1)  # the window takes the change in after a short settling time
        click(HELP_X)
        wait_for("the help page to be opened", lambda: os.path.exists(opened), 10)
        with open(opened) as f:
            assert f.read().split() == ["file://" + install.path("share/tarvimo/Tarvimo.html")]
        print("help opened from the installed data folder")

        shot = os.path.join(os.environ.get("TARVIMO_SHOT_DIR", install.root), "tarvimo-installed.png")
        subprocess.run(["import", "-display", display, "-window", "root", shot], timeout=20, check=True)

        tarvimo.send_signal(signal.SIGTERM)
        code = tarvimo.wait(timeout=20)
        assert code == 0, "exit code %d: %s" % (code, tarvimo.stderr.read().decode(errors="replace"))

        # The command line of the same install works on the very file the window saved.
        done = install.cli("check")
        assert done.returncode == 0 and done.stdout == b"" and done.stderr == b"", done
        with open(schedule, "ab") as f:
            f.write(b"\tx\t/bin/true\t13.12.2004 08:00\t1 Tag Montag\t\r\n")
        done = install.cli("next", "--from", "13.12.2004 07:00", "--count", "1")
        assert done.returncode == 0 and done.stdout == b"13.12.2004 08:00\t2\tx\t/bin/true\n", done
        print("tarvimo-cli reads the window's file")
        return 0
    finally:
        stop_all(processes)
        install.remove()


if __name__ == "__main__":
    sys.exit(main())
