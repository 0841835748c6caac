"""The application on Wayland: weston's headless backend as the compositor, GDK_BACKEND=wayland
and no DISPLAY. The window opens on the panel and paints, the tray menu is exported on the
session bus, a second start hands over to the first one, nothing of it is an X11 window, and the
position remembered from an X11 session is not overwritten."""

import glob
import os
import shutil
import subprocess

from dev_panel import DevPanel
from harness import DEBIAN_PYTHON, Group, SharedStack, Stack, _stop_process, check, wait_until
from tests_tray import SilentPanel, click, menu_owner, tray_layout

DEFAULT = "http://localhost:3460"
SOCKET = "wayland-tramil"
HERE = os.path.dirname(os.path.abspath(__file__))


class Wayland(SharedStack):
    name = "wayland"
    folder = "wayland"

    def ready(self):
        weston = shutil.which("weston")
        check(weston is not None, "weston is not installed (scripts/install-deps.sh)")
        compositor = subprocess.Popen(
            [weston, "--backend=headless-backend.so", f"--socket={SOCKET}", "--width=1400",
             "--height=900", "--idle-time=0"],
            env=dict(self.stack.env(), XDG_RUNTIME_DIR=self.stack.runtime),
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(self.stack.dir, "weston.err"), "w"),
            start_new_session=True)
        self.stack.at_end(lambda: _stop_process(compositor, group=True))
        wait_until(lambda: os.path.exists(os.path.join(self.stack.runtime, SOCKET)), 20,
                   "weston's socket")
        self.panel = DevPanel(self.stack, 3460).start()
        self.stack.at_end(self.panel.stop)

    def checks(self):
        return [
            ("the window shows the panel and paints, the tray is exported, a second start hands "
             "over", self.window_tray_single_instance),
            ("the position remembered from X11 is kept: Wayland has none to read",
             self.position_kept),
            ("without a tray host: no XEmbed icon is tried, and the toolkit does not complain",
             self.no_tray),
        ]

    def no_tray(self):
        self.stop_app()
        self.stack.stop_tray_host()
        log = self.stack.log
        mark = len(log.messages())
        self.launch("wayland-no-tray", self._env())
        log.wait_for(lambda line: line.startswith("bandeja: no hay ninguna"), 30, mark)
        log.wait_for(f"página: cargada {DEFAULT}/", 30, mark)
        # The tray menu is still exported, as the indicator does without a host.
        menu_owner(self.stack, self.app.pid)
        errors = glob.glob(os.path.join(self.stack.dir, "*-wayland-no-tray.err"))
        check(len(errors) == 1, f"standard error files {errors}")
        with open(errors[0]) as f:
            complaints = [line for line in f if "Gtk-CRITICAL" in line or "Gtk-WARNING" in line]
        check(not complaints, f"the toolkit complained: {complaints}")

    def _env(self):
        return {"GDK_BACKEND": "wayland", "WAYLAND_DISPLAY": SOCKET, "DISPLAY": None}

    def window_tray_single_instance(self):
        log = self.stack.log
        self.launch("wayland", self._env())
        ready = log.wait_for(f"panel {DEFAULT}: ready", 30)
        loaded = log.wait_for(f"página: cargada {DEFAULT}/", 30, ready)
        # The watchdog's first look: the window is on the screen and its page paints.
        log.wait_for(lambda line: line.startswith(f"ventana: pinta {DEFAULT}/"), 30, loaded)
        check(self.stack.xdotool_search("--all", "--pid", str(self.app.pid)) == [],
              "the application made X11 windows")

        labels = [label for _, kind, label, _ in tray_layout(self.stack,
                                                             menu_owner(self.stack, self.app.pid))
                  if kind == "item"]
        check(labels[0] == "Abrir el panel" and labels[-1] == "Salir de Tramil",
              f"tray items {labels}")

        mark = len(log.messages())
        second = self.stack.start_app("wayland-second", self._env())
        check(second.wait_exit(30) == 0, f"the second start ended with {second.proc.returncode}")
        log.wait_for("segunda apertura: se muestra la ventana que ya había", 20, mark)
        check(self.app.alive(), "the first instance ended")

    def position_kept(self):
        # A running copy saves its own state as SIGTERM ends it: it goes first.
        self.stop_app()
        # Saved in an X11 session; on Wayland the window cannot read where it is.
        self.stack.write_window_state({"main": {"width": 900, "height": 600, "x": 300, "y": 200,
                                                "maximized": False, "decorations": True,
                                                "fullscreen": False}})
        log = self.stack.log
        mark = len(log.messages())
        self.launch("wayland-state", self._env())
        log.wait_for(f"página: cargada {DEFAULT}/", 30, mark)
        owner = menu_owner(self.stack, self.app.pid)
        quit_item = [number for number, kind, label, _ in tray_layout(self.stack, owner)
                     if label == "Salir de Tramil"]
        click(self.stack, owner, quit_item[0])
        check(self.app.wait_exit(30) == 0, f"«Salir de Tramil» ended with "
              f"{self.app.proc.returncode}")
        main = (self.stack.window_state() or {}).get("main", {})
        check((main.get("x"), main.get("y")) == (300, 200), f"the saved state became {main}")
        check((main.get("width"), main.get("height")) == (900, 600), f"saved size {main}")


class NeverLost(Group):
    """weston, with and without a tray: the window comes back to the screen after «Cerrar
    ventana» or «Minimizar», seen on weston's own screenshots (the dark boot screen covering the
    middle of the output). The items are chosen through the accessibility tree (the headless
    backend has no input devices)."""

    name = "wayland never lost"
    SIZE = (1400, 900)

    def checks(self):
        return [("without a tray a minimized window comes back with a second start",
                 self.minimized_comes_back),
                ("with a tray: «Cerrar ventana» hides the window and «Minimizar» minimizes it; "
                 "«Abrir el panel» and a second start bring it back", self.with_tray)]

    def weston(self, stack, socket):
        """weston's headless backend for `stack`; returns the environment of its clients and
        a function that gives the dark share of the middle of its output."""
        compositor = subprocess.Popen(
            ["weston", "--backend=headless-backend.so", f"--socket={socket}",
             f"--width={self.SIZE[0]}", f"--height={self.SIZE[1]}", "--idle-time=0",
             "--debug", "--use-pixman"],
            env=dict(stack.env(), XDG_RUNTIME_DIR=stack.runtime),
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(stack.dir, "weston.err"), "w"), start_new_session=True)
        stack.at_end(lambda: _stop_process(compositor, group=True))
        wait_until(lambda: os.path.exists(os.path.join(stack.runtime, socket)), 20,
                   "weston's socket")
        shots = os.path.join(stack.dir, "shots")
        os.makedirs(shots)

        def dark_share():
            before = set(os.listdir(shots))
            taken = subprocess.run(["weston-screenshooter"], cwd=shots, timeout=30,
                                   env=dict(stack.env(), WAYLAND_DISPLAY=socket,
                                            XDG_RUNTIME_DIR=stack.runtime),
                                   capture_output=True, text=True)
            check(taken.returncode == 0, f"weston-screenshooter: {taken.stderr}")
            new = sorted(set(os.listdir(shots)) - before)
            check(new, "weston-screenshooter wrote nothing")
            width, height = self.SIZE
            region = (width // 2 - 200, height // 2 - 100, 400, 200)
            counts = stack.colours(os.path.join(shots, new[-1]), region)
            dark = sum(n for colour, n in counts.items() if max(colour) <= 0x14)
            return dark / sum(counts.values())

        env = {"GDK_BACKEND": "wayland", "WAYLAND_DISPLAY": socket, "DISPLAY": None,
               "NO_AT_BRIDGE": "0"}
        return env, dark_share

    def choose(self, stack, app, name):
        done = stack._run(DEBIAN_PYTHON, os.path.join(HERE, "atspi_action.py"), str(app.pid),
                          "menu item", name, timeout=60)
        check(done.stdout.strip() == "done", f"«{name}»: {done.stdout} {done.stderr}")

    def on_screen(self, dark_share, what):
        wait_until(lambda: dark_share() > 0.5, 30, f"{what}: the window on weston's output", 1)

    def off_screen(self, dark_share, what):
        wait_until(lambda: dark_share() < 0.05, 30, f"{what}: the window off weston's output", 1)

    def minimized_comes_back(self):
        with SilentPanel() as panel, \
                Stack(self.build_dir, self.root, "wayland-never-lost", tray=False) as stack:
            env, dark_share = self.weston(stack, "wayland-never-lost")
            env["PANEL_URL"] = panel.url
            app = stack.start_app("first", env)
            stack.log.wait_for("bandeja: no hay ninguna; cerrar la ventana la minimiza", 30)
            stack.log.wait_for("pantalla de carga: conectada", 30)
            self.on_screen(dark_share, "the boot screen")
            self.choose(stack, app, "Minimizar")
            self.off_screen(dark_share, "«Minimizar»")
            second = stack.start_app("second", env)
            check(second.wait_exit(30) == 0, f"the second start ended with "
                  f"{second.proc.returncode}")
            self.on_screen(dark_share, "the second start")
            check(app.alive(), "the first instance ended")

    def with_tray(self):
        with SilentPanel() as panel, \
                Stack(self.build_dir, self.root, "wayland-tray-never-lost") as stack:
            env, dark_share = self.weston(stack, "wayland-tray-never-lost")
            env["PANEL_URL"] = panel.url
            app = stack.start_app("first", env)
            stack.log.wait_for("bandeja: hay una (StatusNotifierItem); cerrar la ventana la "
                               "oculta", 30)
            stack.log.wait_for("pantalla de carga: conectada", 30)
            self.on_screen(dark_share, "the boot screen")
            owner = menu_owner(stack, app.pid)
            open_item = [number for number, _, label, _ in tray_layout(stack, owner)
                         if label == "Abrir el panel"][0]
            starts = []

            def from_tray():
                click(stack, owner, open_item)

            def second_start():
                mark = len(stack.log.messages())
                second = stack.start_app(f"again-{len(starts)}", env)
                starts.append(second)
                check(second.wait_exit(30) == 0, f"a second start ended with "
                      f"{second.proc.returncode}")
                stack.log.wait_for("segunda apertura: se muestra la ventana que ya había", 20,
                                   mark)

            cases = [("Cerrar ventana", "«Abrir el panel»", from_tray),
                     ("Cerrar ventana", "a second start", second_start),
                     ("Minimizar", "«Abrir el panel»", from_tray),
                     ("Minimizar", "a second start", second_start)]
            for item, way, bring_back in cases:
                self.choose(stack, app, item)
                self.off_screen(dark_share, f"«{item}»")
                bring_back()
                self.on_screen(dark_share, f"«{item}», then {way}")
                check(app.alive(), "the first instance ended")


GROUPS = [Wayland, NeverLost]
