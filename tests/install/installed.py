"""What the install tests share: an install of the build into a temporary DESTDIR, and
the tree it must give."""
import os
import shutil
import subprocess
import tempfile

APP_ID = "de.tarvimo.Tarvimo"
PREFIX = "/usr"
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)

# Every file an install puts under the prefix.
EXPECTED_FILES = sorted([
    "bin/tarvimo",
    "bin/tarvimo-cli",
    "share/tarvimo/Tarvimo.html",
    "share/applications/%s.desktop" % APP_ID,
    "share/metainfo/%s.metainfo.xml" % APP_ID,
    "share/icons/hicolor/scalable/apps/%s.svg" % APP_ID,
    "lib/systemd/user/tarvimo.service",
    "share/man/man1/tarvimo.1.gz",
    "share/man/man1/tarvimo-cli.1.gz",
    "share/doc/tarvimo/copyright",
    "share/doc/tarvimo/changelog.gz",
] + ["share/icons/hicolor/%dx%d/apps/%s.png" % (size, size, APP_ID) for size in ICON_SIZES])


class Install:
    """`cmake --install` of the build folder with DESTDIR in a fresh temporary folder,
    which also holds a home folder for the programs started from it."""

    def __init__(self, cmake, build_dir):
        self.root = tempfile.mkdtemp(prefix="tarvimo-install-")
        self.stage = os.path.join(self.root, "stage")
        env = dict(os.environ, DESTDIR=self.stage)
        done = subprocess.run([cmake, "--install", build_dir, "--prefix", PREFIX], env=env,
                              capture_output=True, text=True, timeout=120)
        assert done.returncode == 0, "install failed:\n" + done.stdout + done.stderr
        self.prefix = self.stage + PREFIX
        self.home = os.path.join(self.root, "home")
        self.config = os.path.join(self.home, "config")
        os.makedirs(self.home)

    def path(self, relative):
        return os.path.join(self.prefix, relative)

    def env(self, **extra):
        """The environment of a user whose home and XDG folders are in the temporary folder."""
        env = dict(os.environ, HOME=self.home, XDG_CONFIG_HOME=self.config,
                   XDG_STATE_HOME=os.path.join(self.home, "state"))
        env.update(extra)
        return env

    def files(self):
        found = []
        for folder, _, names in os.walk(self.prefix):
            found += [os.path.relpath(os.path.join(folder, name), self.prefix) for name in names]
        return sorted(found)

    def cli(self, *args):
        return subprocess.run([self.path("bin/tarvimo-cli")] + list(args), env=self.env(), capture_output=True,
                              timeout=30)

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)
