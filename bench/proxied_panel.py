"""The substitute panel (BUILD/tramil-dev-panel) behind a recording proxy, as the window benches
use it: the proxy notes when the panel's document and Tramil's probes are asked for and answered,
and adds a script to the document that reports its load event, the same for every program."""

import http.client
import http.server
import threading
import time

LOADED_PATH = "/__bench_loaded"
LOAD_BEACON = (b"<script>addEventListener('load', () => fetch('" + LOADED_PATH.encode() +
               b"', {cache: 'no-store'}));</script>")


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


def start_proxy(upstream_port, recorder):
    class Proxy(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def do_GET(self):  # noqa: N802
            if self.path.startswith(LOADED_PATH):
                recorder.note("loaded")
                self.send_response(204)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            # Browsers name themselves; Tramil's probes of the panel do not.
            page = self.path == "/" and "Mozilla" in self.headers.get("User-Agent", "")
            if self.path == "/":
                recorder.note("document requested" if page else "probe requested")
            upstream = http.client.HTTPConnection("127.0.0.1", upstream_port, timeout=30)
            try:
                upstream.request("GET", self.path)
                answer = upstream.getresponse()
                body = answer.read()
                headers = [(k, v) for k, v in answer.getheaders()
                           if k.lower() not in ("content-length", "transfer-encoding",
                                                "connection")]
                if page and b"</body>" in body:
                    body = body.replace(b"</body>", LOAD_BEACON + b"</body>", 1)
                self.send_response(answer.status)
                for k, v in headers:
                    self.send_header(k, v)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)
                if self.path == "/":
                    recorder.note("document served" if page else "probe answered")
            finally:
                upstream.close()

        def log_message(self, *_):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Proxy)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server
