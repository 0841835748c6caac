"""A panel that is slow, not dead, against the real application: a page that takes 9 or 11 s to
commit, at start and on a reload. The panel is the substitute panel behind a front of these
tests' own (SlowFront), which holds the web engine's request for the root page for as long as it
is told; everything else (the probe, api/state, api/version) passes through at once."""

import http.client
import http.server
import threading
import time

from dev_panel import DevPanel, free_port
from harness import SharedStack, check
from pages import LoopbackServer
from tests_recovery import HOP_BY_HOP, is_engine_page_request
from tests_watchdog import START_LINE

BOOT_PAGE = "tramil://localhost/"
POLLER_REOPENS = "el panel vuelve a responder: se abre sin esperar a «Reintentar»"
LOADING_LINE = "ventana: la página se está cargando; se vigila otra vez cuando llegue"
PAINT_PERIOD = 5  # s, the paint watchdog's


class SlowFront(LoopbackServer):
    """A loopback server before a DevPanel. The web engine's request for the root page waits
    `page_delay` seconds before it is passed on."""

    def __init__(self, backend_port):
        self.backend_port = backend_port
        self.page_delay = 0.0
        self._lock = threading.Lock()
        self._page_requests = 0
        front = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do_GET(self):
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

            def log_message(self, *_):
                pass

        super().__init__("127.0.0.1", 0, Handler)

    def page_requests(self):
        with self._lock:
            return self._page_requests


class SlowPanel(SharedStack):
    """One Stack with a DevPanel behind a SlowFront; each check starts its own application (one
    at a time: it is single-instance) and reads the log from that start on."""

    name = "slow panel"
    folder = "slow-panel"
    wait_timeout = 60

    def ready(self):
        self.panel = DevPanel(self.stack, free_port()).start()
        self.stack.at_end(self.panel.stop)
        self.front = self.stack.enter(SlowFront(self.panel.port))
        self.url = f"http://localhost:{self.front.port}"
        self.page = f"{self.url}/"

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

    def first_commit_9(self):
        self.launch("commit-9", 9)
        loaded = self.panel_loaded()
        # The load was watched as a load, not as a page that does not paint.
        check(LOADING_LINE in self.lines()[:loaded - self.mark],
              "the watchdog never said that the page was loading")
        check(not self.stopped_loads(), "the load was stopped")
        self.painting(loaded)
        self.calm()

    def first_commit_11(self):
        self.launch("commit-11", 11)
        stopped = self.wait(f"página: {self.page} no llegó en 10 s; se deja de esperar")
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


GROUPS = [SlowPanel]
