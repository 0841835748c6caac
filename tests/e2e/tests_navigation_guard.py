"""The navigation guard where the engine would otherwise act without a word: redirect hops and
scripted navigations to local schemes, ftp:, the boot page's scheme and restricted ports; windows
that scripts open without a click; hand-offs to the browser in bursts; addresses and files dropped
on the window from a window of the test's own; and a copy of the executable whose web processes
run without the navigation module. The panel is a driver page of the test's own (PANEL_URL) that
runs the scripts the test gives it; the other site is a recording server on 127.0.0.2 that must
never see a request."""

import http.server
import os
import shutil
import signal
import subprocess
import threading
import urllib.parse

import processes
from harness import DEBIAN_PYTHON, Group, LineChild, SharedStack, check, wait_until
from pages import LoopbackServer
from tests_commands import RecordingOpen
from tests_navigation import OutsideSite

DRIVER = """<!doctype html><html><head><meta charset='utf-8'><title>guardia</title></head><body>
<a id='fuera' href='{outside}/enlace' style='display: block; width: 100vw; height: 100vh'>fuera</a>
<script>
const poll = async () => {{
  try {{
    const answer = await fetch('/accion?en=' + encodeURIComponent(location.href));
    const code = await answer.text();
    if (code) (0, eval)(code);
  }} catch (_) {{}}
  setTimeout(poll, 100);
}};
poll();
</script></body></html>"""

# A page that sends itself to about:blank as soon as it loads, every time it loads.
TO_ABOUT = ("<!doctype html><meta charset='utf-8'><title>bucle</title>"
            "<script>location.href = 'about:blank'</script>")


def said(line):
    """Accepts `line`, or the log's folded report of it repeated ("se repitió N veces más: …")."""
    return lambda m: m == line or (m.startswith("se repitió ") and m.endswith(": " + line))


def occurrences(messages, line):
    """How many times `line` was logged, its folded repetitions counted."""
    total = 0
    for m in messages:
        if m == line:
            total += 1
        elif m.startswith("se repitió ") and m.endswith(": " + line):
            total += int(m.split()[2])
    return total


class GuardPanel(LoopbackServer):
    """The panel: the driver page at / (and /otra), the scripts it runs queued by the test,
    redirects at /r/NAME, /bucle, and the test's own pages (`pages`, path → HTML). It listens on
    `host`; every path asked for is counted in `served`."""

    def __init__(self, outside, host="127.0.0.1"):
        self.outside = outside
        self.redirects = {}
        self.pages = {}
        self._actions = []
        self._polls = []  # the page's address at each poll
        self.served = {}
        self._lock = threading.Lock()
        panel = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def _send(self, status, body=b"", kind="text/html; charset=utf-8", headers=()):
                self.send_response(status)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                for name, value in headers:
                    self.send_header(name, value)
                self.end_headers()
                self.wfile.write(body)

            def do_GET(self):
                path, _, query = self.path.partition("?")
                with panel._lock:
                    panel.served[path] = panel.served.get(path, 0) + 1
                if path == "/accion":
                    where = urllib.parse.parse_qs(query).get("en", [""])[0]
                    with panel._lock:
                        panel._polls.append(where)
                        code = panel._actions.pop(0) if panel._actions else ""
                    self._send(200, code.encode(), "text/javascript")
                elif path in ("/", "/otra"):
                    self._send(200, DRIVER.format(outside=panel.outside.origin).encode())
                elif path == "/bucle":
                    self._send(200, TO_ABOUT.encode())
                elif path in panel.pages:
                    self._send(200, panel.pages[path].encode())
                elif path.startswith("/r/") and path[3:] in panel.redirects:
                    self._send(302, headers=[("Location", panel.redirects[path[3:]])])
                else:
                    self._send(404)

            def log_message(self, *_):
                pass

        super().__init__(host, 0, Handler)
        self.url = f"http://{host}:{self.port}"

    def run(self, code):
        """Has the page run `code`; returns once the page took it."""
        with self._lock:
            self._actions.append(code)
        wait_until(lambda: not self._pending(), 30, f"the page to take {code!r}")
        return len(self.polls())

    def _pending(self):
        with self._lock:
            return bool(self._actions)

    def polls(self):
        with self._lock:
            return list(self._polls)

    def wait_polls_from(self, address, after, count=3):
        """Waits until the page, at `address`, has polled `count` more times after poll number
        `after`: it is there and its scripts run."""
        wait_until(lambda: self.polls()[after:].count(address) >= count, 30,
                   f"the page to keep running at {address}")


class GuardStack(SharedStack):
    """A Stack with the outside site, the guard panel, a recording `open` and the application."""

    def __init__(self, build_dir, root, folder, executable=None):
        super().__init__(build_dir, root, folder)
        self.executable = executable

    def ready(self):
        self.outside = self.stack.enter(OutsideSite())
        self.panel = self.stack.enter(GuardPanel(self.outside))
        self.open = RecordingOpen(self.stack)
        self.app = self.stack.start_app(extra_env={"PANEL_URL": self.panel.url},
                                        executable=self.executable)
        self.window = self.app.main_window()
        self.stack.log.wait_for(f"página: cargada {self.panel.url}/", 60)
        self.panel.wait_polls_from(f"{self.panel.url}/", 0, 1)

    def messages(self):
        return self.stack.log.messages()

    def check_nothing_outside(self, what):
        check(self.outside.seen() == [], f"{what}: the other site got {self.outside.seen()}")

    def check_stays(self, mark, what):
        """The page still runs at the panel, the window showed nothing else since `mark`, and
        the application was not restarted for it."""
        self.panel.wait_polls_from(f"{self.panel.url}/", len(self.panel.polls()))
        later = self.messages()[mark:]
        started = [m for m in later if m.startswith("página: empieza a cargar ")
                   and not m.startswith(f"página: empieza a cargar {self.panel.url}/")]
        check(started == [], f"{what}: the window loaded {started}")
        check(not any(m.startswith(("arranca Tramil", "ventana: está en pantalla y no pinta"))
                      for m in later), f"{what}: the page stopped painting or Tramil restarted")


class NavigationGuard(SharedStack):
    name = "navigation guard"
    folder = "navigation-guard"
    make = GuardStack

    def checks(self):
        return [
            ("redirects to local schemes, ftp:, the boot page and restricted ports are refused "
             "with their line; the page stays", self.redirects),
            ("scripts sending the page to file: and data: are refused with their line",
             self.scripted),
            ("windows that scripts open without a click go to the browser or are refused, "
             "with their line", self.new_windows),
            ("a page that sends itself to about: at every load is left once, never in a loop",
             self.about_loop),
            ("the web process that replaces a killed one greets its page too", self.replaced),
        ]

    def _refusals(self, cases):
        g = self.stack
        for name, code, line in cases:
            mark = len(g.messages())
            g.panel.run(code)
            g.stack.log.wait_for(said(line), 30, start=mark)
            g.check_stays(mark, name)
            later = g.messages()[mark:]
            count = occurrences(later, line)
            check(count == 1, f"{name}: {count} lines {line!r}")
            check(not any(m.startswith("al navegador: ") for m in later),
                  f"{name}: handed to the browser")
        g.check_nothing_outside("refusals")
        check(g.open.calls() == [], f"the browser was opened: {g.open.calls()}")

    def redirects(self):
        g = self.stack
        greeted = [m for m in g.messages() if m.startswith("ventana: el módulo de navegación")]
        check(greeted == [], f"the module was not known to run: {greeted}")
        g.panel.redirects.update({
            "data": "data:text/html,<p>hola</p>",
            "about": "about:blank",
            "blob": "blob:http://127.0.0.2/x",
            "javascript": "javascript:document.title='cambiado'",
            "ftp": f"ftp://127.0.0.2:{g.outside.origin.rsplit(':', 1)[1]}/x",
            "arranque": "tramil://localhost/",
            "puerto": "http://127.0.0.2:6000/",
        })
        self._refusals([
            (f"redirect to {target}", f"location.href = '/r/{target}'", line)
            for target, line in (("data", "navegación bloqueada: data:"),
                                 ("about", "navegación bloqueada: about:"),
                                 ("blob", "navegación bloqueada: blob:"),
                                 ("javascript", "navegación bloqueada: javascript:"),
                                 ("ftp", "navegación bloqueada: ftp:"),
                                 ("arranque", "navegación bloqueada: tramil://localhost"),
                                 ("puerto", "navegación bloqueada: http://127.0.0.2"))])

    def scripted(self):
        self._refusals([
            ("location to file:", "location.href = 'file:///etc/hostname'",
             "navegación bloqueada: file://"),
            ("location to data:", "location.href = 'data:text/html,hola'",
             "navegación bloqueada: data:"),
        ])

    def new_windows(self):
        g = self.stack
        site = g.outside.origin
        cases = [
            ("window.open", f"window.open('{site}/ventana')", "al navegador: http://127.0.0.2",
             f"{site}/ventana"),
            ("form.submit() with target _blank",
             "const f = document.createElement('form'); f.method = 'post'; "
             f"f.action = '{site}/formulario'; f.target = '_blank'; "
             "const i = document.createElement('input'); i.name = 'campo'; i.value = 'secreto'; "
             "f.append(i); document.body.append(f); f.submit();",
             "al navegador: http://127.0.0.2", f"{site}/formulario"),
            ("window.open to file:", "window.open('file:///etc/hostname')",
             "ventana nueva bloqueada: file://", None),
        ]
        for name, code, line, opened_url in cases:
            opened = len(g.open.calls())
            mark = len(g.messages())
            g.panel.run(code)
            g.stack.log.wait_for(said(line), 30, start=mark)
            if opened_url:
                wait_until(lambda: len(g.open.calls()) > opened, 20, f"{name}: the browser")
                check(g.open.calls()[opened:] == [[opened_url]],
                      f"{name}: open calls {g.open.calls()[opened:]}")
            g.check_stays(mark, name)
            check(len(g.open.calls()) == opened + (1 if opened_url else 0),
                  f"{name}: open calls {g.open.calls()[opened:]}")
        g.check_nothing_outside("new windows")

    def about_loop(self):
        g = self.stack
        line = "navegación bloqueada: about:"
        mark = len(g.messages())
        g.panel.run("location.href = '/bucle'")
        # Refused, left (back to /bucle, which sends itself away again), refused and kept.
        wait_until(lambda: occurrences(g.messages()[mark:], line) >= 2, 30, "the second refusal")
        check(g.panel.served.get("/bucle") == 2, f"/bucle served {g.panel.served.get('/bucle')}")
        # The panel comes back through «Recargar»; by then a loop would have gone round again.
        reload_mark = len(g.messages())
        g.stack.xdotool("windowfocus", "--sync", str(g.window))
        g.stack.xdotool("key", "--clearmodifiers", "ctrl+r")
        g.stack.log.wait_for(f"página: cargada {g.panel.url}/", 60, start=reload_mark)
        check(occurrences(g.messages()[mark:], line) == 2,
              f"{occurrences(g.messages()[mark:], line)} lines {line!r}")
        check(g.panel.served.get("/bucle") == 2, f"/bucle served {g.panel.served.get('/bucle')}")

    def replaced(self):
        g = self.stack
        killed = processes.web_processes(g.app.pid)
        check(killed, "no web process")
        for pid in killed:
            os.kill(pid, signal.SIGKILL)
        wait_until(lambda: not set(processes.web_processes(g.app.pid)) & set(killed), 30,
                   "the web processes to end")
        mark = len(g.messages())
        g.stack.xdotool("windowfocus", "--sync", str(g.window))
        g.stack.xdotool("key", "--clearmodifiers", "ctrl+r")
        g.stack.log.wait_for(f"página: cargada {g.panel.url}/", 60, start=mark)
        polls = len(g.panel.polls())
        g.panel.wait_polls_from(f"{g.panel.url}/", polls, 1)
        # Decided by the module (the browser), not by the window on its own (a refusal).
        opened = len(g.open.calls())
        g.panel.run(f"location.href = '{g.outside.origin}/tras-el-fallo'")
        g.stack.log.wait_for(said("al navegador: http://127.0.0.2"), 30, start=mark)
        wait_until(lambda: len(g.open.calls()) > opened, 20, "the browser")
        greeted = [m for m in g.messages() if m.startswith("ventana: el módulo de navegación")]
        check(greeted == [], f"the new process was not known to run the module: {greeted}")
        g.check_nothing_outside("after the web process was replaced")


class BrowserBursts(SharedStack):
    name = "navigation guard bursts"
    folder = "navigation-bursts"
    make = GuardStack

    def checks(self):
        return [("a burst of hand-offs opens at most 5 and counts the rest in one line",
                 self.burst)]

    def burst(self):
        g = self.stack
        site = g.outside.origin
        mark = len(g.messages())
        g.panel.run(
            f"for (let i = 0; i < 20; i++) window.open('{site}/misma');"
            f"for (let i = 0; i < 20; i++) window.open('{site}/otra-' + i);")
        found = g.stack.log.wait_for(
            lambda m: m.startswith("al navegador: ") and "no se abrieron" in m, 60, start=mark)
        counted = int(g.messages()[found].split()[2])
        handed = occurrences(g.messages()[mark:found], "al navegador: http://127.0.0.2")
        wait_until(lambda: len(g.open.calls()) >= handed, 20, "the browser")
        calls = g.open.calls()
        check(1 <= len(calls) <= 5, f"{len(calls)} open calls: {calls}")
        check(handed == len(calls), f"{handed} lines, {len(calls)} calls")
        check(counted + len(calls) == 40, f"{counted} left out, {len(calls)} opened")
        later = [m for m in g.messages()[mark:] if "no se abrieron" in m]
        check(len(later) == 1, f"left-out lines {later}")
        g.check_nothing_outside("burst")


class DragSource(LineChild):
    """drag_source.py on the Stack's display, offering `address`."""

    def __init__(self, stack, address, text_only=False):
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "drag_source.py")
        super().__init__(subprocess.Popen(
            [DEBIAN_PYTHON, script, "0", "0", address] + (["text"] if text_only else []),
            env=stack.env(), stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
            stderr=open(os.path.join(stack.dir, "drag.err"), "a")))
        self.expect("ready")


class Drops(SharedStack):
    name = "navigation guard drops"
    folder = "navigation-drops"
    make = GuardStack

    def checks(self):
        return [
            ("dropped javascript:, data:, blob:, about: and file: addresses are refused with "
             "their line", self.local),
            ("a dropped outside address goes to the browser, unsent", self.outside),
            ("a dropped file is refused with a line", self.file),
            ("dropped text that reads like a javascript: address runs nothing", self.text),
            # Last: the window then shows another page of the panel.
            ("a dropped address of the panel loads in the window", self.inside),
        ]

    def _drop(self, address, text_only=False):
        """Drags `address` from a window of the test's own onto the middle of the page."""
        g = self.stack
        source = DragSource(g.stack, address, text_only)
        try:
            sx, sy, sw, sh = g.stack.geometry(source_window(g.stack, source))
            x, y, w, h = g.stack.geometry(g.window)
            g.stack.xdotool("mousemove", "--sync", str(sx + sw // 2), str(sy + sh // 2))
            g.stack.xdotool("mousedown", "1")
            tx, ty = x + w // 2, y + h // 2
            for step in range(1, 11):
                g.stack.xdotool("mousemove", "--sync",
                                str(sx + sw // 2 + (tx - sx - sw // 2) * step // 10),
                                str(sy + sh // 2 + (ty - sy - sh // 2) * step // 10))
            # The page answers the pointer's moves over it in its own time; a user's drag lingers
            # over it for a few more before the button is let go.
            for step in range(20):
                g.stack.xdotool("mousemove", "--sync", str(tx + step % 5), str(ty + step % 3))
            g.stack.xdotool("mousemove", "--sync", str(tx), str(ty))
            g.stack.xdotool("mouseup", "1")
            source.expect("ended")
            return source.said
        finally:
            source.close()

    def local(self):
        g = self.stack
        site = g.outside.origin
        cases = [
            (f"javascript:fetch('{site}/soltado');document.title='cambiado'",
             "navegación bloqueada: javascript:"),
            ("data:text/html,<p>soltado</p>", "navegación bloqueada: data:"),
            ("blob:http://127.0.0.2/soltado", "navegación bloqueada: blob:"),
            ("about:blank", "navegación bloqueada: about:"),
        ]
        for address, line in cases:
            mark = len(g.messages())
            self._drop(address)
            g.stack.log.wait_for(said(line), 30, start=mark)
            g.check_stays(mark, address)
        g.check_nothing_outside("dropped local addresses")
        check(g.open.calls() == [], f"the browser was opened: {g.open.calls()}")

    def outside(self):
        g = self.stack
        address = f"{g.outside.origin}/soltado"
        mark = len(g.messages())
        self._drop(address)
        g.stack.log.wait_for(said("al navegador: http://127.0.0.2"), 30, start=mark)
        wait_until(lambda: g.open.calls(), 20, "the browser")
        check(g.open.calls() == [[address]], f"open calls {g.open.calls()}")
        g.check_stays(mark, "outside address")
        g.check_nothing_outside("dropped outside address")

    def file(self):
        g = self.stack
        path = os.path.join(g.stack.dir, "soltado.html")
        with open(path, "w") as f:
            f.write("<p>un archivo</p>")
        mark = len(g.messages())
        self._drop("file://" + path)
        g.stack.log.wait_for("ventana: no se abren archivos soltados", 30, start=mark)
        g.check_stays(mark, "file")

    def inside(self):
        g = self.stack
        mark = len(g.messages())
        self._drop(f"{g.panel.url}/otra")
        g.stack.log.wait_for(f"página: cargada {g.panel.url}/otra", 30, start=mark)
        g.panel.wait_polls_from(f"{g.panel.url}/otra", 0, 1)

    def text(self):
        g = self.stack
        mark = len(g.messages())
        polls = len(g.panel.polls())
        said = self._drop(f"javascript:fetch('{g.outside.origin}/texto-soltado')",
                          text_only=True)
        check("given text/plain" in said, f"the window never took the text: {said}")
        g.check_stays(mark, "dropped text")
        g.panel.wait_polls_from(f"{g.panel.url}/", polls, 10)
        g.check_nothing_outside("dropped text")
        check(not any(m.startswith(("al navegador: ", "navegación bloqueada: "))
                      for m in g.messages()[mark:]), "dropped text reached the policy")


def source_window(stack, source):
    return wait_until(lambda: stack.xdotool_search("--onlyvisible", "--pid", str(source.proc.pid),
                                                   "--name", "origen del arrastre"),
                      20, "the drag source's window")[0]


def executable_copy(build_dir, folder, module=None):
    """A copy of the build's executable in `folder`, which the web processes find no module
    beside (nor under a prefix), or `module` (a path) as the one beside it."""
    os.makedirs(folder, exist_ok=True)
    executable = os.path.join(folder, "tramil")
    shutil.copy2(os.path.join(build_dir, "tramil"), executable)
    if module:
        modules = os.path.join(folder, "lib", "tramil", "web-extensions")
        os.makedirs(modules, exist_ok=True)
        shutil.copy2(module, modules)
    return executable


def check_call_fails_at_once(g, what):
    """The page's call of a command fails at once, with the bridge's own words: nothing relays
    it."""
    g.panel.run("window.__TRAMIL__.invoke('show_in_finder', {}).then("
                "() => fetch('/respuesta/cumplida'), "
                "(e) => fetch('/respuesta/' + encodeURIComponent(String(e))))")
    answered = wait_until(
        lambda: [p for p in g.panel.served.copy() if p.startswith("/respuesta/")], 20,
        "the page's call to be answered")
    check(answered == ["/respuesta/" + urllib.parse.quote("command show_in_finder failed")],
          f"the call {what}: {answered}")


class WithoutModule(Group):
    """A copy of the executable with no web-process module beside it or under its prefix."""

    name = "navigation without its module"

    def checks(self):
        return [("without the module, no top-level load leaves for another origin; clicked "
                 "links still go to the browser; the bridge's calls fail at once",
                 self.without_module)]

    def without_module(self):
        executable = executable_copy(self.build_dir, os.path.join(self.root, "sin-modulo", "bin"))
        with GuardStack(self.build_dir, self.root, "navigation-without-module",
                        executable=executable) as g:
            lines = [m for m in g.messages() if m.startswith("ventana: el módulo de navegación")]
            check(len(lines) == 1, f"module lines {lines}")
            site = g.outside.origin
            g.panel.redirects["fuera"] = f"{site}/redirigido"
            for name, code in [
                ("location", f"location.href = '{site}/guion'"),
                ("form post", "const f = document.createElement('form'); f.method = 'post'; "
                              f"f.action = '{site}/formulario'; document.body.append(f); "
                              "f.submit();"),
                ("redirect", "location.href = '/r/fuera'"),
                ("frame", f"const f = document.createElement('iframe'); f.src = '{site}/marco'; "
                          "document.body.append(f);"),
            ]:
                mark = len(g.messages())
                g.panel.run(code)
                g.stack.log.wait_for(said("navegación bloqueada: http://127.0.0.2"), 30,
                                     start=mark)
                g.check_stays(mark, name)
                g.check_nothing_outside(name)
            # A click on the page's link: the browser, still without a request.
            mark = len(g.messages())
            x, y, width, height = g.stack.geometry(g.window)
            g.stack.xdotool("mousemove", "--sync", str(x + width // 2), str(y + height // 2))
            g.stack.xdotool("click", "1")
            g.stack.log.wait_for(said("al navegador: http://127.0.0.2"), 30, start=mark)
            wait_until(lambda: g.open.calls(), 20, "the browser")
            check(g.open.calls() == [[f"{site}/enlace"]], f"open calls {g.open.calls()}")
            g.check_stays(mark, "click")
            g.check_nothing_outside("click")
            lines = [m for m in g.messages() if m.startswith("ventana: el módulo de navegación")]
            check(len(lines) == 1, f"module lines {lines}")
            check_call_fails_at_once(g, "without the module")


GROUPS = [NavigationGuard, BrowserBursts, Drops, WithoutModule]
