"""A private headless Wayland session for the end-to-end tests: sway with its headless
backend, its IPC for what a user would do (swaymsg), grim for screenshots. sway refuses
to run as root, so under root the session, and everything the test starts in it, runs
as the unprivileged user "nobody", from folders that user can read: the build folder may
lie in a home that only root can enter, so the test runs copies (xsession.place_program)."""
import glob
import json
import os
import pwd
import shutil
import subprocess
import tempfile
import time

from xsession import shot_path, wait_for

APP_ID = "de.tarvimo.Tarvimo"


def session_user():
    """(uid, gid) the session runs as: nobody under root, else the caller."""
    if os.geteuid() != 0:
        return os.getuid(), os.getgid()
    entry = pwd.getpwnam("nobody")
    return entry.pw_uid, entry.pw_gid


def as_user(uid, gid):
    """preexec_fn that drops to uid/gid (nothing to drop when the test is not root)."""
    def drop():
        if os.geteuid() == 0:
            os.setgroups([])
            os.setgid(gid)
            os.setuid(uid)
    return drop


def hand_over(path, uid, gid):
    """Gives a folder the test made, and all in it, to the session's user."""
    if os.geteuid() != 0:
        return
    os.chmod(path, 0o755)
    for root, dirs, files in os.walk(path):
        for name in [root] + [os.path.join(root, n) for n in dirs + files]:
            os.chown(name, uid, gid)


def have_sway():
    return shutil.which("sway") is not None and shutil.which("swaymsg") is not None


class WaylandSession:
    """sway on a headless output of 1024 x 768; `env` points programs at it."""

    def __init__(self, processes, work, bus=True):
        self.processes = processes
        self.uid, self.gid = session_user()
        self.runtime = tempfile.mkdtemp(prefix="tarvimo-e2e-runtime-")
        os.chmod(self.runtime, 0o700)
        if os.geteuid() == 0:
            os.chown(self.runtime, self.uid, self.gid)
        config = os.path.join(work, "sway.config")
        with open(config, "w") as f:
            f.write("output HEADLESS-1 resolution 1024x768 position 0 0\nxwayland disable\n")
        hand_over(work, self.uid, self.gid)
        self.env = {
            "PATH": "/usr/local/bin:/usr/bin:/bin",
            "HOME": work,
            "LANG": os.environ.get("LANG", "C.UTF-8"),
            "TZ": os.environ.get("TZ", "UTC"),
            "XDG_RUNTIME_DIR": self.runtime,
            "WLR_BACKENDS": "headless",
            "WLR_LIBINPUT_NO_DEVICES": "1",
            "WLR_RENDERER": "pixman",
        }
        self.log = tempfile.TemporaryFile()
        self.sway = self.start(["sway", "-c", config], stdout=self.log, stderr=self.log)
        self.env["WAYLAND_DISPLAY"] = wait_for("the Wayland socket", lambda: self.socket("wayland-*[0-9]"), 20)
        self.env["SWAYSOCK"] = os.path.join(self.runtime,
                                            wait_for("sway's IPC", lambda: self.socket("sway-ipc.*.sock"), 20))
        wait_for("sway to answer", lambda: self.msg("-t", "get_version").returncode == 0, 20)
        self.env["QT_QPA_PLATFORM"] = "wayland"
        if bus:
            self.start_bus()
        else:
            self.env["DBUS_SESSION_BUS_ADDRESS"] = "disabled:"

    def socket(self, pattern):
        found = [os.path.basename(p) for p in glob.glob(os.path.join(self.runtime, pattern))
                 if not p.endswith(".lock")]
        if self.sway.poll() is not None:
            self.log.seek(0)
            raise AssertionError("sway ended: " + self.log.read().decode(errors="replace")[-2000:])
        return found[0] if found else None

    def start_bus(self):
        bus = self.start(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().decode().strip()

    def start(self, args, **kwargs):
        """A process in the session, as its user; stopped with the test's processes."""
        kwargs.setdefault("env", self.env)
        process = subprocess.Popen(args, preexec_fn=as_user(self.uid, self.gid), **kwargs)
        self.processes.append(process)
        return process

    def run(self, *args, timeout=10):
        return subprocess.run(list(args), env=self.env, preexec_fn=as_user(self.uid, self.gid),
                              capture_output=True, text=True, timeout=timeout)

    def msg(self, *args):
        return self.run("swaymsg", *args)

    def views(self):
        """Every window (view) in sway's tree, with its fields."""
        result = self.msg("-t", "get_tree", "-r")
        if result.returncode != 0:
            return []
        found, todo = [], [json.loads(result.stdout)]
        while todo:
            node = todo.pop()
            if node.get("type") in ("con", "floating_con") and node.get("pid"):
                found.append(node)
            todo.extend(node.get("nodes", []) + node.get("floating_nodes", []))
        return found

    def windows_of(self, pid):
        return [v for v in self.views() if v.get("pid") == pid]

    def screenshot(self, work, name, timeout=20.0):
        """The whole output as name (xsession.shot_path). A compositor that has not
        rendered its first frame of the output yet refuses the copy ("failed to copy
        output"), which takes longer on a slow or fresh machine: grim is asked again
        until it succeeds or the time is up."""
        target = os.path.join(self.runtime, "shot.png")
        failures = []

        def taken():
            result = self.run("grim", target, timeout=20)
            if result.returncode == 0 and os.path.getsize(target) > 0:
                return True
            failures.append(result.stderr.strip())
            return False

        try:
            wait_for("grim to copy the output", taken, timeout)
        except AssertionError:
            raise AssertionError("grim failed %d times, last: %s" % (len(failures), failures[-1]))
        shot = shot_path(work, name)
        shutil.copy(target, shot)
        if failures:
            print("grim succeeded after %d refusals (%s)" % (len(failures), failures[-1]))
        print("screenshot:", shot)

    def close(self):
        shutil.rmtree(self.runtime, ignore_errors=True)
