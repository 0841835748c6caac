"""What the web engine does on a page's behalf beside the navigations the guard decides, tried as
a panel page (or a frame inside it) would: connections to an outside host before the guard
decides (the preconnect of a clicked or hovered link, `<a ping>`, resource hints), frames of
other ports and subdomains that set `document.domain` to reach the panel's commands, and a web
process that loads the module of another build (an upgrade while Tramil runs). The outside host
is a server on 127.0.0.2 that counts TCP connections, not only requests."""

import json
import os
import socket
import subprocess
import threading
import time
import urllib.parse

from harness import (DEBIAN_PYTHON, Group, LineChild, SharedStack, check,
                     shown_notifications, wait_until)
from tests_commands import RecordingOpen
from tests_navigation_guard import (GuardPanel, GuardStack, check_call_fails_at_once,
                                    executable_copy, said)

# How long the engine gets after the last step of a case to open a connection it was going to.
SETTLE = 1.5  # s


class ConnectionCounter:
    """A TCP server on 127.0.0.2 that counts the connections made to it, keeps what each sent
    first (an HTTP request line, a TLS ClientHello), and answers a bare HTTP 204."""

    def __init__(self):
        self._socket = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self._socket.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self._socket.bind(("127.0.0.2", 0))
        self._socket.listen(64)
        self.port = self._socket.getsockname()[1]
        self.origin = f"http://127.0.0.2:{self.port}"
        self.secure_origin = f"https://127.0.0.2:{self.port}"
        self._lock = threading.Lock()
        self._firsts = []
        self._stopping = False
        self._thread = threading.Thread(target=self._accept, daemon=True)

    def _accept(self):
        while True:
            try:
                connection, _ = self._socket.accept()
            except OSError:
                return
            if self._stopping:
                connection.close()
                return
            connection.settimeout(0.5)
            try:
                first = connection.recv(200)
            except OSError:
                first = b""
            with self._lock:
                self._firsts.append(first)
            try:
                connection.sendall(b"HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n")
            except OSError:
                pass
            connection.close()

    def connections(self):
        with self._lock:
            return list(self._firsts)

    # What GuardStack's checks read of the outside site.
    def seen(self):
        return self.connections()

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *_):
        self._stopping = True
        # A connection of our own wakes accept() so that the thread ends.
        try:
            socket.create_connection(("127.0.0.2", self.port), 2).close()
        except OSError:
            pass
        self._thread.join(10)
        self._socket.close()


class SideDoorStack(GuardStack):
    """The guard's panel at http://localhost:PORT (a host name whose suffix pages could share
    through document.domain), the counting outside host, a recording `open`, and frame hosts:
    another port of localhost, and 127.0.0.2."""

    def ready(self):
        self.outside = self.stack.enter(ConnectionCounter())
        self.panel = self.stack.enter(GuardPanel(self.outside))
        self.panel.url = f"http://localhost:{self.panel.port}"
        self.other_port = self.stack.enter(GuardPanel(self.outside))
        self.other_site = self.stack.enter(GuardPanel(self.outside, host="127.0.0.2"))
        self.open = RecordingOpen(self.stack)
        self.app = self.stack.start_app(extra_env={"PANEL_URL": self.panel.url},
                                        executable=self.executable)
        self.window = self.app.main_window()
        self.stack.log.wait_for(f"página: cargada {self.panel.url}/", 60)
        self.panel.wait_polls_from(f"{self.panel.url}/", 0, 1)

    def check_no_connection(self, what, mark=0):
        time.sleep(SETTLE)
        made = self.outside.connections()[mark:]
        check(made == [], f"{what}: {len(made)} connections to the outside host, first bytes "
                          f"{[first[:40] for first in made]}")


def answers(server, prefix):
    """What pages sent back as GET {prefix}{JSON} to `server`, decoded."""
    return [json.loads(urllib.parse.unquote(path[len(prefix):]))
            for path in list(server.served) if path.startswith(prefix)]


# A frame that joins the top document's domain, then tries the panel's bridge through `top`.
ATTACK_FRAME = """<!doctype html><meta charset='utf-8'><title>marco</title><script>
const result = {};
try { document.domain = 'localhost'; result.set = 'ok'; }
catch (error) { result.set = error.name; }
try {
  top.__TRAMIL__.invoke('show_in_finder', { target: 'library' }).then(
    (reply) => fetch('/respuesta-marco/' + encodeURIComponent(JSON.stringify({ reply }))),
    (error) => fetch('/respuesta-marco/' + encodeURIComponent(JSON.stringify(
      { rejected: String(error) }))));
  result.call = 'called';
} catch (error) { result.call = error.name; }
fetch('/informe/' + encodeURIComponent(JSON.stringify(result)));
</script>"""

# Run in the panel page: what setting document.domain gives there and in a fresh about:blank
# frame of its own (whose prototypes are a second copy), then the bridge as the panel itself
# calls it, which must still answer.
TOP_SETS_DOMAIN = """(async () => {
  const result = {};
  try { document.domain = 'localhost'; result.top = 'ok'; }
  catch (error) { result.top = error.name; }
  const blank = document.createElement('iframe');
  document.body.append(blank);
  try {
    const setter = Object.getOwnPropertyDescriptor(
      blank.contentWindow.Document.prototype, 'domain').set;
    setter.call(document, 'localhost');
    result.borrowed = 'ok';
  } catch (error) { result.borrowed = error.name; }
  try {
    Object.defineProperty(Document.prototype, 'domain', { set() {} });
    result.redefined = 'ok';
  } catch (error) { result.redefined = error.name; }
  result.domain = document.domain;
  try {
    await window.__TRAMIL__.invoke('show_in_finder', { target: 'library' });
    result.own_call = 'answered';
  } catch (error) { result.own_call = 'rejected: ' + String(error); }
  fetch('/informe-arriba/' + encodeURIComponent(JSON.stringify(result)));
})()"""


class SideDoors(SharedStack):
    name = "engine side doors"
    folder = "side-doors"
    make = SideDoorStack

    def checks(self):
        return [
            ("a clicked or hovered outside link goes to the browser with no connection to its "
             "host, for http and https", self.clicks),
            ("<a ping> sends nothing, for an allowed link and for one handed to the browser",
             self.pings),
            ("resource hints of the page open no connection", self.hints),
            ("document.domain cannot be set in the panel's pages, nor through a frame's copy of "
             "its setter; the panel's own calls still answer", self.domain_locked),
            ("frames of another port, a subdomain of localhost and another site cannot reach the "
             "panel's commands through top", self.frames_refused),
        ]

    def clicks(self):
        g = self.stack
        mark = len(g.messages())
        x, y, width, height = g.stack.geometry(g.window)
        # Hovering first, as a person does, then the click on the page-wide link.
        for step in range(5):
            g.stack.xdotool("mousemove", "--sync", str(x + width // 3 + step * 20),
                            str(y + height // 2))
        time.sleep(0.5)
        g.stack.xdotool("click", "1")
        g.stack.log.wait_for(said("al navegador: http://127.0.0.2"), 30, start=mark)
        wait_until(lambda: g.open.calls(), 20, "the browser")
        g.check_no_connection("a real click")
        for scheme_origin, line in ((g.outside.origin, "al navegador: http://127.0.0.2"),
                                    (g.outside.secure_origin, "al navegador: https://127.0.0.2")):
            opened = len(g.open.calls())
            step = len(g.messages())
            g.panel.run("const a = document.createElement('a'); "
                        f"a.href = '{scheme_origin}/pulsado'; document.body.append(a); a.click();")
            g.stack.log.wait_for(said(line), 30, start=step)
            wait_until(lambda: len(g.open.calls()) > opened, 20, "the browser")
            check(g.open.calls()[opened:] == [[f"{scheme_origin}/pulsado"]],
                  f"open calls {g.open.calls()[opened:]}")
            g.check_no_connection(f"a.click() to {scheme_origin}")
        g.check_stays(mark, "clicks")

    def pings(self):
        g = self.stack
        site = g.outside.origin
        cases = [
            ("an allowed link", f"{g.panel.url}/otra", f"página: cargada {g.panel.url}/otra"),
            ("a link to the browser", f"{site}/destino", "al navegador: http://127.0.0.2"),
        ]
        for name, href, line in cases:
            mark = len(g.messages())
            connections = len(g.outside.connections())
            g.panel.run("const a = document.createElement('a'); "
                        f"a.href = '{href}'; a.ping = '{site}/ping'; "
                        "document.body.append(a); a.click();")
            g.stack.log.wait_for(said(line), 30, start=mark)
            g.check_no_connection(f"ping on {name}", connections)
            if href.startswith(g.panel.url):
                g.panel.wait_polls_from(href, 0, 1)
                # Back to the driver page for the next checks.
                g.panel.run("location.href = '/'")
                g.stack.log.wait_for(f"página: cargada {g.panel.url}/", 30, start=mark)
                g.panel.wait_polls_from(f"{g.panel.url}/", len(g.panel.polls()), 1)

    def hints(self):
        g = self.stack
        site = g.outside.origin
        connections = len(g.outside.connections())
        g.panel.run("for (const rel of ['preconnect', 'dns-prefetch']) { "
                    "const l = document.createElement('link'); l.rel = rel; "
                    f"l.href = '{site}/'; document.head.append(l); }}")
        g.check_no_connection("preconnect and dns-prefetch links", connections)

    def domain_locked(self):
        g = self.stack
        g.panel.run(TOP_SETS_DOMAIN)
        found = wait_until(lambda: answers(g.panel, "/informe-arriba/"), 30, "the page's answer")
        result = found[0]
        check(result["top"] == "SecurityError", f"setting document.domain: {result}")
        check(result["borrowed"] == "SecurityError", f"a frame's setter: {result}")
        check(result["redefined"] == "TypeError", f"redefining the accessor: {result}")
        check(result["domain"] == "localhost", f"document.domain reads {result['domain']!r}")
        check(result["own_call"] != "rejected: Error: command show_in_finder failed",
              f"the panel's own call was not relayed: {result}")

    def frames_refused(self):
        g = self.stack
        frames = [
            ("another port of localhost", g.other_port, f"http://localhost:{g.other_port.port}"),
            ("a subdomain of localhost", g.panel, f"http://a.localhost:{g.panel.port}"),
            ("another site", g.other_site, g.other_site.url),
        ]
        # The attack as a page would mount it: the top document joins the shared suffix first
        # (which now throws), then embeds the frame.
        for _, server, origin in frames:
            server.pages["/marco-ataque"] = ATTACK_FRAME
        mark = len(g.messages())
        for name, server, origin in frames:
            g.panel.run("try { document.domain = 'localhost'; } catch (_) {} "
                        "const f = document.createElement('iframe'); "
                        f"f.src = '{origin}/marco-ataque'; document.body.append(f);")
            found = wait_until(lambda: answers(server, "/informe/"), 30, f"{name}: the frame")
            result = found[-1]
            check(result["call"] == "SecurityError", f"{name}: top's bridge {result}")
        time.sleep(SETTLE)
        for name, server, _ in frames:
            got = answers(server, "/respuesta-marco/")
            check(got == [], f"{name}: the frame's call was answered: {got}")
        later = g.messages()[mark:]
        check(not any(m.startswith("Finder: ") for m in later), f"a command ran: {later}")


class OtherBuildModule(Group):
    """A copy of the executable whose web processes find the module of another build beside it,
    as after an upgrade of the package while Tramil runs."""

    name = "navigation with another build's module"

    def checks(self):
        return [("a module of another build counts as none: one line says Tramil was updated, "
                 "the window refuses other origins itself, the bridge's calls fail",
                 self.other_build)]

    def other_build(self):
        other = os.path.join(self.build_dir, "tests", "other-build", "lib", "tramil",
                             "web-extensions", "tramil-navigation.so")
        executable = executable_copy(self.build_dir, os.path.join(self.root, "otra-compilacion"),
                                     other)
        with GuardStack(self.build_dir, self.root, "navigation-other-build",
                        executable=executable) as g:
            updated = [m for m in g.messages() if m.startswith("ventana: Tramil se actualizó")]
            check(len(updated) == 1, f"update lines {updated}")
            check("-otra" in updated[0], f"the line does not name the module's build: {updated}")
            missing = [m for m in g.messages()
                       if m.startswith("ventana: el módulo de navegación no corre")]
            check(missing == [], f"a second line about the module: {missing}")
            site = g.outside.origin
            mark = len(g.messages())
            g.panel.run(f"location.href = '{site}/guion'")
            g.stack.log.wait_for(said("navegación bloqueada: http://127.0.0.2"), 30, start=mark)
            g.check_stays(mark, "scripted location")
            g.check_nothing_outside("scripted location")
            check_call_fails_at_once(g, "with another build's module")


class StandIn(LineChild):
    """other_instance.py on the Stack's bus, as a running Tramil of another build."""

    def __init__(self, stack, identity):
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "other_instance.py")
        super().__init__(subprocess.Popen(
            [DEBIAN_PYTHON, script] + ([identity] if identity else []), env=stack.env(),
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
            stderr=open(os.path.join(stack.dir, "other.err"), "a")))
        self.expect("ready")


class AnotherBuildRunning(SharedStack):
    """A second start that finds Tramil of another build running (the package was upgraded
    while it ran): one that answers its identity, and one from before builds told it."""

    name = "second start with another build running"
    folder = "another-build-running"

    def checks(self):
        return [("the second start says which build runs, notifies, and shows the running "
                 "window", self.told)]

    def told(self):
        cases = [
            ("a build that tells its identity", "0.1.99+otra", "la compilación 0.1.99+otra"),
            ("a build from before builds told it", None, "una compilación anterior"),
        ]
        for name, identity, which in cases:
            stand_in = StandIn(self.stack, identity)
            try:
                mark = len(self.stack.log.messages())
                second = self.stack.start_app("second")
                code = second.wait_exit(30)
                check(code == 0, f"{name}: the second start ended with {code}")
                stand_in.expect("activated")
                line = self.stack.log.wait_for(
                    lambda m: m.startswith("segunda apertura: ya corre Tramil de "), 10, mark)
                said = self.stack.log.messages()[line]
                check(f"ya corre Tramil de {which} (esta es " in said, f"{name}: {said!r}")
                check(said.endswith("se muestra su ventana. Para usar esta, sal de Tramil y "
                                    "vuelve a abrirlo"), f"{name}: {said!r}")
                wait_until(lambda: [n for n in shown_notifications(self.stack)
                                    if n[0] == "Tramil ya está abierto en otra versión"],
                           20, f"{name}: the notification")
            finally:
                stand_in.close()


GROUPS = [SideDoors, OtherBuildModule, AnotherBuildRunning]
