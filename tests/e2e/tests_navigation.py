"""What the main window may load, end to end on the substitute panel's page: every way of leaving
the panel (links, forms of both methods, a script, a redirect of the panel, a site that cannot be
reached, a frame acting on the top window) is decided before a request leaves the window, web
addresses go to the browser, local documents are refused, frames of another site keep loading
inside the page, and the page's context menu is the application's own. The other site is a
recording server on 127.0.0.2."""

import http.server
import os
import subprocess
import threading

from dev_panel import DevPanel
from harness import Group, SharedStack, Stack, check, wait_until
from pages import LoopbackServer, PageServer, html
from tests_commands import RecordingOpen, replies

PORT = 3460
PANEL = f"http://localhost:{PORT}"
PANEL_TITLE = "Panel (sustituto)"


class OutsideSite(LoopbackServer):
    """A site of another origin that records every request (method, path, the fetch
    destination the engine declared, the body) and serves the frames the panel page embeds."""

    FRAMES = {
        # The embedded frame navigates itself once; both loads stay inside the page.
        "/marco": "<p>marco</p><script>location.replace('/marco-2')</script>",
        "/marco-2": "<p>marco, segunda página</p>",
        # A frame covering the whole page whose link targets the top window.
        "/marco-arriba": ("<a target='_top' href='/desde-el-marco' style='display: block; "
                          "width: 100vw; height: 100vh'>arriba</a>"),
    }

    def __init__(self):
        self.requests = []
        self._lock = threading.Lock()
        site = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def _record(self):
                length = int(self.headers.get("Content-Length", "0") or 0)
                body = self.rfile.read(length) if length else b""
                with site._lock:
                    site.requests.append({"method": self.command, "path": self.path,
                                          "dest": self.headers.get("Sec-Fetch-Dest"),
                                          "body": body.decode("utf-8", "replace")})
                page = site.FRAMES.get(self.path, "<p>otro sitio</p>").encode()
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(page)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(page)

            do_GET = do_POST = _record

            def log_message(self, *_):
                pass

        super().__init__("127.0.0.2", 0, Handler)
        self.origin = f"http://127.0.0.2:{self.port}"

    def seen(self):
        with self._lock:
            return list(self.requests)

    def top_level(self):
        return [r for r in self.seen() if r["dest"] != "iframe"]


class Navigation(SharedStack):
    name = "navigation"
    folder = "navigation"

    def ready(self):
        self.outside = self.stack.enter(OutsideSite())
        self.open = RecordingOpen(self.stack)
        self.panel = DevPanel(self.stack, PORT).start()
        self.stack.at_end(self.panel.stop)
        self.panel.control("POST", f"/root?mode=normal&outside={self.outside.origin}")
        self.app = self.stack.start_app()
        self.window = self.app.main_window()
        self.stack.log.wait_for(f"página: cargada {PANEL}/", 60)

    def checks(self):
        return [
            ("a frame of another site loads and navigates inside the page", self.frames),
            ("links, forms, a script and a redirect to another site go to the browser unsent",
             self.to_browser),
            ("a frame of another site sends the top window to the browser, unsent",
             self.frame_on_top),
            ("about:, data:, blob:, file: and javascript: are refused; the page keeps working",
             self.local_documents),
            ("a link inside the panel loads in the window", self.inside),
            ("the context menu copies and pastes in a field", self.menu_in_field),
            ("the context menu is our own: Seleccionar todo, and Recargar reopens", self.menu),
        ]

    # Helpers.

    def _messages(self):
        return self.stack.log.messages()

    def _load_page(self, focus):
        """The panel page again, with `focus` focused once it loads (through «Recargar»)."""
        self.panel.control("POST", f"/root?mode=normal&outside={self.outside.origin}"
                                   f"&focus={focus}")
        self.panel.control("DELETE", "/replies")
        mark = len(self._messages())
        self.stack.xdotool("windowfocus", "--sync", str(self.window))
        self.stack.xdotool("key", "--clearmodifiers", "ctrl+r")
        self.stack.log.wait_for(lambda m: m.startswith(f"página: cargada {PANEL}/"), 30,
                                start=mark)
        return mark

    def _after(self, element):
        """Where the page says it is, a second after `element` was used."""
        return self._reply(f"{element}:después")["value"]

    def _reply(self, reply_id, timeout=30):
        def find():
            found = [e for e in replies(self.panel) if e.get("id") == reply_id]
            return found[-1] if found else None
        return wait_until(find, timeout, f"the page's reply {reply_id!r}")

    def _press(self, element):
        mark = self._load_page(element)
        self.stack.xdotool("key", "--clearmodifiers", "Return")
        return mark

    def _check_stayed(self, element):
        where = self._after(element)
        check(where == {"href": f"{PANEL}/", "title": PANEL_TITLE},
              f"{element}: the page is now {where}")

    # Checks.

    def frames(self):
        wait_until(lambda: {"/marco", "/marco-2"} <= {r["path"] for r in self.outside.seen()},
                   30, "the frame and its own navigation")
        frames = [r for r in self.outside.seen() if r["path"] in ("/marco", "/marco-2")]
        check(all(r["dest"] == "iframe" and r["method"] == "GET" for r in frames),
              f"frame requests {frames}")
        check(self.outside.top_level() == [], f"top-level requests {self.outside.top_level()}")
        handed = [m for m in self._messages() if m.startswith("al navegador: ")]
        check(handed == [], f"the frame was handed over: {handed}")

    def to_browser(self):
        site = self.outside.origin
        cases = [
            ("nav-outside", f"{site}/enlace", "http://127.0.0.2"),
            ("nav-unreachable", "http://nadie.invalid/enlace", "http://nadie.invalid"),
            ("nav-form-get", f"{site}/formulario?campo=secreto", "http://127.0.0.2"),
            ("nav-form-post", f"{site}/formulario", "http://127.0.0.2"),
            ("nav-script", f"{site}/guion", "http://127.0.0.2"),
            ("nav-redirect", f"{site}/redirigido", "http://127.0.0.2"),
            # Without the fetch metadata the engine sends only to secure and loopback sites.
            ("nav-redirect-unreachable", "http://nadie.invalid/redirigido", "http://nadie.invalid"),
        ]
        for element, url, short in cases:
            opened = len(self.open.calls())
            mark = self._press(element)
            self.stack.log.wait_for(f"al navegador: {short}", 30, start=mark)
            wait_until(lambda: len(self.open.calls()) > opened, 20, f"{element}: the browser")
            check(self.open.calls()[opened:] == [[url]],
                  f"{element}: open calls {self.open.calls()[opened:]}")
            self._check_stayed(element)
            check(self.outside.top_level() == [],
                  f"{element}: the other site got {self.outside.top_level()}")
            check(not any(m.startswith(("página: empieza a cargar http://127.0.0.2",
                                        "página: empieza a cargar http://nadie"))
                          for m in self._messages()[mark:]), f"{element}: the window left")
        check(not any(r["body"] for r in self.outside.seen()), "a form's body was sent")

    def frame_on_top(self):
        opened = len(self.open.calls())
        mark = self._load_page("marco-arriba")
        wait_until(lambda: any(r["path"] == "/marco-arriba" for r in self.outside.seen()), 30,
                   "the covering frame")
        x, y, width, height = self.stack.geometry(self.window)
        self.stack.xdotool("mousemove", "--sync", str(x + width // 2), str(y + height // 2))

        def clicked():
            self.stack.xdotool("click", "1")
            return any(m.startswith("al navegador: ") for m in self._messages()[mark:])

        # The frame's document may still be settling under the pointer: click again until the
        # link takes it.
        wait_until(clicked, 20, "the frame's link to reach the policy", 1)
        self.stack.log.wait_for("al navegador: http://127.0.0.2", 10, start=mark)
        wait_until(lambda: len(self.open.calls()) > opened, 20, "the browser")
        check(self.open.calls()[opened] == [f"{self.outside.origin}/desde-el-marco"],
              f"open calls {self.open.calls()[opened:]}")
        check(self.outside.top_level() == [], f"the other site got {self.outside.top_level()}")
        check(not any(m.startswith("página: empieza a cargar http://127.0.0.2")
                      for m in self._messages()[mark:]), "the window left the panel")

    def local_documents(self):
        cases = [("nav-about", "about:"), ("nav-srcdoc", "about:"), ("nav-data", "data:"),
                 ("nav-blob", "blob:"), ("nav-file", "file://"), ("nav-javascript", "javascript:")]
        for element, short in cases:
            opened = len(self.open.calls())
            mark = self._press(element)
            self.stack.log.wait_for(f"navegación bloqueada: {short}", 30, start=mark)
            self._check_stayed(element)
            later = self._messages()[mark:]
            check(not any(m.startswith("página: ") and short in m for m in later),
                  f"{element}: loaded {[m for m in later if m.startswith('página: ')]}")
            check(len(self.open.calls()) == opened, f"{element}: the browser was opened")
        check(self.outside.top_level() == [], f"the other site got {self.outside.top_level()}")

    def inside(self):
        mark = self._press("link-same")
        self.stack.log.wait_for(f"página: cargada {PANEL}/?pagina=2", 30, start=mark)
        check(not any(m.startswith(("al navegador: ", "navegación bloqueada: "))
                      for m in self._messages()[mark:]), "a panel page was refused")

    def _context_menu(self, keys):
        x, y, width, height = self.stack.geometry(self.window)
        self.stack.xdotool("mousemove", "--sync", str(x + width // 2), str(y + height // 3))
        before = set(self.app.visible_windows())
        self.stack.xdotool("click", "3")
        wait_until(lambda: set(self.app.visible_windows()) - before, 20, "the context menu")
        for key in keys:
            self.stack.xdotool("key", key)

    def menu_in_field(self):
        self._load_page("campo-grande")
        self.stack.xdotool("key", "--clearmodifiers", "ctrl+a")
        # In a field with a selection every item is there: Copiar first, then Pegar.
        self._context_menu(["Down", "Return"])
        self.stack.xdotool("key", "--clearmodifiers", "End")
        self._context_menu(["Down", "Down", "Return"])
        value = wait_until(lambda: (v := self._reply("campo-grande")["value"]) != "texto de prueba"
                           and v, 20, "the pasted text")
        check(value == "texto de pruebatexto de prueba", f"the field holds {value!r}")

    def menu(self):
        self._load_page("")
        # Copiar and Pegar have nothing to act on here; the first item the keyboard reaches is
        # Seleccionar todo, the last one Recargar.
        self._context_menu(["Down", "Return"])
        selected = self._reply("selección")["value"]
        check(selected > 100, f"select all selected {selected} characters")
        # «Recargar» goes through the application: with the panel answering an error, it opens
        # the panel again (boot page first), where the engine's reload would show the error.
        self.panel.serve_status(503)
        mark = len(self._messages())
        self._context_menu(["Up", "Return"])
        self.stack.log.wait_for("página: cargada tramil://localhost/", 30, start=mark)
        check(not any(m == f"página: cargada {PANEL}/" for m in self._messages()[mark:]),
              "the error answer was loaded in the window")
        self.panel.serve_page()
        self.stack.log.wait_for(f"página: cargada {PANEL}/", 60, start=mark)


class InstalledNavigation(Group):
    """The web process extension is found from an installed prefix too (no build tree beside the
    executable): an outside link still goes to the browser without a request."""

    name = "navigation installed"

    def checks(self):
        return [("installed under a prefix, outside links are still decided before they leave",
                 self.installed)]

    def installed(self):
        prefix = os.path.join(self.root, "installed")
        result = subprocess.run(["cmake", "--install", self.build_dir, "--prefix", prefix],
                                capture_output=True, text=True, timeout=120)
        check(result.returncode == 0, f"cmake --install: {result.stderr.strip()}")
        executable = os.path.join(prefix, "bin", "tramil")
        check(os.path.isfile(executable), "no bin/tramil under the prefix")
        check(not os.path.exists(os.path.join(prefix, "bin", "lib")), "a build-tree layout")
        with OutsideSite() as outside, \
                PageServer("127.0.0.1", 0, {"/": html(
                    f"<a id='away' href='{outside.origin}/instalado'>fuera</a>",
                    "setTimeout(() => document.getElementById('away').click(), 300)")}) as panel, \
                Stack(os.path.dirname(executable), self.root, "navigation-installed") as stack:
            app = stack.start_app(extra_env={"PANEL_URL": f"http://127.0.0.1:{panel.port}"})
            app.main_window()
            stack.log.wait_for("al navegador: http://127.0.0.2", 60)
            check(outside.seen() == [], f"the other site got {outside.seen()}")


GROUPS = [Navigation, InstalledNavigation]
