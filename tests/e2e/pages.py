"""Loopback web servers for the desktop layer's tests: fixed pages by path, and /report, where
pages post what they saw as JSON ({"name": ..., "value": ...}). Each server runs on its own
thread and is stopped (and its thread joined) by the test that started it."""

import http.server
import json
import threading

from harness import wait_until


class LoopbackServer:
    """An HTTP server of the tests' own on a loopback address (port 0: any free one), serving
    `handler` from a thread of its own between __enter__ (or start) and __exit__ (or stop)."""

    def __init__(self, host, port, handler):
        self._httpd = http.server.ThreadingHTTPServer((host, port), handler)
        self._httpd.daemon_threads = True
        self.port = self._httpd.server_address[1]
        self._thread = threading.Thread(target=self._httpd.serve_forever, daemon=True)

    def start(self):
        self._thread.start()
        return self

    def stop(self):
        self._httpd.shutdown()
        self._httpd.server_close()
        self._thread.join(10)

    def __enter__(self):
        return self.start()

    def __exit__(self, *_):
        self.stop()


class PageReports:
    """What pages posted to /report, by name; a post that is not JSON is kept as the report
    "unreadable"."""

    def __init__(self):
        self._lock = threading.Lock()
        self._reports = []

    def add(self, data):
        try:
            report = json.loads(data)
        except ValueError:
            report = {"name": "unreadable", "value": data.decode("utf-8", "replace")}
        with self._lock:
            self._reports.append(report)

    def values(self, name):
        with self._lock:
            return [r.get("value") for r in self._reports if r.get("name") == name]


class PageServer(LoopbackServer):
    def __init__(self, host, port, pages):
        self.pages = pages  # path -> (content type, text)
        self._reports = PageReports()
        self._requests = []  # the headers of each GET, in order
        self._requests_lock = threading.Lock()
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                with server._requests_lock:
                    server._requests.append(dict(self.headers.items()))
                path = self.path.split("?", 1)[0]
                if path not in server.pages:
                    self.send_error(404)
                    return
                kind, text = server.pages[path]
                body = text.encode("utf-8")
                self.send_response(200)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                server._reports.add(self.rfile.read(length))
                self.send_response(204)
                self.end_headers()

            def log_message(self, *_):
                pass

        super().__init__(host, port, Handler)

    def reports(self, name):
        return self._reports.values(name)

    def requests(self):
        """The headers of the GET requests that came since the last call, in order."""
        with self._requests_lock:
            requests, self._requests = self._requests, []
        return requests

    def wait_report(self, name, timeout=30):
        return wait_until(lambda: self.reports(name)[:1], timeout, f"the page report {name!r}")[0]


REPORT_SCRIPT = """
const report = (name, value) =>
  fetch('/report', { method: 'POST', body: JSON.stringify({ name, value }) });
const outcome = async (promise) => {
  try { return { ok: true, value: await promise }; }
  catch (error) { return { ok: false, type: typeof error, value: String(error) }; }
};
const call = (command, args) => window.__TRAMIL__
  ? outcome(window.__TRAMIL__.invoke(command, args))
  : Promise.resolve({ ok: false, type: 'no bridge' });
"""


def html(body, script=""):
    return ("text/html; charset=utf-8",
            "<!doctype html><html><head><meta charset='utf-8'><title>page</title></head><body>"
            f"{body}<script>{REPORT_SCRIPT}{script}</script></body></html>")
