"""Opening the panel from the boot screen: the panel already up, nothing listening, an address that
is refused, «Reintentar», a first start through launchd (the real Linux launchctl helper and a
LaunchAgents definition), launchctl failing, and Recargar while the panel is down. One Stack; each
scenario starts its own application (one at a time: the process is single-instance) and reads the
log from that start on."""

import os

import screen
from dev_panel import DevPanel, port_in_use, require_free_port
from harness import Failure, SharedStack, check, wait_until
from launch_agent import SERVICE_LABEL, Agent, FakeLaunchctl, install_real_launchctl

DEFAULT = "http://localhost:3460"
OTHER_PORT = 4000
OTHER = f"http://127.0.0.1:{OTHER_PORT}"
# The boot page: index.html at start-up, the root address when an attempt sends the window back.
BOOT_PAGE = "tramil://localhost/"
POLLER_REOPENS = "el panel vuelve a responder: se abre sin esperar a «Reintentar»"

# The boot page's colours.
BACKGROUND = (0x0B, 0x0B, 0x0E)
INK = (0xF4, 0xF4, 0xF6)
MUTED = (0x9D, 0x9D, 0xA8)
ACCENT = (0xFF, 0x2D, 0x55)
REASON_BOX = (28, 18, 21)  # #ff6b6b12 over the background #0b0b0e
REASON_TEXT = (0xFF, 0xB3, 0xB3)
COLUMN = 640  # px: the page's centred column and a margin


def refused(address):
    return f"No hay nada escuchando en {address} (conexión rechazada)."


def address_refusal(trimmed, reason):
    return (f"PANEL_URL («{trimmed}») no es válida: {reason}. "
            "Solo se admite una dirección como http://localhost:3460.")


def launch_refused(first_failure, said):
    return (f"{first_failure} Se pidió a launchd que arrancara el servicio {SERVICE_LABEL} "
            f"y no pudo: {said}")


class _LoadedBootPage:
    """Accepts the log line of a page of the boot page's origin loaded in the window."""

    def __call__(self, line):
        return line.startswith(f"página: cargada {BOOT_PAGE}")

    def __repr__(self):
        return repr(f"página: cargada {BOOT_PAGE}…")


_loaded_boot_page = _LoadedBootPage()


def _reason_box(region):
    """The band of the error view's reason box when the region shows one with text in it."""
    boxes = [b for b in region.bands(REASON_BOX, tolerance=3)
             if screen.width(b) >= 300 and screen.height(b) >= 30]
    if len(boxes) != 1:
        return None
    box = boxes[0]
    text = [b for b in region.bands(REASON_TEXT, tolerance=8)
            if box.top <= b.top and b.bottom <= box.bottom]
    return box if text else None


def _buttons_below(region, box):
    return [b for b in region.bands(ACCENT, tolerance=4) if b.top > box.bottom]


def error_view(region):
    """The «Reintentar» button's band when the region shows the error view (a wide reason box
    with text in it, the button below it), else None."""
    box = _reason_box(region)
    if box is None:
        return None
    buttons = _buttons_below(region, box)
    if len(buttons) != 1 or screen.width(buttons[0]) < 60:
        return None
    return buttons[0]


def refused_view(region):
    """True when the region shows the error view of a refused address: the reason box with text
    in it and nothing of the accent colour (no «Reintentar») below it."""
    box = _reason_box(region)
    return box is not None and not _buttons_below(region, box) or None


def waiting_step_ratio(region):
    """For the waiting view: the width of its step line over the width of its heading; None when
    the region does not show the waiting view (a reason box, or not one heading and one step
    line)."""
    if any(screen.width(b) >= 300 for b in region.bands(REASON_BOX, tolerance=3)):
        return None
    headings = region.bands(INK, tolerance=8)
    if len(headings) != 1 or not region.bands(ACCENT, tolerance=4):
        return None
    # The heading's anti-aliased edges come near the muted colour too.
    steps = [b for b in region.bands(MUTED, tolerance=8) if b.top > headings[0].bottom]
    if len(steps) != 1:
        return None
    return screen.width(steps[0]) / screen.width(headings[0])


class OpeningThePanel(SharedStack):
    name = "opening the panel"
    folder = "boot"
    wait_timeout = 30

    def __init__(self, build_dir, root):
        super().__init__(build_dir, root)
        self.app_env = None
        self.panels = {}  # port -> DevPanel started here

    def ready(self):
        self.stack.at_end(self._stop_panels)

    def checks(self):
        return [
            ("the panel already up: waiting twice, ready, the panel page", self.panel_up),
            ("Recargar (Ctrl+R) while the panel is down: the boot page and a new attempt",
             self.reload_while_down),
            (f"nothing listening on {OTHER}: the error view, launchctl never runs",
             self.nothing_listening),
            ("«Reintentar» starts a new attempt that reaches the panel", self.retry_button),
            ("a refused PANEL_URL is shown with its raw value, without «Reintentar»",
             self.refused_address),
            ("first start through launchd with the real helper", self.first_start_through_launchd),
            ("launchctl fails: its words or its exit status end the reason", self.launchctl_fails),
            ("no acceleration on the virtual display: one line, the DMA-BUF renderer and GTK's GL "
             "off, and launched programs without their variables", self.renderer_choice),
        ]

    # The parts every scenario uses.

    def _launch(self, name, env=None):
        """Stops the running application, then starts a new one with `env` added."""
        self.app_env = dict(env or {})
        app = self.launch(name, self.app_env)

        def shown():
            if not app.alive():
                raise Failure(f"{name} ended with status {app.proc.returncode} before showing "
                              f"its window; last log line: {self.stack.log.messages()[-1:]}")
            return app.windows(visible_only=True)

        windows = wait_until(shown, 30, f"the window of {name}")
        check(len(windows) == 1, f"{name} shows {len(windows)} windows")
        self.window = windows[0]
        return app

    def _running_with(self, env):
        return self.app is not None and self.app.alive() and self.app_env == env

    def _phases(self, address, start=None):
        prefix = f"panel {address}: "
        return [line[len(prefix):] for line in self.lines(start) if line.startswith(prefix)]

    def _panel(self, port):
        panel = self.panels.get(port)
        if panel is None or not panel.running():
            panel = self.panels[port] = DevPanel(self.stack, port, f"dev-panel-{port}").start()
        return panel

    def _stop_panel(self, port):
        panel = self.panels.pop(port, None)
        if panel:
            panel.stop()

    def _stop_panels(self):
        for port in list(self.panels):
            self._stop_panel(port)

    def _page_texts(self):
        """The headings, paragraphs and buttons the page in the window shows, top to bottom, as
        assistive technologies read them."""
        tree = self.stack.atspi_tree(self.app.pid, roles=("frame",), web=True)
        return [n["text"] for n in tree if n["showing"] and
                n["role"] in ("heading", "paragraph", "push button")]

    def _shot(self, name, judge, timeout=20):
        """Screenshots of the window until `judge` (given the region of the page in it) returns a
        value; keeps only the last picture and returns the value."""
        rect = self.stack.geometry(self.window)
        shots = []

        def look():
            path = self.stack.screenshot(f"{name}-{len(shots)}")
            shots.append(path)
            page = screen.page_area(path, rect, BACKGROUND)
            if page is None:
                return None
            # Everything the boot page shows lies in its centred column, at most 560 px wide.
            x, top, w, h = page
            column = min(w, COLUMN)
            return judge(screen.Region(path, (x + (w - column) // 2, top, column, h)))

        try:
            return wait_until(look, timeout, f"{name} on the screen", 0.2)
        finally:
            for path in shots[:-1]:
                os.remove(path)
            if shots:
                print(f"     screenshot: {shots[-1]}")

    def _open_with_panel_up(self):
        self._panel(3460)
        launchctl = FakeLaunchctl(self.stack)
        self._launch("panel-up")
        ready = self.wait(f"panel {DEFAULT}: ready")
        self.wait(f"página: cargada {DEFAULT}/", start=ready)
        return launchctl

    # The scenarios.

    def panel_up(self):
        launchctl = self._open_with_panel_up()
        phases = self._phases(DEFAULT)
        check(phases == ["waiting", "waiting", "ready"],
              f"phases {phases}, expected waiting, waiting, ready")
        loaded = [line for line in self.lines() if line.startswith("página: cargada ")]
        check(loaded[-1] == f"página: cargada {DEFAULT}/", f"pages loaded: {loaded}")
        check(launchctl.calls() == [], f"launchctl ran: {launchctl.calls()}")

    def reload_while_down(self):
        panel = self.panels.get(3460)
        shows_panel = (self._running_with({}) and panel and panel.running()
                       and f"página: cargada {DEFAULT}/" in self.lines())
        if not shows_panel:
            self._open_with_panel_up()
            panel = self.panels[3460]
        panel.serve_status(503)
        start = len(self.stack.log.messages())
        try:
            self.stack.xdotool("windowfocus", "--sync", str(self.window))
            self.stack.xdotool("key", "--clearmodifiers", "ctrl+r")
            self.wait(_loaded_boot_page, 20, start)
            self.wait(f"panel {DEFAULT}: waiting", 20, start)
        finally:
            panel.serve_page()
        # With the panel page served again the new attempt reaches it.
        ready = self.wait(f"panel {DEFAULT}: ready", 30, start)
        self.wait(f"página: cargada {DEFAULT}/", 20, ready)

    def nothing_listening(self):
        require_free_port(OTHER_PORT)
        launchctl = FakeLaunchctl(self.stack)
        self._launch("nothing-listening", {"PANEL_URL": OTHER})
        self.wait(f"panel {OTHER}: error: {refused(OTHER)}")
        phases = self._phases(OTHER)
        check(phases == ["waiting", "waiting", f"error: {refused(OTHER)}"], f"phases {phases}")
        self._shot("nothing-listening-error-view", error_view)
        check(launchctl.calls() == [], f"launchctl ran: {launchctl.calls()}")

    def retry_button(self):
        env = {"PANEL_URL": OTHER}
        error = f"panel {OTHER}: error: {refused(OTHER)}"
        if not (self._running_with(env) and error in self.lines()):
            require_free_port(OTHER_PORT)
            FakeLaunchctl(self.stack)
            self._launch("retry", env)
            self.wait(error)
        button = self._shot("retry-error-view", error_view)
        panel = self._panel(OTHER_PORT)
        try:
            # The status poller reopens the panel by itself once it reads a state document;
            # while api/state answers 503 it does not, so the next attempt is the button's.
            panel.control("POST", "/state?status=503", b"no disponible")
            start = len(self.stack.log.messages())
            x, y = screen.centre(button)
            self.stack.xdotool("mousemove", "--sync", str(x), str(y), "click", "1")
            waiting = self.wait(f"panel {OTHER}: waiting", 20, start)
            check(POLLER_REOPENS not in self.lines(start)[:waiting - start],
                  "the panel was reopened by the status poller, not by «Reintentar»")
            ready = self.wait(f"panel {OTHER}: ready", 30, waiting)
            self.wait(f"página: cargada {OTHER}/", 20, ready)
        finally:
            self._stop_panel(OTHER_PORT)

    def refused_address(self):
        # (PANEL_URL as set, the value trimmed); the status and the log show the raw value.
        cases = [
            ("https://localhost:3460", "https://localhost:3460"),
            ("  https://localhost:3460 ", "https://localhost:3460"),
        ]
        for index, (raw, trimmed) in enumerate(cases):
            launchctl = FakeLaunchctl(self.stack)
            # Readable by assistive technologies, for the texts of the page.
            self._launch("refused-address", {"PANEL_URL": raw, "NO_AT_BRIDGE": "0"})
            reason = address_refusal(trimmed, "tiene que empezar por http://")
            self.wait(f"panel {raw}: error: {reason}")
            self.wait(_loaded_boot_page)
            self._shot(f"refused-address-{index}-error-view", refused_view)
            shown = self._page_texts()
            expected = ["No se puede abrir el panel", reason,
                        "Corrige PANEL_URL y vuelve a abrir Tramil."]
            check(shown == expected, f"{raw!r}: the error view reads {shown}")
            phases = self._phases(raw)
            check(phases == ["waiting", f"error: {reason}"], f"{raw!r}: phases {phases}")
            loaded = [line for line in self.lines() if line.startswith("página: cargada ")]
            check(len(loaded) == 1 and _loaded_boot_page(loaded[0]),
                  f"{raw!r}: pages loaded {loaded}")
            check(launchctl.calls() == [], f"{raw!r}: launchctl ran: {launchctl.calls()}")

    def first_start_through_launchd(self):
        self._stop_panel(3460)
        require_free_port(3460)
        install_real_launchctl(self.stack)
        agent = Agent(self.stack, 3460)
        try:
            self._launch("launchd")
            starting = self.wait(f"panel {DEFAULT}: starting")
            wait_until(agent.started, 20, "the helper to start the agent")
            # The agent holds until released, so the boot screen shows the starting step: a step
            # line longer than the heading ("Esperando a que responda." is shorter).
            self._shot("launchd-starting-step",
                       lambda region: (waiting_step_ratio(region) or 0) > 1.2)
            check(f"panel {DEFAULT}: ready" not in self.lines(starting),
                  "ready before the agent was released")
            agent.release()
            ready = self.wait(f"panel {DEFAULT}: ready", 30, starting)
            self.wait(f"página: cargada {DEFAULT}/", 20, ready)
            phases = self._phases(DEFAULT)
            check(phases == ["waiting", "waiting", "starting", "ready"], f"phases {phases}")
            with open(agent.out_path) as f:
                check(f"panel: {DEFAULT}/" in f.read().splitlines(),
                      "the panel that answered is not the agent the helper started")
        finally:
            agent.stop()
        wait_until(lambda: port_in_use(3460) is None, 10, "port 3460 to be free again")

    def launchctl_fails(self):
        self._stop_panel(3460)
        require_free_port(3460)
        uid = os.getuid()
        # (standard error of the fake, its exit status, how the reason ends)
        cases = [
            (f'  Could not find service "{SERVICE_LABEL}" in domain for user gui: {uid} ', 113,
             f'launchctl dijo «Could not find service "{SERVICE_LABEL}" in domain for user '
             f'gui: {uid}».'),
            (None, 5, "launchctl terminó con el código 5."),
        ]
        for stderr, status, said in cases:
            launchctl = FakeLaunchctl(self.stack, stderr, status)
            self._launch("launchctl-fails")
            reason = launch_refused(refused(DEFAULT), said)
            self.wait(f"panel {DEFAULT}: error: {reason}")
            phases = self._phases(DEFAULT)
            check(phases == ["waiting", "waiting", "starting", f"error: {reason}"],
                  f"exit {status}: phases {phases}")
            check(launchctl.calls() == [f"kickstart gui/{uid}/{SERVICE_LABEL}"],
                  f"exit {status}: launchctl calls {launchctl.calls()}")

    def renderer_choice(self):
        self._stop_panel(3460)
        require_free_port(3460)
        # A launchctl that keeps the environment it was started with.
        environment = os.path.join(self.stack.dir, "launchctl.env")
        if os.path.exists(environment):
            os.remove(environment)
        path = os.path.join(self.stack.libexec, "launchctl")
        with open(path + ".tmp", "w") as f:
            f.write(f"#!/bin/sh\nenv > '{environment}.tmp' && mv '{environment}.tmp' "
                    f"'{environment}'\nexit 5\n")
        os.chmod(path + ".tmp", 0o755)
        os.replace(path + ".tmp", path)
        self._launch("renderer")
        self.wait(f"panel {DEFAULT}: starting")
        wait_until(lambda: os.path.exists(environment), 20, "launchctl's environment")
        # Xvfb offers no DRI3; a machine without a GPU has no render node either.
        reasons = {"no hay nodo de render en /dev/dri", "el servidor X no ofrece DRI3"}
        lines = [line for line in self.lines() if "WebKit pinta" in line]
        check(len(lines) == 1, f"renderer lines: {lines}")
        check(any(lines[0] == f"gráficos: sin aceleración ({reason}): WebKit pinta sin el "
                  f"renderizador DMA-BUF y GTK sin GL" for reason in reasons),
              f"renderer line: {lines[0]}")
        with open(environment) as f:
            names = [line.split("=", 1)[0] for line in f.read().splitlines()]
        check("HOME" in names, f"launchctl's environment: {names}")
        check("WEBKIT_DISABLE_DMABUF_RENDERER" not in names,
              "launchctl inherited WEBKIT_DISABLE_DMABUF_RENDERER")
        check("GDK_GL" not in names, "launchctl inherited GDK_GL")
        # With GL off, GTK never asks the X server for GLX: Mesa's GLX driver stays unloaded.
        with open(f"/proc/{self.app.pid}/maps") as f:
            check("libGLX_mesa" not in f.read(), "Tramil loaded Mesa's GLX with GTK's GL off")


GROUPS = [OpeningThePanel]
