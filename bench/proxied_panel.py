"""The substitute panel (BUILD/tramil-dev-panel) behind a recording proxy, as the window benches
use it: the proxy notes when the panel's document and Tramil's probes are asked for and answered,
and who asked for each of the panel's documents; it adds a script to the document that reports its
load event, the same for every program. The document asked for as WORK_PAGE (the panel's own
address with a query) is the same document with Tramil's idle work added (page_work.py), for a
browser that is to do that work in its page, on the panel's origin."""

import http.client
import http.server
import os
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import harness  # noqa: E402
from pages import LoopbackServer  # noqa: E402
sys.path.insert(0, HERE)
from page_work import work_script  # noqa: E402

LOADED_PATH = "/__bench_loaded"
LOAD_BEACON = (b"<script>addEventListener('load', () => fetch('" + LOADED_PATH.encode() +
               b"', {cache: 'no-store'}));</script>")
WORK_QUERY = "bench-work"
WORK_PAGE = "/?" + WORK_QUERY


def requester(user_agent):
    """Who sent a request, from its User-Agent: Chromium's page, a WebKit page, or a client that
    names itself otherwise or not at all (Tramil's poller)."""
    if "Chrome/" in user_agent:
        return "chromium"
    return "webkit" if "Mozilla" in user_agent else "client"


def request_event(path, user_agent):
    """The recorder's event for any request that reaches the panel: "PATH by WHO"."""
    return f"{path} by {requester(user_agent)}"


def now_ns():
    return time.monotonic_ns()


class Recorder:
    def __init__(self):
        self.lock = threading.Lock()
        self.events = []  # (ns, what)

    def note(self, what):
        with self.lock:
            self.events.append((now_ns(), what))

    def since(self, start_ns):
        with self.lock:
            return [e for e in self.events if e[0] >= start_ns]


def _proxy_handler(upstream_port, recorder, work):
    class Proxy(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def do_GET(self):  # noqa: N802
            if self.path.startswith(LOADED_PATH):
                recorder.note("loaded")
                self.send_response(204)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            user_agent = self.headers.get("User-Agent", "")
            with_work = self.path == WORK_PAGE
            path = "/" if with_work else self.path
            # Browsers name themselves; Tramil's probes of the panel do not.
            page = path == "/" and "Mozilla" in user_agent
            recorder.note(request_event(path, user_agent))
            if path == "/":
                recorder.note("document requested" if page else "probe requested")
            upstream = http.client.HTTPConnection("127.0.0.1", upstream_port, timeout=30)
            try:
                upstream.request("GET", path)
                answer = upstream.getresponse()
                body = answer.read()
                headers = [(k, v) for k, v in answer.getheaders()
                           if k.lower() not in ("content-length", "transfer-encoding",
                                                "connection")]
                if page and b"</body>" in body:
                    added = LOAD_BEACON + (work if with_work else b"")
                    body = body.replace(b"</body>", added + b"</body>", 1)
                self.send_response(answer.status)
                for k, v in headers:
                    self.send_header(k, v)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)
                if path == "/":
                    recorder.note("document served" if page else "probe answered")
            finally:
                upstream.close()

        def handle(self):
            try:
                super().handle()
            except (ConnectionResetError, BrokenPipeError):
                pass  # a program stopped while its connection was open

        def log_message(self, *_):
            pass

    return Proxy


class ProxiedPanel:
    """The substitute panel of the build folder `build`, with a HOME of its own under `root`,
    and the proxy before it, from __enter__ to __exit__; `url` is the proxy's address and
    `recorder` holds what it saw."""

    def __init__(self, build, root):
        self.build = build
        self.root = root
        self.recorder = Recorder()
        self.url = None
        self._panel = None
        self._proxy = None

    def __enter__(self):
        home = os.path.join(self.root, "panel-home")
        os.makedirs(home)
        self._panel = subprocess.Popen(
            [os.path.join(self.build, "tramil-dev-panel"), "--port", "0", "--control-port", "0",
             "--step-seconds", "0", "--no-install"],
            env=dict(os.environ, HOME=home), stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL, text=True)
        try:
            upstream_port = int(
                self._panel.stdout.readline().strip().rstrip("/").rsplit(":", 1)[1])
            self._proxy = LoopbackServer(
                "127.0.0.1", 0,
                _proxy_handler(upstream_port, self.recorder, work_script().encode())).start()
            self.url = f"http://localhost:{self._proxy.port}"
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *_):
        if self._proxy:
            self._proxy.stop()
        harness._stop_process(self._panel)
        self._panel.stdout.close()
