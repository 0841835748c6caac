"""The programs and Python modules the end-to-end tests use, each with the Debian package that
holds it: run.py names the packages of those missing before it starts anything."""

import importlib
import importlib.util
import shutil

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
    "zsh": "zsh",
    "cmake": "cmake",
}

# Python module -> Debian package; gi also needs the GTK 3 typelib.
MODULES = {
    "gi": "python3-gi",
    "pyatspi": "python3-pyatspi",
}


def _has_gtk3_typelib():
    try:
        gi = importlib.import_module("gi")
        gi.require_version("Gtk", "3.0")
        gi.require_version("Gdk", "3.0")
        return True
    except (ImportError, ValueError):
        return False


def missing(which=shutil.which, has_module=None):
    """[(what, package)] of everything not found, in table order; `which` and `has_module` find
    a program and a module (the real ones unless told)."""
    if has_module is None:
        def has_module(name):
            return importlib.util.find_spec(name) is not None
    found = [(name, package) for name, package in PROGRAMS.items() if which(name) is None]
    found += [(f"python3: {name}", package) for name, package in MODULES.items()
              if not has_module(name)]
    if has_module("gi") and not _has_gtk3_typelib():
        found.append(("GTK 3 typelib", "gir1.2-gtk-3.0"))
    return found


def message(absent):
    """The line that names what is missing and the packages to install, or None."""
    if not absent:
        return None
    packages = sorted({package for _, package in absent})
    return ("e2e: faltan " + ", ".join(what for what, _ in absent) +
            "; instálalos con: sudo apt-get install " + " ".join(packages) +
            " (o bash scripts/install-deps.sh)")
