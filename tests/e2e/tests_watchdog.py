"""The watchdog of the real application against the substitute panel: the page version check that
runs in the poller's cycle (reloads when the panel's code or run changes, the hold, the tray's
version line) and the paint watchdog (a page that stops painting restarts the application, at
most twice in a chain; a hidden window is only noted once)."""

import json
import re
import time

import processes
from dev_panel import DevPanel, free_port
from harness import VERSION, Failure, SharedStack, check, wait_until
from tests_tray import menu_owner, tray_layout

# One poller cycle is 15 s after the end of the previous one; allow for two and some slack.
CYCLE_WAIT = 50
NOT_ON_SCREEN = "ventana: no está en pantalla (oculta, minimizada o tapada)"
START_LINE = re.compile(rf"arranca Tramil {re.escape(VERSION)} \(pid (\d+)\) desde ")


class PanelOnItsOwnPort(SharedStack):
    """A group on one Stack with a substitute panel on a port of its own, and the PANEL_URL that
    names it; a group's own `ready` starts from here."""

    def ready(self):
        self.panel = DevPanel(self.stack, free_port()).start()
        self.stack.at_end(self.panel.stop)
        self.panel_url = f"http://localhost:{self.panel.port}"
        self.page = f"{self.panel_url}/"
        self.app_env = {"PANEL_URL": self.panel_url}


def changed(old, new):
    return f"página: recargada porque el panel cambió (de {old} a {new})"


def not_painting(strike):
    """A line of the given strike, whatever its detail (frames counted, or no answer)."""
    prefix = f"ventana: está en pantalla y no pinta ({strike} de 3): "
    return lambda line: line.startswith(prefix)


class VersionCheck(PanelOnItsOwnPort):
    """One application on the substitute panel, whose version record and hold the checks change
    in turn; every check reads the log from its own start on."""

    name = "version check"
    folder = "version-check"

    def ready(self):
        super().ready()
        self.serve("c0de0001", "1.0.0", "run-a")
        self.app = self.stack.start_app(extra_env=self.app_env)
        self.app.main_window()
        self.owner = menu_owner(self.stack, self.app.pid)
        self.stack.log.wait_for(f"panel {self.panel_url}: ready", 30)
        self.stack.log.wait_for(f"página: cargada {self.page}", 30)

    def checks(self):
        return [
            ("the tray's version line shows the page's version", self.tray_line),
            ("a new code reloads the page once", self.new_code),
            ("a new run with the same code: «volvió a arrancar»", self.new_run),
            ("a hold delays the reload until it is released", self.hold),
        ]

    def serve(self, code, version, run):
        record = {"code": code, "version": version, "run": run, "settled": True}
        self.panel.control("POST", "/version", json.dumps(record).encode())

    def version_line(self):
        labels = [label for _, _, label, _ in tray_layout(self.stack, self.owner)
                  if label and label.startswith("Versión del panel: ")]
        return labels[0] if labels else None

    def wait_version_line(self, version):
        wanted = f"Versión del panel: {version} · app: {VERSION}"
        wait_until(lambda: self.version_line() == wanted, CYCLE_WAIT,
                   f"the tray to read {wanted!r}", interval=0.5)

    def wait_next_cycle(self):
        """Waits until the poller comes back for the version record: the cycle before, which set
        the tray line, has logged its decision by then."""
        reads = self.panel.control("GET", "/health")["version_reads"]
        wait_until(lambda: self.panel.control("GET", "/health")["version_reads"] > reads,
                   CYCLE_WAIT, "the next version check", interval=0.5)

    def reloads(self, start):
        return [line for line in self.stack.log.messages()[start:]
                if line.startswith("página: recargada ")]

    def tray_line(self):
        self.wait_version_line("1.0.0")
        check(self.app.alive(), "the application ended")

    def new_code(self):
        start = len(self.stack.log.messages())
        self.serve("c0de0002", "1.1.0", "run-a")
        line = changed("1.0.0 (c0de0001)", "1.1.0 (c0de0002)")
        at = self.stack.log.wait_for(line, CYCLE_WAIT, start)
        self.stack.log.wait_for(f"página: cargada {self.page}", 20, at)
        # The next cycle reads the reloaded page and leaves it alone.
        self.wait_version_line("1.1.0")
        self.wait_next_cycle()
        check(self.reloads(start) == [line], f"reloads: {self.reloads(start)}")

    def new_run(self):
        start = len(self.stack.log.messages())
        self.serve("c0de0002", "1.1.0", "run-b")
        line = "página: recargada porque el panel volvió a arrancar (1.1.0 (c0de0002))"
        at = self.stack.log.wait_for(line, CYCLE_WAIT, start)
        self.stack.log.wait_for(f"página: cargada {self.page}", 20, at)
        check(self.reloads(start) == [line], f"reloads: {self.reloads(start)}")

    def hold(self):
        start = len(self.stack.log.messages())
        self.panel.control("POST", "/hold", "subiendo un vídeo".encode())
        try:
            self.serve("c0de0003", "1.2.0", "run-b")
            reason = "porque el panel cambió (de 1.1.0 (c0de0002) a 1.2.0 (c0de0003))"
            held = f"página: se recargará {reason}, en cuanto se pueda: subiendo un vídeo"
            at = self.stack.log.wait_for(held, CYCLE_WAIT, start)
            # At least one more cycle passes while the hold stands: no reload, no second line.
            time.sleep(17)
            lines = self.stack.log.messages()[start:]
            check(lines.count(held) == 1, f"the hold line {lines.count(held)} times")
            check(self.reloads(start) == [], f"reloaded while held: {self.reloads(start)}")
        finally:
            self.panel.control("POST", "/hold", b"")
        line = f"página: recargada {reason}"
        self.stack.log.wait_for(line, CYCLE_WAIT, at)
        check(self.reloads(start) == [line], f"reloads: {self.reloads(start)}")


class PaintWatchdog(PanelOnItsOwnPort):
    """Each check starts its own application (one at a time: it is single-instance) on the
    substitute panel, and reads the log from that start on."""

    name = "paint watchdog"
    folder = "paint-watchdog"

    def checks(self):
        return [
            ("a painting page is noted with its frames", self.painting),
            ("a hidden window is noted once", self.hidden),
            ("a page that stops painting restarts the app with TRAMIL_RESTARTS=1", self.frozen),
            ("with TRAMIL_RESTARTS=2 the watchdog gives up and the app keeps running",
             self.gives_up),
            ("children inherited through an exec are reaped as they end", self.inherited),
        ]

    def launch(self, name, env=None, before_exec=None):
        """A new application on the panel, with `env` added to its PANEL_URL."""
        app = super().launch(name, dict(self.app_env, **(env or {})), before_exec=before_exec)
        self.window = app.main_window()
        return app

    def painting(self):
        self.panel.control("POST", "/root?mode=normal")
        self.launch("painting")
        pattern = re.compile(rf"ventana: pinta {re.escape(self.page)} \((\d+) fotogramas en 500 ms "
                             rf"en {re.escape(self.page)}\)")
        at = self.wait(lambda line: pattern.fullmatch(line) is not None)
        frames = int(pattern.fullmatch(self.stack.log.messages()[at]).group(1))
        check(frames > 4, f"{frames} frames")

    def hidden(self):
        if not (self.app and self.app.alive()):
            self.panel.control("POST", "/root?mode=normal")
            self.launch("hidden")
        self.wait(f"página: cargada {self.page}")
        start = len(self.stack.log.messages())
        self.stack.request_close(self.window)
        wait_until(lambda: not self.stack.viewable(self.window), 20, "the window to be hidden")
        self.wait(NOT_ON_SCREEN, 20, start)
        # Three more checks while it stays hidden: nothing more is said.
        time.sleep(16)
        lines = self.stack.log.messages()[start:]
        check(lines.count(NOT_ON_SCREEN) == 1, f"the line {lines.count(NOT_ON_SCREEN)} times")
        check(not [line for line in lines if line.startswith("ventana: ") and
                   line != NOT_ON_SCREEN], f"other watchdog lines: {lines}")

    def freeze(self):
        # The page busy-loops its main thread a second after it has loaded.
        self.panel.control("POST", "/root?mode=freeze&after_ms=1000")

    def frozen(self):
        self.freeze()
        try:
            app = self.launch("frozen")
            strikes = [self.wait(not_painting(n), 60) for n in (1, 2)]
            # The web process that runs the frozen page, and whatever else the old image started.
            old_web = [processes.identity(pid) for pid in processes.web_processes(app.pid)]
            check(old_web, "no web process runs the frozen page")
            old_children = [processes.identity(pid) for pid in processes.children(app.pid)]
            strikes.append(self.wait(not_painting(3), 60))
            check(strikes == sorted(strikes), f"strikes out of order at lines {strikes}")
            restart = self.wait("ventana: no pinta; la app se abre de nuevo (vez 1 de 2)", 20,
                                strikes[2])
            # The same process id runs the fresh copy, which writes its own start line.
            again = self.wait(lambda line: START_LINE.match(line) is not None, 40, restart)
            pid = int(START_LINE.match(self.stack.log.messages()[again]).group(1))
            check(pid == app.pid, f"the fresh copy runs as pid {pid}, not {app.pid}")
            starts = [line for line in self.lines() if START_LINE.match(line)]
            check(len(starts) == 2, f"start lines: {starts}")
            check(app.alive(), "the application ended instead of restarting")
            environment = read_environment(app.pid)
            check(environment.get("TRAMIL_RESTARTS") == "1",
                  f"TRAMIL_RESTARTS is {environment.get('TRAMIL_RESTARTS')!r}")
            self.wait(f"panel {self.panel_url}: ready", 30, again)
            wait_until(lambda: app.windows(visible_only=True), 30, "the fresh copy's window")
            # Nothing of the old image is left: no zombie, and none of its children still runs
            # (the hung web process above all), as a child of the fresh copy or anywhere else.
            check(not processes.zombies(app.pid), f"zombies: {processes.zombies(app.pid)}")
            left = [pid for pid, _ in old_children if processes.still_runs((pid, _))]
            check(not left, f"processes of the old image still run: {left} "
                            f"(web processes were {[pid for pid, _ in old_web]})")
        finally:
            self.panel.control("POST", "/root?mode=normal")

    def gives_up(self):
        self.freeze()
        try:
            app = self.launch("gives-up", {"TRAMIL_RESTARTS": "2"})
            third = self.wait(not_painting(3), 60)
            give_up = ("ventana: sigue sin pintar tras abrir la app 2 veces; no se insiste. "
                       "Sal de la app y ábrela otra vez")
            self.wait(give_up, 10, third)
            # No restart follows, and the application keeps running.
            time.sleep(8)
            check(app.alive(), "the application ended")
            starts = [line for line in self.lines() if START_LINE.match(line)]
            check(len(starts) == 1, f"start lines: {starts}")
            check(not [line for line in self.lines() if "la app se abre de nuevo" in line],
                  "a restart was asked for")
            check(app.windows(visible_only=True), "the window is gone")
        finally:
            self.panel.control("POST", "/root?mode=normal")

    def inherited(self):
        self.panel.control("POST", "/root?mode=normal")
        # Both still run when the application starts; they end a little later, one after the
        # other.
        app = self.launch("inherited", before_exec="sleep 1 &\nsleep 3 &")
        self.wait(lambda line: line.startswith("procesos hijos heredados al arrancar: 2 "), 20)
        inherited = [pid for pid in processes.children(app.pid) if processes.name(pid) == "sleep"]
        wait_until(lambda: not [pid for pid in processes.children(app.pid)
                                if processes.name(pid) == "sleep" and processes.state(pid) != "Z"],
                   20, "the inherited children to end")
        check(not processes.zombies(app.pid), f"zombies: {processes.zombies(app.pid)} "
                                              f"(inherited {inherited})")
        check(app.alive(), "the application ended")


def read_environment(pid):
    try:
        with open(f"/proc/{pid}/environ", "rb") as f:
            raw = f.read()
    except OSError as error:
        raise Failure(f"cannot read the environment of {pid}: {error}")
    pairs = (entry.split(b"=", 1) for entry in raw.split(b"\0") if b"=" in entry)
    return {key.decode(errors="replace"): value.decode(errors="replace") for key, value in pairs}


GROUPS = [VersionCheck, PaintWatchdog]
