"""What the end-to-end tests share: a private X server with a window manager, bounded
waits, and xdotool. Every process started here is appended to the caller's list, which
the caller stops by PID when it is done."""
import contextlib
import os
import shutil
import subprocess
import tempfile
import time

HEADER = b"\tBeschreibung\tProgramm\tAusf\xfchrung\tZyklus\tParameter\r\n"


def wait_for(what, probe, timeout=20.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        result = probe()
        if result:
            return result
        time.sleep(0.1)
    raise AssertionError("timed out waiting for " + what)


def start_xvfb():
    """Xvfb on a display number it picks itself, so parallel runs never collide."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + 20
    while not number.endswith(b"\n") and time.monotonic() < deadline:
        chunk = os.read(read_end, 16)
        if not chunk:
            break
        number += chunk
    os.close(read_end)
    if not number.strip():
        xvfb.kill()
        raise AssertionError("Xvfb did not start")
    return xvfb, ":" + number.decode().strip()


def place_program(bin_dir, schedule, prefix):
    """A fresh directory holding a copy of the built program and the schedule file beside
    it, where the program looks for it; the caller removes the directory."""
    work = tempfile.mkdtemp(prefix=prefix)
    shutil.copy(os.path.join(bin_dir, "Tarvimo"), work)
    with open(os.path.join(work, "Tarvimo.cfg"), "wb") as f:
        f.write(schedule)
    return work


@contextlib.contextmanager
def program_session(bin_dir, schedule, prefix):
    """The program placed beside its schedule (place_program) and a list for the processes
    the test starts; on leaving, whatever way, those are stopped and the directory goes."""
    work = place_program(bin_dir, schedule, prefix)
    processes = []
    try:
        yield work, processes
    finally:
        stop_all(processes)
        shutil.rmtree(work, ignore_errors=True)


def start_desktop(processes, extra_env=None):
    """Xvfb and openbox; returns the environment that points programs at them. Whatever the
    caller's environment or extra_env say, programs started with it use this X server: a
    QT_QPA_PLATFORM=offscreen or a Wayland display inherited from the caller would leave the
    test waiting for a window that never comes."""
    xvfb, display = start_xvfb()
    processes.append(xvfb)
    env = dict(os.environ)
    env.update(extra_env or {})
    env.update(DISPLAY=display, QT_QPA_PLATFORM="xcb", XDG_SESSION_TYPE="x11")
    env.pop("WAYLAND_DISPLAY", None)
    # openbox is up once it owns the window manager selection of screen 0. Seen once: an
    # openbox that never took it; a second one is started before the run is given up.
    def owns_selection():
        return b"_NET_SUPPORTING_WM_CHECK(WINDOW)" in subprocess.run(
            ["xprop", "-root", "-display", display, "_NET_SUPPORTING_WM_CHECK"], capture_output=True,
            timeout=10).stdout

    for attempt in range(2):
        # Its messages go to a file: a pipe nobody reads could fill and stop it.
        errors = tempfile.TemporaryFile()
        openbox = subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL, stderr=errors)
        processes.append(openbox)
        try:
            wait_for("openbox", lambda: owns_selection() or openbox.poll() is not None, 15)
        except AssertionError:
            pass
        if owns_selection():
            return env, display
        openbox.kill()
        openbox.wait()
        errors.seek(0)
        if attempt == 1:
            raise AssertionError("openbox did not take over the screen: " +
                                 errors.read().decode(errors="replace")[-500:])


def session_bus(processes, env):
    """A dbus-daemon of the test's own; returns its address."""
    read_end, write_end = os.pipe()
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=%d" % write_end],
                           pass_fds=(write_end,), env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    processes.append(bus)
    os.close(write_end)
    with os.fdopen(read_end) as addresses:
        address = addresses.readline().strip()
    assert address, "dbus-daemon gave no address"
    return address


def accessibility_bus(processes, env):
    """A session bus of the test's own with the desktop's accessibility bus on it, for
    probes that read the program as a screen reader does (atspi_table.py). Sets the bus in
    env and returns the environment for the program, whose accessibility is then on."""
    env["DBUS_SESSION_BUS_ADDRESS"] = session_bus(processes, env)
    processes.append(subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], env=env,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    return dict(env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")


def run(env, *args):
    return subprocess.run(list(args), env=env, capture_output=True, text=True, timeout=10)


def xdotool(env, *args):
    return run(env, "xdotool", *args)


def window_named(env, name):
    """The id of a visible window with exactly this title, or None."""
    found = xdotool(env, "search", "--onlyvisible", "--name", "^" + name + "$")
    return found.stdout.split()[0] if found.returncode == 0 and found.stdout.split() else None


def find_window(env):
    """The id of the program's visible main window, or None."""
    return window_named(env, "Tarvimo")


def start_program(work, env, processes, *args):
    """The placed program (place_program) started with args on the given display, its
    standard output dropped, its errors kept for the test's messages; it is stopped with
    the caller's processes."""
    process = subprocess.Popen([os.path.join(work, "Tarvimo")] + list(args), env=env, cwd=work,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    processes.append(process)
    return process


def shot_path(work, name):
    """Where a screenshot called name goes: TARVIMO_SHOT_DIR, default the test's folder."""
    return os.path.join(os.environ.get("TARVIMO_SHOT_DIR", work), name)


def screenshot(display, work, name):
    """The whole screen as name (shot_path)."""
    shot = shot_path(work, name)
    subprocess.run(["import", "-display", display, "-window", "root", shot], timeout=20, check=True)
    assert os.path.getsize(shot) > 0
    print("screenshot:", shot)


def wait_for_window(env):
    """The id of the program's visible main window, once it shows."""
    return wait_for("the window", lambda: find_window(env))


def stop_all(processes):
    """Stops what a test started, newest first, by PID: terminate, then kill after 5 s."""
    for process in reversed(processes):
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
