#!/usr/bin/env python3
"""The Debian package built from the build folder with cpack: its name, its control
fields (the Wayland platform among its dependencies, a real maintainer address), its
file list, and lintian's verdict (no errors) where lintian is installed.

Usage: test_deb.py CPACK BUILD_DIR VERSION [hardened|unhardened]"""
import os
import shutil
import subprocess
import sys
import tempfile

from installed import EXPECTED_FILES, PREFIX


def main():
    cpack, build_dir, version = sys.argv[1:4]
    hardened = sys.argv[4:5] != ["unhardened"]
    out = tempfile.mkdtemp(prefix="tarvimo-deb-")
    try:
        done = subprocess.run([cpack, "-G", "DEB", "--config", os.path.join(build_dir, "CPackConfig.cmake"), "-B", out],
                              capture_output=True, text=True, timeout=600)
        assert done.returncode == 0, "cpack failed:\n" + done.stdout + done.stderr
        arch = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True).stdout.strip()
        deb = os.path.join(out, "tarvimo_%s_%s.deb" % (version, arch))
        assert os.path.isfile(deb), "no %s among %r" % (deb, os.listdir(out))

        def field(name):
            return subprocess.run(["dpkg-deb", "-f", deb, name], capture_output=True, text=True,
                                  check=True).stdout.strip()

        assert field("Package") == "tarvimo"
        assert field("Version") == version
        assert field("Architecture") == arch
        depends = field("Depends")
        # dpkg-shlibdeps found the libraries the programs link.
        for library in ("libc6", "libqt6widgets6", "libstdc++6"):
            assert library in depends, "Depends lacks %s: %r" % (library, depends)
        # A Wayland session gets a native window whatever else is installed.
        depended = [d.strip().split(" ")[0] for d in depends.split(",")]
        assert "qt6-wayland" in depended, depends
        # The toolkit's German texts come from Debian's own package, not from a copy.
        assert "qt6-translations-l10n" in depended, depends
        print("Depends:", depends)
        maintainer = field("Maintainer")
        assert "@" in maintainer and "localhost" not in maintainer, maintainer

        listing = subprocess.run(["dpkg-deb", "-c", deb], capture_output=True, text=True, check=True).stdout
        files = sorted(line.split()[-1][len("." + PREFIX + "/"):] for line in listing.splitlines()
                       if not line.startswith("d"))
        assert files == EXPECTED_FILES, "package files differ:\n%s" % listing
        # Nothing of the user's is in the package, so removing it leaves the schedule.
        assert "/home" not in listing and "/etc" not in listing and "Tarvimo.cfg" not in listing
        print("%s: %d files" % (os.path.basename(deb), len(files)))

        if shutil.which("lintian"):
            # As root lintian wants to be told. With every tag shown, pedantic ones too, no
            # error, no warning and no missing hardening may remain.
            checked = subprocess.run(["lintian", "--allow-root", "-EvIL", "+pedantic", "--tag-display-limit", "0",
                                      deb], capture_output=True, text=True, timeout=300)
            faults = [line for line in checked.stdout.splitlines()
                      if line.startswith(("E:", "W:")) or (hardened and "hardening-" in line)]
            assert not faults, "lintian:\n" + "\n".join(faults)
            print("lintian: no errors, warnings or hardening tags (%d other remarks)" % len(checked.stdout.splitlines()))
        else:
            print("lintian is not installed: not checked")
        return 0
    finally:
        shutil.rmtree(out, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
