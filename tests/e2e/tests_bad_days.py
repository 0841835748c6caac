"""A panel that is slow or broken, not dead, against the real application: a page that takes 9 or
11 s to commit, at start (the boot page shows meanwhile) and on a reload; a root that answers 500
while api/state works, after a reload and from the start on the default address (launchd asked
once); api/version going back and forth between two builds. The panel is the substitute panel
behind a front of these tests' own (SlowFront), which holds the web engine's request for the root
page for as long as it is told, answers the root with an error status when told, and serves
api/version itself when given builds to alternate; everything else passes through at once."""

import http.client
import http.server
import json
import threading
import time

from dev_panel import DevPanel, free_port, require_free_port
from harness import SharedStack, check, wait_until
from launch_agent import SERVICE_LABEL, FakeLaunchctl
from pages import LoopbackServer
from tests_recovery import HOP_BY_HOP, is_engine_page_request
from tests_watchdog import START_LINE

BOOT_PAGE = "tramil://localhost/"
POLLER_REOPENS = "el panel vuelve a responder: se abre sin esperar a «Reintentar»"
LOADING_LINE = "ventana: la página se está cargando; se vigila otra vez cuando llegue"
PAINT_PERIOD = 5  # s, the paint watchdog's


class SlowFront(LoopbackServer):
    """A loopback server before a DevPanel on 127.0.0.1:`port` (0: any free one). The web
    engine's request for the root page waits `page_delay` seconds before it is passed on; with
    `root_status`, every request for the root (the probe's too) gets that status instead; with
    `builds`, api/version answers those records in turn, one read each: how often the poller
    reads it does not change what it sees."""

    def __init__(self, backend_port, port=0):
        self.backend_port = backend_port
        self.page_delay = 0.0
        self.root_status = None
        self.builds = None
        self._lock = threading.Lock()
        self._page_requests = 0
        self._version_reads = 0
        front = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do_GET(self):
                path = self.path.split("?", 1)[0]
                if path == "/" and front.root_status is not None:
                    self.answer(front.root_status, {"Content-Type": "text/html; charset=utf-8"},
                                b"<!doctype html><title>error</title><p>error del servidor")
                    return
                if path == "/api/version" and front.builds:
                    with front._lock:
                        front._version_reads += 1
                        reads = front._version_reads
                    builds = front.builds
                    record = builds[(reads - 1) % len(builds)]
                    self.answer(200, {"Content-Type": "application/json"},
                                json.dumps(record).encode())
                    return
                if is_engine_page_request(self):
                    with front._lock:
                        front._page_requests += 1
                        delay = front.page_delay
                    time.sleep(delay)
                self.forward()

            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                self.forward(self.rfile.read(length))

            def forward(self, body=None):
                backend = http.client.HTTPConnection("127.0.0.1", front.backend_port, timeout=20)
                try:
                    headers = {k: v for k, v in self.headers.items()
                               if k.lower() not in HOP_BY_HOP}
                    backend.request(self.command, self.path, body=body, headers=headers)
                    response = backend.getresponse()
                    self.answer(response.status,
                                {k: v for k, v in response.getheaders()
                                 if k.lower() not in HOP_BY_HOP}, response.read())
                except OSError:
                    self.close_connection = True
                finally:
                    backend.close()

            def answer(self, status, headers, body):
                try:
                    self.send_response(status)
                    for key, value in headers.items():
                        self.send_header(key, value)
                    self.send_header("Content-Length", str(len(body)))
                    self.end_headers()
                    self.wfile.write(body)
                except OSError:
                    # The engine stopped waiting and closed the connection.
                    self.close_connection = True

            def handle(self):
                try:
                    super().handle()
                except (ConnectionResetError, BrokenPipeError):
                    pass  # the engine gave up on a page it had waited for long enough

            def log_message(self, *_):
                pass

        super().__init__("127.0.0.1", port, Handler)

    def page_requests(self):
        with self._lock:
            return self._page_requests

    def version_reads(self):
        with self._lock:
            return self._version_reads


class FrontedPanel(SharedStack):
    """A group whose Stack has a DevPanel behind a SlowFront of its own, at `url` (on a free
    port unless `front_port` says which), whose page is `page`."""

    wait_timeout = 60
    front_port = 0

    def ready(self):
        self.panel = DevPanel(self.stack, free_port()).start()
        self.stack.at_end(self.panel.stop)
        if self.front_port:
            require_free_port(self.front_port)
        self.front = self.stack.enter(SlowFront(self.panel.port, self.front_port))
        self.url = f"http://localhost:{self.front.port}"
        self.page = f"{self.url}/"


class SlowPanel(FrontedPanel):
    """One Stack with a DevPanel behind a SlowFront; each check starts its own application (one
    at a time: it is single-instance) and reads the log from that start on."""

    name = "slow panel"
    folder = "slow-panel"

    def checks(self):
        return [
            ("a first commit of 9 s: no strike, no restart, the panel", self.first_commit_9),
            ("a first commit of 11 s: stopped at 10 s, the error view, the retry waits 20 s and "
             "shows the panel; no strike, no restart", self.first_commit_11),
            ("a reload that commits in 9 s: no strike, no restart, the panel",
             lambda: self.reload_commit(9)),
            ("a reload that commits in 11 s: the error view, then the panel; no strike, no "
             "restart", lambda: self.reload_commit(11)),
        ]

    # The parts every check uses.

    def launch(self, name, delay=0.0):
        self.front.page_delay = delay
        app = super().launch(name, {"PANEL_URL": self.url})
        self.window = app.main_window()
        return app

    def panel_loaded(self, start=None, timeout=None):
        return self.wait(f"página: cargada {self.page}", timeout, start)

    def painting(self, start):
        """Waits for the watchdog to see the panel page paint, after `start`."""
        return self.wait(lambda line: line.startswith(f"ventana: pinta {self.page} "),
                         4 * PAINT_PERIOD, start)

    def calm(self):
        """Neither strike nor restart since the application started, in one process."""
        lines = self.lines()
        strikes = [line for line in lines if line.startswith("ventana: está en pantalla y no")]
        check(not strikes, f"strikes: {strikes}")
        check(not [line for line in lines if "la app se abre de nuevo" in line or
                   "no se insiste" in line], "the watchdog restarted or gave up")
        starts = [line for line in lines if START_LINE.match(line)]
        check(len(starts) == 1, f"start lines: {starts}")
        check(self.app.alive(), "the application ended")

    def stopped_loads(self):
        return [line for line in self.lines()
                if line.startswith("página: ") and " no llegó en " in line]

    def reload(self):
        self.stack.xdotool("windowfocus", "--sync", str(self.window))
        self.stack.xdotool("key", "--clearmodifiers", "ctrl+r")

    # The checks.

    def boot_page_first(self, loaded):
        """The boot page was loaded, and showed, before the panel's page committed."""
        boot = [i for i, line in enumerate(self.lines())
                if line.startswith(f"página: cargada {BOOT_PAGE}")]
        check(boot and boot[0] + self.mark < loaded,
              "the boot page did not load before the panel")

    def first_commit_9(self):
        self.launch("commit-9", 9)
        loaded = self.panel_loaded()
        self.boot_page_first(loaded)
        # The load was watched as a load, not as a page that does not paint.
        check(LOADING_LINE in self.lines()[:loaded - self.mark],
              "the watchdog never said that the page was loading")
        check(not self.stopped_loads(), "the load was stopped")
        self.painting(loaded)
        self.calm()

    def first_commit_11(self):
        self.launch("commit-11", 11)
        stopped = self.wait(f"página: {self.page} no llegó en 10 s; se deja de esperar")
        self.boot_page_first(stopped)
        self.wait(f"panel {self.url}: error: El panel responde en {self.url}, pero su página no "
                  "llegó en 10 s.", 20, stopped)
        reopened = self.wait(POLLER_REOPENS, 30, stopped)
        loaded = self.panel_loaded(reopened)
        check(len(self.stopped_loads()) == 1, f"loads stopped: {self.stopped_loads()}")
        self.painting(loaded)
        self.calm()

    def reload_commit(self, seconds):
        self.launch(f"reload-{seconds}")
        loaded = self.panel_loaded()
        self.painting(loaded)
        requests = self.front.page_requests()
        self.front.page_delay = seconds
        start = len(self.stack.log.messages())
        self.reload()
        if seconds > 10:
            stopped = self.wait(f"página: {self.page} no llegó en 10 s; se deja de esperar", 30,
                                start)
            self.wait(POLLER_REOPENS, 30, stopped)
        loaded = self.panel_loaded(start)
        check(self.front.page_requests() > requests, "the page was not asked for again")
        self.painting(loaded)
        self.calm()


def record(code, version):
    return {"code": code, "version": version, "run": "run-1", "settled": True}


def reload_lines(lines):
    return [line for line in lines if line.startswith("página: recargada ")]


class ErrorPage(FrontedPanel):
    """A root that answers 500 while api/state works, met by a reload of the version check; then
    the root is mended."""

    name = "error page"
    folder = "error-page"

    def checks(self):
        return [
            ("a reload onto a 500 page: the error view with its status, then the panel once the "
             "root answers again", self.reload_onto_500),
        ]

    def reload_onto_500(self):
        self.panel.control("POST", "/version", json.dumps(record("c0de0001", "1.0.0")).encode())
        self.launch("reload-500", {"PANEL_URL": self.url}).main_window()
        loaded = self.wait(f"página: cargada {self.page}")
        self.front.root_status = 500
        try:
            self.panel.control("POST", "/version",
                               json.dumps(record("c0de0002", "2.0.0")).encode())
            reloaded = self.wait("página: recargada porque el panel cambió (de 1.0.0 (c0de0001) "
                                 "a 2.0.0 (c0de0002))", 60, loaded)
            failed = self.wait(f"página: {self.page} dio error (HTTP 500)", 30, reloaded)
            self.wait(f"panel {self.url}: error: El panel responde en {self.url}, pero su página "
                      "da error (HTTP 500).", 10, failed)
            # The error view's retry loop meets the same error, and says what the panel answered.
            reopened = self.wait(POLLER_REOPENS, 30, failed)
            self.wait(f"panel {self.url}: error: El servidor de {self.url} contestó con un error "
                      "(HTTP 500).", 20, reopened)
            check(not [line for line in self.lines(failed)
                       if line.startswith(f"página: cargada {self.page}")],
                  "the error page was shown")
        finally:
            self.front.root_status = None
        ready = self.wait(f"panel {self.url}: ready", 40, failed)
        self.wait(f"página: cargada {self.page}", 30, ready)
        check(len(reload_lines(self.lines())) == 1, f"reloads: {reload_lines(self.lines())}")
        check(not [line for line in self.lines() if "no se insiste" in line],
              "the version check gave up")
        check(self.app.alive(), "the application ended")


class BrokenPanel(FrontedPanel):
    """The default address, whose root answers 500 from the start while api/state works: launchd
    is asked once, and the poller's reopening goes on without asking it again."""

    name = "broken panel"
    folder = "broken-panel"
    front_port = 3460

    def checks(self):
        return [
            ("a root answering 500 while api/state works: launchd asked once, every error view "
             "says what the panel answered, the panel once mended", self.root_500),
        ]

    def root_500(self):
        launchctl = FakeLaunchctl(self.stack)
        self.front.root_status = 500
        busy = f"El servidor de {self.url} contestó con un error (HTTP 500)."
        try:
            self.launch("root-500").main_window()
            first = self.wait(f"panel {self.url}: error: {busy} Se pidió a launchd que arrancara "
                              f"el servicio {SERVICE_LABEL}, pero el panel sigue sin responder.")
            at = first
            for _ in range(3):
                at = self.wait(POLLER_REOPENS, 30, at + 1)
                at = self.wait(f"panel {self.url}: error: {busy}", 20, at)
            check(len(launchctl.calls()) == 1, f"launchctl calls: {launchctl.calls()}")
        finally:
            self.front.root_status = None
        ready = self.wait(f"panel {self.url}: ready", 40, at)
        self.wait(f"página: cargada {self.page}", 30, ready)
        check(len(launchctl.calls()) == 1, f"launchctl calls: {launchctl.calls()}")


class FlappingServer(FrontedPanel):
    """api/version going back and forth between two builds at every read, neither of them the
    page's: three reloads per build at most, then the line that gives up, and no reload after
    it."""

    name = "flapping server"
    folder = "flapping-server"

    def checks(self):
        return [
            ("two builds in turn: at most three reloads each, then «no se insiste»",
             self.flapping),
        ]

    def flapping(self):
        self.launch("flapping", {"PANEL_URL": self.url}).main_window()
        self.wait(f"página: cargada {self.page}")
        self.front.builds = [record("flapaaaa", "2.0.0"), record("flapbbbb", "2.1.0")]
        gave_up = self.wait(lambda line: line.startswith("página: sigue sin ser la del panel "
                                                         "después de recargarla; no se insiste"),
                            10 * 20)
        # Two more checks after it: still no reload.
        reads = self.front.version_reads()
        wait_until(lambda: self.front.version_reads() >= reads + 2, 50, "two more checks",
                   interval=0.5)
        reloads = reload_lines(self.lines())
        per_build = {build: len([line for line in reloads if line.endswith(f"a {build})")])
                     for build in ("2.0.0 (flapaaaa)", "2.1.0 (flapbbbb)")}
        check(len(reloads) <= 6 and all(n <= 3 for n in per_build.values()),
              f"reloads: {reloads}")
        check(not reload_lines(self.lines(gave_up)), f"reloads after giving up: {reloads}")
        gave_up_lines = [line for line in self.lines() if "no se insiste" in line]
        check(len(gave_up_lines) == 1, f"lines: {gave_up_lines}")


GROUPS = [SlowPanel, ErrorPage, BrokenPanel, FlappingServer]
