"""The programs and Python modules the end-to-end tests use, each with the Debian package that
holds it: run.py names the packages of those missing before it starts anything."""

import os
import shutil
import subprocess

import harness

# Program -> Debian package.
PROGRAMS = {
    "Xvfb": "xvfb",
    "xauth": "xauth",
    "dbus-run-session": "dbus",
    "dbus-daemon": "dbus",
    "openbox": "openbox",
    "xdotool": "xdotool",
    "xprop": "x11-utils",
    "xwininfo": "x11-utils",
    "import": "imagemagick",
    "convert": "imagemagick",
    "dunst": "dunst",
    "dunstctl": "dunst",
    "trayer": "trayer",
    "weston": "weston",
    "weston-screenshooter": "weston",
    "gdbus": "libglib2.0-bin",
    "desktop-file-validate": "desktop-file-utils",
    "dpkg-deb": "dpkg",
    "unshare": "util-linux",
    "flock": "util-linux",
    "zsh": "zsh",
    "cmake": "cmake",
}

# Module of Debian's own Python (the helpers that talk to GTK and the accessibility bus run on it)
# -> Debian package; "Gtk 3.0" is the GTK 3 typelib.
MODULES = {
    "gi": "python3-gi",
    "pyatspi": "python3-pyatspi",
    "Gtk 3.0": "gir1.2-gtk-3.0",
}

# Prints the modules of MODULES that Debian's Python lacks, one a line.
_FIND_MODULES = """
import importlib.util
for name in ("gi", "pyatspi"):
    if importlib.util.find_spec(name) is None:
        print(name)
try:
    import gi
    gi.require_version("Gtk", "3.0")
except (ImportError, ValueError):
    print("Gtk 3.0")
"""


def _modules_missing(python):
    done = subprocess.run([python, "-c", _FIND_MODULES], capture_output=True, text=True,
                          timeout=60)
    return done.stdout.split("\n")


def missing(which=shutil.which, python=harness.DEBIAN_PYTHON):
    """[(what, package)] of everything not found, in table order."""
    found = [(name, package) for name, package in PROGRAMS.items() if which(name) is None]
    if not os.access(python, os.X_OK):
        return found + [(python, "python3")]
    absent = _modules_missing(python)
    return found + [(f"{python}: {name}", package) for name, package in MODULES.items()
                    if name in absent]


def message(absent):
    """The line that names what is missing and the packages to install, or None."""
    if not absent:
        return None
    packages = sorted({package for _, package in absent})
    return ("e2e: faltan " + ", ".join(what for what, _ in absent) +
            "; instálalos con: sudo apt-get install " + " ".join(packages) +
            " (o bash scripts/install-deps.sh)")
