#!/usr/bin/env python3
"""The README's Install recipe, run word for word as a newcomer runs it: the commands of
the first code block under "## Install" are read from README.md itself (never copied
here), run one after the other in a fresh copy of the source tree, and must leave the
Debian package installed with working programs; then the README's removal command takes
it away again. Needs root or sudo without a password, and a machine without Tarvimo
installed, since it installs into /usr: otherwise it is skipped.

Usage: test_readme_install.py SOURCE_DIR VERSION"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77


def install_section(readme):
    section = re.search(r"^## Install\n(.*?)(?=^## )", readme, re.M | re.S)
    assert section, "README.md has no section '## Install'"
    return section.group(1)


def recipe(section):
    """The first block of lines indented by four blanks, as Markdown shows code."""
    lines, started = [], False
    for line in section.splitlines():
        if line.startswith("    ") and line.strip():
            lines.append(line[4:])
            started = True
        elif started:
            break
    return lines


def copy_tree(source, target):
    """The files of the checkout, without its build folders: a newcomer's fresh clone."""
    listed = subprocess.run(["git", "-C", source, "ls-files", "-z", "--cached", "--others",
                             "--exclude-standard"], capture_output=True)
    if listed.returncode == 0:
        names = [n for n in listed.stdout.decode().split("\0") if n]
    else:
        names = []
        for folder, dirs, files in os.walk(source):
            dirs[:] = [d for d in dirs if not (folder == source and (d.startswith("build") or d == ".git"))]
            names += [os.path.relpath(os.path.join(folder, f), source) for f in files]
    for name in names:
        if not os.path.lexists(os.path.join(source, name)):
            continue  # removed in the work tree, not yet in git
        os.makedirs(os.path.dirname(os.path.join(target, name)), exist_ok=True)
        shutil.copy2(os.path.join(source, name), os.path.join(target, name), follow_symlinks=False)


def may_install():
    if os.geteuid() == 0:
        return shutil.which("sudo") is not None or "sudo is missing"
    quiet = subprocess.run(["sudo", "-n", "true"], capture_output=True)
    return quiet.returncode == 0 or "no sudo without a password"


def installed_version():
    query = subprocess.run(["dpkg-query", "-W", "-f=${Status} ${Version}", "tarvimo"],
                           capture_output=True, text=True)
    if query.returncode != 0 or not query.stdout.startswith("install ok installed"):
        return None
    return query.stdout.split()[-1]


def main():
    source, version = sys.argv[1:3]
    with open(os.path.join(source, "README.md"), encoding="utf-8") as f:
        section = install_section(f.read())
    commands = recipe(section)
    assert any("cpack" in c for c in commands) and any("apt-get install" in c for c in commands), \
        "the Install recipe no longer builds and installs the package: %r" % commands
    removal = re.search(r"`(sudo apt-get remove [^`]+)`", section)
    assert removal, "the Install section no longer says how to remove the package"

    allowed = may_install()
    if allowed is not True:
        print("skipped: %s" % allowed)
        return SKIP
    if installed_version() is not None:
        print("skipped: a tarvimo package is installed already; this test installs its own")
        return SKIP

    work = tempfile.mkdtemp(prefix="tarvimo-readme-")
    try:
        copy_tree(source, work)
        for command in commands:
            print("$ " + command, flush=True)
            done = subprocess.run(["bash", "-euo", "pipefail", "-c", command], cwd=work,
                                  stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=1500)
            assert done.returncode == 0, "README step failed (%d): %s\n%s%s" % (
                done.returncode, command, done.stdout[-4000:], done.stderr[-4000:])

        assert installed_version() == version, "package not installed: %r" % installed_version()
        for program in ("/usr/bin/tarvimo-cli", "/usr/bin/tarvimo"):
            assert os.access(program, os.X_OK), program + " missing"
        shown = subprocess.run(["/usr/bin/tarvimo-cli", "--version"], capture_output=True, text=True, timeout=30)
        assert shown.returncode == 0 and version in shown.stdout, shown.stdout + shown.stderr
        print("installed tarvimo %s" % version)
    finally:
        if installed_version() is not None:
            # apt asks before it removes; the newcomer answers yes.
            print("$ " + removal.group(1), flush=True)
            gone = subprocess.run(["bash", "-c", removal.group(1)], input="Y\n", capture_output=True,
                                  text=True, timeout=300)
            print(gone.stdout[-2000:] + gone.stderr[-2000:])
        shutil.rmtree(work, ignore_errors=True)
    assert installed_version() is None, "the README's removal left the package installed"
    return 0


if __name__ == "__main__":
    sys.exit(main())
