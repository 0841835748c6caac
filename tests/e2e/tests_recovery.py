"""Recovery of the real application from the bad days of a panel and of its own window: a panel
that answers the probe but refuses or stalls the engine's page request, Ctrl+R on the error view,
a page dialog left open, the web process killed, the signals that end it, the loss of its session
bus or display, and the fatal signals. The panel is the substitute panel behind a front of the
tests' own (FrontPanel), which misbehaves only towards the web engine's page requests."""

import http.client
import http.server
import os
import signal
import threading
import time

import processes
from dev_panel import DevPanel, free_port
from harness import Group, SharedStack, Stack, check, wait_until
from pages import LoopbackServer, PageReports
from tests_watchdog import START_LINE

BOOT_PAGE = "tramil://localhost/"
POLLER_REOPENS = "el panel vuelve a responder: se abre sin esperar a «Reintentar»"
DIALOG_LINE = ("ventana: la página espera respuesta en un diálogo; se vigila otra vez cuando se "
               "cierre")
PROBE_PERIOD = 5  # s, the paint watchdog's
# Headers that belong to one connection, not to the answer passed on.
HOP_BY_HOP = {"connection", "keep-alive", "transfer-encoding", "content-length"}

CONFIRM_PAGE = """<!doctype html><html><head><meta charset='utf-8'><title>panel</title></head>
<body><p>confirm</p><script>
addEventListener('load', () => setTimeout(() => {
  if (sessionStorage.getItem('asked')) return;
  sessionStorage.setItem('asked', '1');
  const answer = confirm('¿Seguimos?');
  fetch('/report', { method: 'POST', body: JSON.stringify({ name: 'confirm', value: answer }) });
}, 300));
</script></body></html>"""


def is_engine_page_request(handler):
    """The web engine's request for the top-level page: the probe and the poller (libcurl) send
    no browser's User-Agent."""
    return handler.path == "/" and "AppleWebKit" in handler.headers.get("User-Agent", "")


class FrontPanel(LoopbackServer):
    """A loopback server before a DevPanel: everything passes through, except the web engine's
    request for the root page, which `page` decides: "normal", "refuse" (the connection is
    closed without an answer), "stall" (no answer until the mode changes) or "confirm" (a page
    that asks confirm() and reports the answer). With `state` False, api/state answers 503, so
    that the poller does not reopen the panel by itself. Pages' reports go to /report."""

    def __init__(self, backend_port):
        self.backend_port = backend_port
        self.page = "normal"
        self.state = True
        self._reports = PageReports()
        self._changed = threading.Event()
        self._stopping = False
        front = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do_GET(self):
                if is_engine_page_request(self):
                    mode = front.page
                    if mode == "refuse":
                        self.close_connection = True
                        return
                    if mode == "stall":
                        front.wait_for_change()
                        self.close_connection = True
                        return
                    if mode == "confirm":
                        self.answer(200, {"Content-Type": "text/html; charset=utf-8"},
                                    CONFIRM_PAGE.encode())
                        return
                if self.path.startswith("/api/state") and not front.state:
                    self.answer(503, {"Content-Type": "text/plain"}, b"no disponible")
                    return
                self.forward()

            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                data = self.rfile.read(length)
                if self.path == "/report":
                    front._reports.add(data)
                    self.answer(204, {}, b"")
                    return
                self.forward(data)

            def forward(self, body=None):
                backend = http.client.HTTPConnection("127.0.0.1", front.backend_port, timeout=20)
                try:
                    headers = {k: v for k, v in self.headers.items()
                               if k.lower() not in HOP_BY_HOP}
                    backend.request(self.command, self.path, body=body, headers=headers)
                    response = backend.getresponse()
                    data = response.read()
                    self.answer(response.status,
                                {k: v for k, v in response.getheaders()
                                 if k.lower() not in HOP_BY_HOP}, data)
                except OSError:
                    self.close_connection = True
                finally:
                    backend.close()

            def answer(self, status, headers, body):
                self.send_response(status)
                for key, value in headers.items():
                    self.send_header(key, value)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *_):
                pass

        super().__init__("127.0.0.1", 0, Handler)

    def stop(self):
        self._stopping = True
        self._changed.set()
        super().stop()

    def serve(self, page="normal", state=True):
        self.page = page
        self.state = state
        # Stalled requests end now (with no answer).
        self._changed.set()
        self._changed = threading.Event()

    def wait_for_change(self):
        changed = self._changed
        changed.wait(120)

    def reports(self, name):
        return self._reports.values(name)


class Recovery(SharedStack):
    """One Stack with a DevPanel behind a FrontPanel; each check starts its own application (one
    at a time: it is single-instance) and reads the log from that start on."""

    name = "recovery"
    folder = "recovery"

    def ready(self):
        self.panel = DevPanel(self.stack, free_port()).start()
        self.stack.at_end(self.panel.stop)
        self.front = self.stack.enter(FrontPanel(self.panel.port))
        self.url = f"http://localhost:{self.front.port}"
        self.page = f"{self.url}/"

    def checks(self):
        return [
            ("first page refused while the probe answers: the error view, then the panel",
             self.first_page_refused),
            ("first page stalled: stopped, the error view, no restart, then the panel",
             self.first_page_stalled),
            ("Ctrl+R on the error view brings the panel back", self.reload_from_error_view),
            ("a confirm left open past three probe periods, then Return: the page gets true",
             self.confirm_left_open),
            ("the web process killed: one line and the panel again; the third time in a minute, "
             "the error view", self.web_process_killed),
            ("SIGTERM, SIGINT and SIGHUP right after a window move: one line, the move saved, "
             "exit 0", self.stop_signals),
            ("fatal signals: the log's last line names the signal", self.fatal_signals),
        ]

    # The parts every check uses.

    def launch(self, name):
        app = super().launch(name, {"PANEL_URL": self.url})
        self.window = app.main_window()
        return app

    def wait_error_view(self, reason, start=None):
        at = self.wait(f"panel {self.url}: error: {reason}", 40, start)
        return self.wait(lambda line: line.startswith(f"página: cargada {BOOT_PAGE}"), 20, at)

    def no_restart(self):
        lines = self.lines()
        check(not [line for line in lines if "la app se abre de nuevo" in line or
                   "no se insiste" in line], "the watchdog restarted or gave up")
        check(len([line for line in lines if START_LINE.match(line)]) == 1, "a restart")

    # The checks.

    def first_page_refused(self):
        self.front.serve("refuse")
        try:
            self.launch("refused")
            self.wait(lambda line: line.startswith(f"página: no se pudo cargar {self.page}: "))
            self.wait_error_view(f"El panel responde en {self.url}, pero su página no se pudo "
                                 "cargar.")
        finally:
            self.front.serve("normal")
        reopened = self.wait(POLLER_REOPENS, 40)
        self.wait(f"página: cargada {self.page}", 30, reopened)
        self.no_restart()

    def first_page_stalled(self):
        self.front.serve("stall")
        try:
            self.launch("stalled")
            self.wait(f"página: {self.page} no llegó en 10 s; se deja de esperar", 60)
            self.wait_error_view(f"El panel responde en {self.url}, pero su página no llegó en "
                                 "10 s.")
        finally:
            self.front.serve("normal")
        reopened = self.wait(POLLER_REOPENS, 40)
        self.wait(f"página: cargada {self.page}", 30, reopened)
        self.no_restart()

    def reload_from_error_view(self):
        # api/state refused: only Ctrl+R can bring the panel back.
        self.front.serve("refuse", state=False)
        self.launch("reload")
        at = self.wait_error_view(f"El panel responde en {self.url}, pero su página no se pudo "
                                  "cargar.")
        self.front.serve("normal", state=False)
        self.stack.xdotool("windowfocus", "--sync", str(self.window))
        self.stack.xdotool("key", "--clearmodifiers", "ctrl+r")
        ready = self.wait(f"panel {self.url}: ready", 30, at)
        self.wait(f"página: cargada {self.page}", 30, ready)
        check(POLLER_REOPENS not in self.lines(), "the poller reopened the panel")
        self.front.serve("normal")

    def confirm_left_open(self):
        self.front.serve("confirm")
        try:
            app = self.launch("confirm")

            def dialog():
                found = self.stack.xdotool_search("--all", "--onlyvisible", "--pid",
                                                  str(app.pid), "--name", "^Tramil$")
                return [w for w in found if w != self.window][:1]

            box = wait_until(dialog, 30, "the confirm dialog")[0]
            opened = self.wait(DIALOG_LINE, 20)
            # Three probe periods and one more pass with the dialog open.
            since = time.monotonic()
            wait_until(lambda: time.monotonic() - since > 4 * PROBE_PERIOD, 5 * PROBE_PERIOD,
                       "four probe periods", interval=0.5)
            check(self.front.reports("confirm") == [], "the confirm was answered")
            check(app.alive() and dialog() == [box], "the dialog is gone")
            self.stack.xdotool("windowfocus", "--sync", str(box))
            self.stack.xdotool("key", "Return")
            wait_until(lambda: self.front.reports("confirm"), 20, "the page's report")
            check(self.front.reports("confirm") == [True],
                  f"the page got {self.front.reports('confirm')}")
            # The watch resumes on the page.
            self.wait(lambda line: line.startswith(f"ventana: pinta {self.page}"), 30, opened)
            strikes = [line for line in self.lines(opened) if "no pinta" in line]
            check(not strikes, f"strikes: {strikes}")
            self.no_restart()
        finally:
            self.front.serve("normal")

    def web_process_killed(self):
        app = self.launch("killed")
        loaded = self.wait(f"página: cargada {self.page}")
        reload_line = "página: el proceso web terminó (se cerró de golpe); se recarga"
        for _ in range(2):
            web = processes.web_processes(app.pid)
            check(web, "no web process runs the page")
            for pid in web:
                os.kill(pid, signal.SIGKILL)
            ended = self.wait(reload_line, 20, loaded)
            loaded = self.wait(f"página: cargada {self.page}", 20, ended)
        check(self.lines().count(reload_line) == 2, f"lines: {self.lines()}")
        for pid in processes.web_processes(app.pid):
            os.kill(pid, signal.SIGKILL)
        self.wait("página: el proceso web terminó (se cerró de golpe), 3 veces en un minuto; se "
                  "vuelve a la pantalla de carga", 20, loaded)
        self.wait_error_view("La página del panel se cerró 3 veces en un minuto (se cerró de "
                             "golpe).", loaded)
        check(app.alive(), "the application ended")

    def stop_signals(self):
        for number, name in ((signal.SIGTERM, "SIGTERM"), (signal.SIGINT, "SIGINT"),
                             (signal.SIGHUP, "SIGHUP")):
            app = self.launch(name.lower())
            self.wait(f"página: cargada {self.page}")
            x, y = (100, 80) if number != signal.SIGINT else (160, 120)
            web = [processes.identity(pid) for pid in processes.web_processes(app.pid)]
            check(web, "no web process runs the page")
            self.stack.xdotool("windowmove", "--sync", str(self.window), str(x), str(y))
            app.proc.send_signal(number)
            status = app.wait_exit(20)
            check(status == 0, f"{name}: exit status {status}")
            lines = [line for line in self.lines() if line.startswith("se cierra")]
            check(lines == [f"se cierra: señal {name}"], f"{name}: {lines}")
            entry = (self.stack.window_state() or {}).get("main", {})
            check((entry.get("x"), entry.get("y")) == (x, y),
                  f"{name}: saved position {entry.get('x')}, {entry.get('y')}, not {x}, {y}")
            left = [pid for pid, started in web if processes.still_runs((pid, started))]
            check(not left, f"{name}: web processes still run: {left}")
            self.app = None

    def fatal_signals(self):
        for number, name in ((signal.SIGSEGV, "SIGSEGV"), (signal.SIGABRT, "SIGABRT"),
                             (signal.SIGBUS, "SIGBUS"), (signal.SIGFPE, "SIGFPE"),
                             (signal.SIGILL, "SIGILL")):
            app = self.launch(name.lower())
            self.wait(f"página: cargada {self.page}")
            os.kill(app.pid, number)
            status = app.wait_exit(20)
            check(status == -number, f"{name}: exit status {status}")
            last = self.stack.log.messages()[-1]
            check(last == f"se cierra de golpe: señal {name}", f"{name}: the last line is {last!r}")
            self.app = None


class LostConnections(Group):
    """The session bus, then the display, taken away from a running application; each on a Stack
    of its own, which the loss leaves unusable."""

    name = "lost connections"

    def checks(self):
        return [
            ("the session bus lost: one line, exit 1", self.bus_lost),
            ("the display lost: one line, the window state saved, exit 1", self.display_lost),
        ]

    def bus_lost(self):
        with Stack(self.build_dir, self.root, "bus-lost") as stack:
            app = stack.start_app("bus-lost")
            app.main_window()
            stack.log.wait_for(lambda line: line.startswith(f"página: cargada {BOOT_PAGE}"))
            daemons = [pid for pid in processes.descendants(stack._bus.pid)
                       if processes.name(pid) == "dbus-daemon"]
            check(daemons, "no bus daemon found")
            for pid in daemons:
                os.kill(pid, signal.SIGKILL)
            status = app.wait_exit(20)
            check(status == 1, f"exit status {status}")
            lines = [line for line in stack.log.messages() if line.startswith("se cierra")]
            check(lines == ["se cierra: se perdió la conexión con el bus de sesión"], f"{lines}")

    def display_lost(self):
        with Stack(self.build_dir, self.root, "display-lost") as stack:
            app = stack.start_app("display-lost")
            window = app.main_window()
            stack.log.wait_for(lambda line: line.startswith(f"página: cargada {BOOT_PAGE}"))
            stack.xdotool("windowmove", "--sync", str(window), "140", "110")
            state_file = os.path.join(stack.support_folder, ".window-state.json")
            wait_until(lambda: (stack.window_state() or {}).get("main", {}).get("x") == 140, 20,
                       "the move in .window-state.json")
            # Written again on the way out, from what the application still knows.
            os.remove(state_file)
            display = stack.display
            stack._xvfb.kill()
            stack._xvfb.wait(10)
            status = app.wait_exit(20)
            check(status == 1, f"exit status {status}")
            lines = [line for line in stack.log.messages() if line.startswith("se cierra")]
            check(lines == [f"se cierra: se perdió la conexión con la pantalla {display}"],
                  f"{lines}")
            entry = (stack.window_state() or {}).get("main", {})
            check((entry.get("x"), entry.get("y")) == (140, 110),
                  f"saved position {entry.get('x')}, {entry.get('y')}")


GROUPS = [Recovery, LostConnections]
