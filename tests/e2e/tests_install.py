"""The application as people install it: `cmake --install` under a throwaway prefix and the
Debian package unpacked with `dpkg -x` into a throwaway root. Each copy is started with no
TRAMIL_LIBEXEC_DIR, against a LaunchAgents definition and nothing listening on the default
address, so it reaches `ready` only through its own installed launchctl helper."""

import os
import re
import subprocess

from dev_panel import port_in_use, require_free_port
from harness import VERSION, SharedStack, Stack, check, wait_until
from launch_agent import Agent
from tests_desktop import ACCESSIBLE, DIALOGS, buttons
from tests_tray import SilentPanel

DEFAULT = "http://localhost:3460"
PACKAGE = f"tramil_{VERSION}_amd64.deb"
ICON_SIZES = ("32x32", "64x64", "128x128", "256x256")
INSTALLED = (["bin/tramil", "libexec/tramil/launchctl", "libexec/tramil/open",
              "lib/tramil/web-extensions/tramil-navigation.so",
              "share/applications/es.tramil.tramil.desktop",
              "share/metainfo/es.tramil.tramil.metainfo.xml",
              "share/icons/hicolor/scalable/apps/es.tramil.tramil.svg"] +
             [f"share/icons/hicolor/{size}/apps/es.tramil.tramil.png" for size in ICON_SIZES])
EXECUTABLES = ("bin/tramil", "libexec/tramil/launchctl", "libexec/tramil/open")


def _run(argv, timeout=300, **options):
    result = subprocess.run(argv, capture_output=True, text=True, timeout=timeout, **options)
    check(result.returncode == 0,
          f"{' '.join(argv)}: status {result.returncode}: {result.stderr[-2000:]}")
    return result


def _png_size(path):
    with open(path, "rb") as f:
        header = f.read(24)
    check(header[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is not a PNG")
    return int.from_bytes(header[16:20], "big"), int.from_bytes(header[20:24], "big")


class Installed(SharedStack):
    name = "install"
    # The package target builds the tree first: were the build behind the sources, it would link
    # the executable anew under the other groups. Runs after them (run.py).
    alone = True
    folder = "install"

    def __init__(self, build_dir, root):
        super().__init__(build_dir, root)
        self.prefix = os.path.join(self.stack.dir, "prefix")
        self.package_root = os.path.join(self.stack.dir, "package-root")

    def checks(self):
        return [
            ("cmake --install puts the application and its parts under the prefix",
             self.install_tree),
            ("the installed copy reaches ready through its installed helpers",
             self.installed_copy_opens),
            ("the installed copy's About dialog shows its icon, with no SVG renderer",
             self.installed_about_icon),
            ("the Debian package: its Depends, its files, and its copy reaches ready",
             self.package_copy_opens),
        ]

    def install_tree(self):
        _run(["cmake", "--install", self.build_dir, "--prefix", self.prefix])
        for path in INSTALLED:
            check(os.path.isfile(os.path.join(self.prefix, path)), f"no {path} under the prefix")
        for path in EXECUTABLES:
            check(os.access(os.path.join(self.prefix, path), os.X_OK), f"{path} not executable")
        for size in ICON_SIZES:
            side = int(size.split("x")[0])
            got = _png_size(os.path.join(self.prefix, "share/icons/hicolor", size, "apps",
                                         "es.tramil.tramil.png"))
            check(got == (side, side), f"the {size} icon is {got}")
        man = os.path.join(self.prefix, "share/man/man1/tramil.1")
        with open(man, encoding="utf-8") as f:
            text = f.read()
        for word in ("PANEL_URL", "TRAMIL_LIBEXEC_DIR", "\\-\\-autostart", "tramil.log",
                     "ESTADO DE SALIDA", f"Tramil {VERSION}"):
            check(word in text, f"the man page does not mention {word}")
        self._man_page_keeps_words_whole(man)
        version = _run([os.path.join(self.prefix, "bin/tramil"), "--version"]).stdout
        check(version == f"Tramil {VERSION}\n", f"--version: {version!r}")

    @staticmethod
    def _man_page_keeps_words_whole(man):
        """The man page as man shows it, at several widths: no word is hyphenated (U+2010 is
        what a hyphenated break shows) and every path is on one line, whole."""
        paths = ("~/.config/autostart/es.tramil.tramil.desktop",
                 "~/Library/Logs/es.tramil.tramil/tramil.log",
                 "~/Library/Application Support/es.tramil.tramil/",
                 "~/.local/share/es.tramil.tramil/", "~/.cache/es.tramil.tramil/",
                 "~/Library/LaunchAgents/es.tramil.tramil.ui.plist", "http://localhost:3460")
        for width in (40, 52, 64, 80, 100):
            shown = _run(["man", "-l", man], env={**os.environ, "MANWIDTH": str(width),
                                                  "MAN_KEEP_FORMATTING": "", "LANG": "C.UTF-8",
                                                  "MANPAGER": "cat", "PAGER": "cat"}).stdout
            shown = re.sub(r".\x08", "", shown)
            check("\u2010" not in shown, f"width {width}: a hyphenated word: {shown!r}")
            broken = [line for line in shown.splitlines() if re.search(r"\w-$", line)]
            check(not broken, f"width {width}: lines that end in a split word: {broken}")
            for path in paths:
                check(path in shown, f"width {width}: {path} is not shown whole")

    def installed_copy_opens(self):
        if not os.path.exists(os.path.join(self.prefix, "bin/tramil")):
            _run(["cmake", "--install", self.build_dir, "--prefix", self.prefix])
        self._reaches_ready(os.path.join(self.prefix, "bin/tramil"), "installed",
                            os.path.join(self.prefix, "share"))

    def installed_about_icon(self):
        """The About dialog of the installed copy, the theme found through XDG_DATA_DIRS: its
        icon is shown, and neither the window's icons nor the dialog's load an SVG renderer."""
        if not os.path.exists(os.path.join(self.prefix, "bin/tramil")):
            _run(["cmake", "--install", self.build_dir, "--prefix", self.prefix])
        share = os.path.join(self.prefix, "share")
        with SilentPanel() as panel, \
                Stack(self.build_dir, self.root, "install-about", wm=True) as stack:
            env = dict(ACCESSIBLE, PANEL_URL=panel.url, XDG_DATA_DIRS=f"{share}:/usr/share")
            app = stack.start_app("installed", env,
                                  executable=os.path.join(self.prefix, "bin/tramil"))
            window = app.main_window()
            stack.log.wait_for("pantalla de carga: conectada")
            # «Acerca de Tramil» is the first item of the first menu.
            stack.xdotool("windowfocus", "--sync", str(window))
            for key in ("F10", "Down", "Return"):
                stack.xdotool("key", "--delay", "150", key)
            wait_until(lambda: buttons(stack.atspi_tree(app.pid, DIALOGS), "Acerca de Tramil"),
                       30, "the About dialog", 0.5)
            icons = [n for n in stack.atspi_tree(app.pid)
                     if n["showing"] and n["name"] == "Icono de Tramil"]
            check(icons and icons[0]["extents"][2] > 0 and icons[0]["extents"][3] > 0,
                  f"the About dialog shows no icon: {icons}")
            with open(f"/proc/{app.pid}/maps") as f:
                check("librsvg" not in f.read(), "Tramil loaded an SVG renderer for an icon")

    def package_copy_opens(self):
        # Under the build's lock (scripts/build.sh): another run of these tests, or a build, may
        # be making this tree's package at the same time. The check reads a copy of its own.
        deb = os.path.join(self.stack.dir, PACKAGE)
        _run(["flock", os.path.join(self.build_dir, ".build.lock"), "sh", "-c",
              'cmake --build "$0" --target package && cp "$0/$1" "$2"', self.build_dir, PACKAGE,
              deb], timeout=900)
        check(os.path.isfile(deb), f"no {deb}")
        depends = [d.strip().split(" ")[0] for d in
                   _run(["dpkg-deb", "--field", deb, "Depends"]).stdout.split(",")]
        for needed in ("zsh", "xdg-utils", "python3", "libwebkit2gtk-4.1-0", "libgtk-3-0",
                       "libsoup-3.0-0", "libayatana-appindicator3-1", "libgtk-3-common",
                       "libglib2.0-bin", "libc-l10n"):
            check(needed in depends, f"Depends lacks {needed}: {depends}")
        # HTTP goes through the web engine's own library.
        check(not [d for d in depends if d.startswith("libcurl")],
              f"Depends names libcurl: {depends}")
        recommends = _run(["dpkg-deb", "--field", deb, "Recommends"]).stdout.strip()
        check(recommends == "xterm", f"Recommends is not xterm alone: {recommends!r}")
        listing = _run(["dpkg-deb", "--contents", deb]).stdout
        for path in INSTALLED + ["share/man/man1/tramil.1.gz", "share/doc/tramil/copyright",
                                 "share/doc/tramil/changelog.gz"]:
            check(f" ./usr/{path}\n" in listing, f"the package lacks /usr/{path}")
        _run(["dpkg", "-x", deb, self.package_root])
        executable = os.path.join(self.package_root, "usr/bin/tramil")
        version = _run([executable, "--version"]).stdout
        check(version == f"Tramil {VERSION}\n", f"--version: {version!r}")
        self._reaches_ready(executable, "package", os.path.join(self.package_root, "usr/share"))

    def _reaches_ready(self, executable, name, data_dir):
        """Starts `executable` with its own helpers and an agent definition for the default
        address; it must start the agent through them and show the panel, in a window of the
        desktop entry's class with the themed icon from `data_dir`."""
        self.stop_app()
        require_free_port(3460)
        agent = Agent(self.stack, 3460)
        agent.release()
        try:
            env = {"TRAMIL_LIBEXEC_DIR": None, "XDG_DATA_DIRS": f"{data_dir}:/usr/share"}
            self.launch(name, env, executable=executable)
            log = self.stack.log
            start = log.wait_for(lambda line: line.startswith("arranca Tramil"), 30, self.mark)
            line = log.messages()[start]
            check(line.endswith(f" desde {executable}"), f"start line {line!r}")
            starting = log.wait_for(f"panel {DEFAULT}: starting", 30, start)
            wait_until(agent.started, 20, "the installed helper to start the agent")
            ready = log.wait_for(f"panel {DEFAULT}: ready", 30, starting)
            log.wait_for(f"página: cargada {DEFAULT}/", 30, ready)
            window = self.app.main_window()
            self._check_window_identity(window, data_dir)
        finally:
            self.stop_app()
            agent.stop()
        wait_until(lambda: port_in_use(3460) is None, 10, "port 3460 to be free again")

    def _check_window_identity(self, window, data_dir):
        with open(os.path.join(data_dir, "applications", "es.tramil.tramil.desktop")) as f:
            wm_class = [line.split("=", 1)[1].strip() for line in f
                        if line.startswith("StartupWMClass=")]
        got = _run(["xprop", "-display", self.stack.display, "-id", str(window),
                    "WM_CLASS"]).stdout
        check(wm_class and got.strip().endswith(f', "{wm_class[0]}"'),
              f"WM_CLASS {got.strip()!r}, the desktop entry says {wm_class}")
        # The compiled-in icon is one 32 x 32 image; the themed one comes in the theme's sizes.
        icons = _run(["xprop", "-display", self.stack.display, "-id", str(window),
                      "-notype", "_NET_WM_ICON"]).stdout
        sizes = re.findall(r"Icon \((\d+) x (\d+)\)", icons)
        check(len(sizes) > 1, f"the window does not use the themed icon: sizes {sizes}")
        # Taken from the theme's PNGs, never its scalable SVG: no SVG renderer in this process.
        with open(f"/proc/{self.app.pid}/maps") as f:
            check("librsvg" not in f.read(), "Tramil loaded an SVG renderer for its icon")


GROUPS = [Installed]
