"""The application on sway (wlroots' headless backend: software rendering, no input devices),
with and without a tray: after «Cerrar ventana» (Ctrl+W) or «Minimizar» (Ctrl+M) a second start
or the tray's «Abrir el panel» brings the window back in front of another window. What sway
shows is read from its own tree (swaymsg -t get_tree): the window's node, whether it is visible
and whether it has the focus. With no input devices the menu items are chosen through the
accessibility tree, as a screen reader would."""

import json
import os
import shutil
import subprocess
import tempfile
import time

from harness import (DEBIAN_PYTHON, Group, Skipped, Stack, _stop_process, check, wait_until)
from tests_bare_desktop import Driver
from tests_tray import SilentPanel, click, menu_owner, tray_layout

HERE = os.path.dirname(os.path.abspath(__file__))
# How long a request that sway ignores is given to show that it did nothing.
IGNORED_WAIT = 1  # s
# sway refuses to start as root (it checks that root cannot be taken back); as root the tests
# run it as this user.
SWAY_USER = 65534  # nobody
SWAY_CONFIG = "xwayland disable\noutput HEADLESS-1 resolution 1400x900\n"
SHOWN_AGAIN = "segunda apertura: se muestra la ventana que ya había"


def _user_mapped(uid):
    """Whether `uid` exists in this process's user namespace (unshare -r maps one user only)."""
    with open("/proc/self/uid_map") as f:
        for line in f:
            inside, _, count = (int(n) for n in line.split())
            if inside <= uid < inside + count:
                return True
    return False


class Sway:
    """A headless sway for one Stack: its Wayland socket and its IPC socket, in a folder of its
    own (as root the folder belongs to SWAY_USER, who cannot reach the stack's)."""

    def __init__(self, stack):
        self.stack = stack
        as_root = os.geteuid() == 0
        if shutil.which("sway") is None:
            raise Skipped("sway is not installed: install the Debian package sway "
                          "(bash scripts/install-deps.sh)")
        if as_root and not _user_mapped(SWAY_USER):
            raise Skipped("sway does not start as root, and this user namespace (unshare -r) "
                          "holds no other user to run it as; run the tests as root")
        self.dir = tempfile.mkdtemp(prefix="tramil-sway-")
        stack.at_end(lambda: shutil.rmtree(self.dir, ignore_errors=True))
        runtime = os.path.join(self.dir, "runtime")
        os.mkdir(runtime, 0o700)
        config = os.path.join(self.dir, "config")
        with open(config, "w") as f:
            f.write(SWAY_CONFIG)
        command = ["sway", "-c", config]
        if as_root:
            for path in (self.dir, runtime, config):
                os.chown(path, SWAY_USER, SWAY_USER)
            command = ["setpriv", f"--reuid={SWAY_USER}", f"--regid={SWAY_USER}",
                       "--clear-groups", *command]
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "XDG_RUNTIME_DIR": runtime,
               # In the stack's folder, so that a sway left running is found with the stack's.
               "HOME": stack.home,
               "WLR_BACKENDS": "headless", "WLR_RENDERER": "pixman",
               "WLR_LIBINPUT_NO_DEVICES": "1"}
        self.proc = subprocess.Popen(command, env=env, cwd=self.dir, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL,
                                     stderr=open(os.path.join(stack.dir, "sway.err"), "w"),
                                     start_new_session=True)
        stack.at_end(lambda: _stop_process(self.proc, group=True))

        def sockets():
            check(self.proc.poll() is None, f"sway ended with {self.proc.returncode} (sway.err)")
            names = os.listdir(runtime)
            wayland = [n for n in names if n.startswith("wayland-") and not n.endswith(".lock")]
            ipc = [n for n in names if n.startswith("sway-ipc.")]
            if not wayland or not ipc:
                return None
            return os.path.join(runtime, wayland[0]), os.path.join(runtime, ipc[0])

        self.wayland, self.ipc = wait_until(sockets, 20, "sway's sockets")

    def env(self):
        """What a client of this sway gets, as a session of sway's own sets it."""
        return {"GDK_BACKEND": "wayland", "WAYLAND_DISPLAY": self.wayland, "DISPLAY": None,
                "SWAYSOCK": self.ipc, "XDG_CURRENT_DESKTOP": "sway"}

    def msg(self, *args):
        result = subprocess.run(["swaymsg", "-s", self.ipc, *args], capture_output=True,
                                text=True, timeout=20, env=self.stack.env())
        check(result.returncode == 0, f"swaymsg {' '.join(args)}: {result.stderr.strip()}")
        return result.stdout

    def windows(self, pid):
        """The nodes of process `pid`'s windows in sway's tree (tiled or floating)."""
        found = []

        def walk(node):
            if node.get("pid") == pid and node.get("type") in ("con", "floating_con"):
                found.append(node)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)

        walk(json.loads(self.msg("-t", "get_tree")))
        return found

    def shown(self, pid):
        """The one visible window of `pid`, or None."""
        nodes = [n for n in self.windows(pid) if n.get("visible")]
        return nodes[0] if len(nodes) == 1 else None

    def in_front(self, pid):
        node = self.shown(pid)
        return node if node and node.get("focused") else None


class SwayNeverLost(Group):
    """On sway, with and without a tray, the window is never lost."""

    name = "sway never lost"

    def checks(self):
        return [
            ("with a tray: «Cerrar ventana» hides the window; «Abrir el panel» and a second "
             "start bring it back in front of another window; «Minimizar» leaves it",
             self.with_tray),
            ("without a tray: «Cerrar ventana» and «Minimizar» leave the window, with the line "
             "that says so; a second start brings it in front of another window",
             self.without_tray),
        ]

    def choose(self, stack, app, name):
        """Chooses the menu bar's item `name` through the accessibility tree."""
        done = stack._run(DEBIAN_PYTHON, os.path.join(HERE, "atspi_action.py"), str(app.pid),
                          "menu item", name, timeout=60)
        check(done.stdout.strip() == "done", f"«{name}»: {done.stdout} {done.stderr}")

    def started(self, stack, sway, panel, tray_line):
        """Tramil, then another window that takes the focus: (app, the other window)."""
        env = dict(sway.env(), PANEL_URL=panel.url, NO_AT_BRIDGE="0")
        app = stack.start_app("first", env)
        stack.log.wait_for(tray_line, 30)
        stack.log.wait_for("pantalla de carga: conectada", 30)
        wait_until(lambda: sway.shown(app.pid), 30, "Tramil's window in sway's tree")
        other = Driver(stack, "about:blank", allow=("about:",), name="other",
                       extra_env=sway.env())
        stack.at_end(other.stop)
        wait_until(lambda: sway.in_front(other.proc.pid), 30, "the other window in front")
        return app, env, other

    def second_start(self, stack, env, app, name):
        mark = len(stack.log.messages())
        second = stack.start_app(name, env)
        check(second.wait_exit(30) == 0, f"{name} ended with {second.proc.returncode}")
        stack.log.wait_for(SHOWN_AGAIN, 20, mark)
        check(app.alive(), "the first instance ended")

    def back_in_front(self, stack, sway, app, what):
        wait_until(lambda: sway.in_front(app.pid), 20,
                   f"after {what} Tramil's window visible and in front (its nodes: "
                   f"{sway.windows(app.pid)})")

    def behind(self, sway, other):
        sway.msg(f"[pid={other.proc.pid}] focus")
        wait_until(lambda: sway.in_front(other.proc.pid), 20, "the other window in front")

    def with_tray(self):
        with SilentPanel() as panel, \
                Stack(self.build_dir, self.root, "sway-tray") as stack:
            sway = Sway(stack)
            app, env, other = self.started(
                stack, sway, panel, "bandeja: hay una (StatusNotifierItem); cerrar la ventana la "
                "oculta")
            owner = menu_owner(stack, app.pid)
            open_item = [number for number, _, label, _ in tray_layout(stack, owner)
                         if label == "Abrir el panel"][0]

            def from_tray():
                click(stack, owner, open_item)

            def again():
                self.second_start(stack, env, app, "again")

            for way, bring_back in (("«Abrir el panel»", from_tray),
                                    ("a second start", again)):
                self.behind(sway, other)
                self.choose(stack, app, "Cerrar ventana")
                wait_until(lambda: not sway.windows(app.pid), 20,
                           "«Cerrar ventana» to take the window off sway's tree")
                bring_back()
                self.back_in_front(stack, sway, app, f"«Cerrar ventana» and {way}")
            # sway keeps no minimized windows: «Minimizar» leaves it, a second start brings it
            # in front.
            self.behind(sway, other)
            self.choose(stack, app, "Minimizar")
            time.sleep(IGNORED_WAIT)
            check(sway.shown(app.pid), "«Minimizar» took the window off the screen")
            self.second_start(stack, env, app, "after-minimize")
            self.back_in_front(stack, sway, app, "«Minimizar» and a second start")

    def without_tray(self):
        with SilentPanel() as panel, \
                Stack(self.build_dir, self.root, "sway-no-tray", tray=False) as stack:
            sway = Sway(stack)
            app, env, other = self.started(
                stack, sway, panel, "bandeja: no hay ninguna, y este escritorio no minimiza "
                "ventanas: cerrar la ventana la deja donde está")
            for n, item in enumerate(("Cerrar ventana", "Minimizar")):
                self.behind(sway, other)
                self.choose(stack, app, item)
                time.sleep(IGNORED_WAIT)
                check(sway.shown(app.pid), f"«{item}» took the window off the screen")
                self.second_start(stack, env, app, f"again-{n}")
                self.back_in_front(stack, sway, app, f"«{item}» and a second start")


GROUPS = [SwayNeverLost]
