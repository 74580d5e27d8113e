#!/usr/bin/env python3
"""cmake --install into a temporary DESTDIR: every file in its place and valid for the
desktop's tools, and the installed tarvimo-cli working on the user's XDG folders.

Usage: test_install_tree.py CMAKE BUILD_DIR VERSION"""
import gzip
import os
import signal
import stat
import struct
import subprocess
import sys
import time
import xml.etree.ElementTree as ElementTree

from installed import APP_ID, EXPECTED_FILES, ICON_SIZES, Install

HEADER = b"\tBeschreibung\tProgramm\tAusf\xfchrung\tZyklus\tParameter\r\n"
ROW = b"\tB\xfcro\t/bin/true\t13.12.2004 08:00\t1 Tag Montag\t\r\n"


def check(command, env=None):
    done = subprocess.run(command, capture_output=True, text=True, timeout=60, env=env)
    assert done.returncode == 0, "%s failed:\n%s%s" % (" ".join(command), done.stdout, done.stderr)
    return done.stdout + done.stderr


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n" and head[12:16] == b"IHDR", path + " is no PNG"
    return struct.unpack(">II", head[16:24])


def check_tree(install, version):
    files = install.files()
    assert files == EXPECTED_FILES, "installed files differ:\n  extra %r\n  missing %r" % (
        sorted(set(files) - set(EXPECTED_FILES)), sorted(set(EXPECTED_FILES) - set(files)))
    for program in ("bin/tarvimo", "bin/tarvimo-cli"):
        assert os.access(install.path(program), os.X_OK), program + " is not executable"
    print("installed:\n  " + "\n  ".join(files))

    desktop = install.path("share/applications/%s.desktop" % APP_ID)
    check(["desktop-file-validate", desktop])
    with open(desktop, encoding="utf-8") as f:
        entry = f.read().splitlines()
    for line in ("Exec=tarvimo", "Icon=" + APP_ID, "Categories=Utility;", "Name[de]=Tarvimo"):
        assert line in entry, "desktop entry lacks " + line
    print(check(["appstreamcli", "validate", "--no-net", install.path("share/metainfo/%s.metainfo.xml" % APP_ID)]))

    for size in ICON_SIZES:
        path = install.path("share/icons/hicolor/%dx%d/apps/%s.png" % (size, size, APP_ID))
        assert png_size(path) == (size, size), path
    svg = ElementTree.parse(install.path("share/icons/hicolor/scalable/apps/%s.svg" % APP_ID)).getroot()
    assert svg.tag == "{http://www.w3.org/2000/svg}svg" and len(svg) > 10, "the SVG icon draws nothing"

    # The help page lies where an installed program looks: share/tarvimo beside its bin.
    with open(install.path("share/tarvimo/Tarvimo.html"), encoding="utf-8") as f:
        help_page = f.read()
    assert "Version " + version in help_page and "@" not in help_page, "help page without its version"
    assert "tarvimo-cli autostart on" in help_page
    unit_path = install.path("lib/systemd/user/tarvimo.service")
    with open(unit_path, encoding="utf-8") as f:
        unit = f.read().splitlines()
    # A schedule that cannot be read (status 2) stays failed instead of restarting for ever;
    # a scheduler already ticking the file (75) is waited out.
    for line in ("ExecStart=tarvimo-cli run", "Documentation=man:tarvimo-cli(1)", "Restart=on-failure",
                 "RestartPreventExitStatus=2"):
        assert line in unit, "unit lacks " + line
    # systemd finds a bare command in /usr/bin, where the staged one is not: a copy of the
    # unit names it by its staged path for the check.
    runtime = os.path.join(install.home, "runtime")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    staged_unit = os.path.join(runtime, "tarvimo.service")
    with open(staged_unit, "w", encoding="utf-8") as f:
        f.write("\n".join(unit).replace("ExecStart=tarvimo-cli", "ExecStart=" + install.path("bin/tarvimo-cli")))
    verified = check(["systemd-analyze", "--user", "verify", "--man=no", staged_unit],
                     env=install.env(XDG_RUNTIME_DIR=runtime))
    print(verified or "unit verified")
    for page in ("tarvimo.1.gz", "tarvimo-cli.1.gz"):
        with gzip.open(install.path("share/man/man1/" + page), "rt", encoding="utf-8") as f:
            text = f.read()
        assert text.startswith(".TH ") and version in text, page
        assert ".SH ENVIRONMENT" in text and "XDG_STATE_HOME" in text, page + " has no ENVIRONMENT section"
        lint = subprocess.run(["man", "--warnings", "-l", "-Tutf8", install.path("share/man/man1/" + page)],
                              capture_output=True, text=True, timeout=60)
        assert lint.returncode == 0 and not lint.stderr.strip(), page + ": " + lint.stderr
        assert '.TH ' in text and '""' not in text.splitlines()[0], page + " has no date"


def check_offscreen_start(install):
    """The installed window program started offscreen by a user without any Tarvimo folder:
    its scheduler lock makes the XDG folder, and it writes nothing beside itself."""
    folder = os.path.join(install.config, "tarvimo")
    tarvimo = subprocess.Popen([install.path("bin/tarvimo")], env=install.env(QT_QPA_PLATFORM="offscreen"),
                               cwd=install.home, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        deadline = time.monotonic() + 20
        while not os.path.exists(os.path.join(folder, "Tarvimo.cfg.lock")) and time.monotonic() < deadline:
            assert tarvimo.poll() is None, tarvimo.stderr.read().decode(errors="replace")
            time.sleep(0.1)
        time.sleep(1.0)  # a tick or two
        tarvimo.send_signal(signal.SIGTERM)
        code = tarvimo.wait(timeout=20)
    finally:
        if tarvimo.poll() is None:
            tarvimo.kill()
            tarvimo.wait()
    assert code == 0, "exit code %d: %s" % (code, tarvimo.stderr.read().decode(errors="replace"))
    # Nothing was changed, so nothing was saved; beside the lock the folder holds only the
    # window's size and place, kept at its close.
    assert sorted(os.listdir(folder)) == ["Tarvimo.cfg.lock", "Tarvimo.ini"], os.listdir(folder)
    assert stat.S_IMODE(os.stat(folder).st_mode) == 0o700
    assert install.files() == EXPECTED_FILES, "the program wrote into its installed tree"
    print("offscreen start and SIGTERM: lock in", folder)


def check_window_program_answers(install, version):
    """--help and --version print and exit without a window, even with no display at all."""
    env = {k: v for k, v in install.env().items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    for arg, expected in (("--version", "tarvimo %s\n" % version), ("--help", "tarvimo-cli --help")):
        done = subprocess.run([install.path("bin/tarvimo"), arg], env=env, capture_output=True, text=True,
                              timeout=30)
        assert done.returncode == 0 and expected in done.stdout, (arg, done)
    assert not os.path.exists(os.path.join(install.config, "tarvimo")), "--help touched the schedule folder"
    done = subprocess.run([install.path("bin/tarvimo"), "--version"], env=env, stdout=open("/dev/full", "w"),
                          stderr=subprocess.PIPE, timeout=30)
    assert done.returncode != 0, "a version that could not be written reported success"
    print("tarvimo --help and --version answer without a window")


def check_cli(install, version):
    done = install.cli("--version")
    assert done.returncode == 0 and done.stdout == ("tarvimo-cli %s\n" % version).encode(), done

    # The installed command line reads the schedule from the XDG folder, and nothing else.
    schedule = os.path.join(install.config, "tarvimo", "Tarvimo.cfg")
    done = install.cli("check")
    assert done.returncode == 2 and schedule.encode() in done.stderr, done
    os.makedirs(os.path.dirname(schedule), exist_ok=True)
    with open(schedule, "wb") as f:
        f.write(HEADER + ROW)
    done = install.cli("next", "--from", "13.12.2004 07:00", "--count", "1")
    assert done.returncode == 0, done
    assert done.stdout == "13.12.2004 08:00\t1\tBüro\t/bin/true\n".encode(), done.stdout
    done = install.cli("tick", "--at", "13.12.2004 08:00:30", "--write")
    assert done.returncode == 0 and b"\t/bin/true" in done.stdout, done
    with open(schedule, "rb") as f:
        assert f.read() == HEADER + ROW.replace(b"13.12.2004 08:00", b"14.12.2004 08:00")
    assert sorted(os.listdir(install.path("bin"))) == ["tarvimo", "tarvimo-cli"], "files beside the executable"
    print("tarvimo-cli reads and writes", schedule)

    # autostart on/off: exactly one entry, starting the installed command minimised.
    autostart = os.path.join(install.config, "autostart")
    entry = os.path.join(autostart, APP_ID + ".desktop")
    for action, state in (("on", "on"), ("status", "on"), ("on", "on"), ("off", "off"), ("off", "off")):
        done = install.cli("autostart", action)
        assert done.returncode == 0 and done.stdout == ("%s\t%s\n" % (state, entry)).encode(), done
        assert os.listdir(autostart) == ([APP_ID + ".desktop"] if state == "on" else []), os.listdir(autostart)
        if state == "on":
            with open(entry, encoding="utf-8") as f:
                assert "Exec=tarvimo /m" in f.read().splitlines()
            check(["desktop-file-validate", entry])
    print("autostart on and off")


def main():
    cmake, build_dir, version = sys.argv[1:4]
    install = Install(cmake, build_dir)
    try:
        check_tree(install, version)
        check_window_program_answers(install, version)
        check_offscreen_start(install)
        check_cli(install, version)
        return 0
    finally:
        install.remove()


if __name__ == "__main__":
    sys.exit(main())
