"""Downloads the web engine starts on a page's behalf, end to end with the real application: the
panel's own are saved in the download folder under safe names and never touch a file that is
there (an existing name gets the next number), frames of another origin and data: addresses
cannot download, a download cut half-way or still running when Tramil ends leaves nothing, the
XDG download folder is honoured, and a copy of the executable without its web-process module
refuses every download. The panel is a driver page of the test's own (PANEL_URL) that runs the
scripts the test queues; the other site is a recording server on 127.0.0.2."""

import http.server
import json
import os
import socket
import threading
import urllib.parse

from harness import Group, Stack, check, shown_notifications, wait_until
from pages import LoopbackServer
from tests_navigation_guard import executable_copy, occurrences, said

BODY = "contenido de la descarga «ñ»\n".encode() * 64
HALF_TOTAL = 1 << 20  # what the cut download announces
HALF_SENT = 1 << 19  # what it sends before the connection closes

DRIVER = """<!doctype html><html><head><meta charset='utf-8'><title>descargas</title></head>
<body><p>descargas</p>
<script>
const poll = async () => {
  try {
    const answer = await fetch('/accion');
    const code = await answer.text();
    if (code) (0, eval)(code);
  } catch (_) {}
  setTimeout(poll, 100);
};
poll();
</script></body></html>"""

# The other site's frame: it tries every way a document has to download, each from its own
# origin: its own load of an attachment, a link with a download attribute, a data: link and a
# blob: link of its own.
FRAME = """<!doctype html><meta charset='utf-8'><p>marco</p><script>
const click = (href, name) => {
  const a = document.createElement('a');
  a.href = href; a.download = name; document.body.append(a); a.click();
};
const step = new URLSearchParams(location.search).get('paso');
if (step === 'carga') location.href = '/adjunto?cd=' + encodeURIComponent(
  'attachment; filename=desde-el-marco.txt');
if (step === 'enlace') click('/adjunto?cd=inline', 'enlace-del-marco.txt');
if (step === 'data') click('data:text/plain,del%20marco', 'data-del-marco.txt');
if (step === 'blob') click(URL.createObjectURL(new Blob(['del marco'])), 'blob-del-marco.txt');
</script>"""


def _send(handler, status, body=b"", kind="text/html; charset=utf-8", headers=()):
    handler.send_response(status)
    handler.send_header("Content-Type", kind)
    handler.send_header("Content-Length", str(len(body)))
    handler.send_header("Cache-Control", "no-store")
    for name, value in headers:
        handler.send_header(name, value)
    handler.end_headers()
    try:
        handler.wfile.write(body)
    except (BrokenPipeError, ConnectionResetError):
        pass  # a download refused as it started: the engine let go of the answer


def _disposition(query):
    return urllib.parse.parse_qs(query).get("cd", ["attachment"])[0]


class DownloadPanel(LoopbackServer):
    """The panel: the driver page at /, the scripts it runs queued by the test, /v.bin with the
    Content-Disposition its query names, /mitad (cut half-way) and /lento (never ends until
    the test lets it)."""

    def __init__(self):
        self._actions = []
        self._lock = threading.Lock()
        self.slow_started = threading.Event()
        self.release_slow = threading.Event()
        self.served = []
        panel = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                path, _, query = self.path.partition("?")
                with panel._lock:
                    panel.served.append(path)
                if path == "/accion":
                    with panel._lock:
                        code = panel._actions.pop(0) if panel._actions else ""
                    _send(self, 200, code.encode(), "text/javascript")
                elif path == "/":
                    _send(self, 200, DRIVER.encode())
                elif path == "/v.bin":
                    _send(self, 200, BODY, "application/octet-stream",
                          [("Content-Disposition", _disposition(query))])
                elif path == "/mitad":
                    self._cut()
                elif path == "/lento":
                    self._slow()
                else:
                    _send(self, 404)

            def _cut(self):
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                self.send_header("Content-Disposition", "attachment; filename=mitad.bin")
                self.send_header("Content-Length", str(HALF_TOTAL))
                self.end_headers()
                self.wfile.write(b"m" * HALF_SENT)
                self.wfile.flush()
                self.close_connection = True
                self.connection.shutdown(socket.SHUT_RDWR)

            def _slow(self):
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                self.send_header("Content-Disposition", "attachment; filename=lento.bin")
                self.send_header("Content-Length", str(HALF_TOTAL))
                self.end_headers()
                self.wfile.write(b"l" * 4096)
                self.wfile.flush()
                panel.slow_started.set()
                panel.release_slow.wait(60)
                self.close_connection = True

            def log_message(self, *_):
                pass

        super().__init__("127.0.0.1", 0, Handler)
        self.url = f"http://127.0.0.1:{self.port}"

    def stop(self):
        self.release_slow.set()
        super().stop()

    def run(self, code):
        """Has the page run `code`; returns once the page took it."""
        with self._lock:
            self._actions.append(code)
        wait_until(lambda: not self._pending(), 30, f"the page to take {code!r}")

    def _pending(self):
        with self._lock:
            return bool(self._actions)


class OtherSite(LoopbackServer):
    """A site of another origin that records every request and serves the frame that tries to
    download, and attachments of its own."""

    def __init__(self):
        self.requests = []
        self._lock = threading.Lock()
        site = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                path, _, query = self.path.partition("?")
                with site._lock:
                    site.requests.append(self.path)
                if path == "/marco":
                    _send(self, 200, FRAME.encode())
                elif path == "/adjunto":
                    _send(self, 200, BODY, "application/octet-stream",
                          [("Content-Disposition", _disposition(query))])
                else:
                    _send(self, 404)

            def log_message(self, *_):
                pass

        super().__init__("127.0.0.2", 0, Handler)
        self.origin = f"http://127.0.0.2:{self.port}"

    def seen(self):
        with self._lock:
            return list(self.requests)


# How the lines of a download's end begin (or of its refusal).
ENDS = ("descarga: guardada ", "descarga: falló ", "descarga bloqueada: ")

# The folders of HOME that are the application's own, or the desktop's, and none of a download.
OWN_FOLDERS = ("Library", ".cache", ".local", ".config")


def home_files(home):
    """Every entry under HOME outside OWN_FOLDERS, relative, with what it is: its bytes for a
    file, its target for a symbolic link, "folder" for a folder."""
    found = {}
    for folder, folders, files in os.walk(home):
        relative = os.path.relpath(folder, home)
        if relative == ".":
            folders[:] = [f for f in folders if f not in OWN_FOLDERS]
        for name in folders + files:
            path = os.path.join(folder, name)
            key = os.path.normpath(os.path.join(relative, name))
            if os.path.islink(path):
                found[key] = "link -> " + os.readlink(path)
            elif os.path.isdir(path):
                found[key] = "folder"
            else:
                with open(path, "rb") as f:
                    found[key] = f.read()
    return found


def unfolded(message):
    """The message that the log's line stands for, also when it counts its repetitions."""
    if message.startswith("se repitió ") and ": " in message:
        return message.split(": ", 1)[1]
    return message


def is_safe_name(name):
    return (name and "/" not in name and "\\" not in name and not name.startswith(".")
            and not any(ord(c) < 0x20 or ord(c) == 0x7f for c in name))


class DownloadStack:
    """A Stack with the other site, the download panel and the application, with `user_dirs`
    written as ~/.config/user-dirs.dirs and `folders` made in HOME first."""

    def __init__(self, build_dir, root, folder, executable=None, user_dirs=None, folders=()):
        self.stack = Stack(build_dir, root, folder)
        self.executable = executable
        self.user_dirs = user_dirs
        self.folders = folders

    def __enter__(self):
        self.stack.__enter__()
        try:
            for folder in self.folders:
                os.makedirs(os.path.join(self.stack.home, folder), exist_ok=True)
            if self.user_dirs is not None:
                config = os.path.join(self.stack.home, ".config")
                os.makedirs(config, exist_ok=True)
                with open(os.path.join(config, "user-dirs.dirs"), "w") as f:
                    f.write(self.user_dirs)
            self.other = self.stack.enter(OtherSite())
            self.panel = self.stack.enter(DownloadPanel())
            self.app = self.stack.start_app(extra_env={"PANEL_URL": self.panel.url},
                                            executable=self.executable)
            self.app.main_window()
            self.stack.log.wait_for(f"página: cargada {self.panel.url}/", 60)
        except BaseException:
            self.stack.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        self.stack.__exit__(*exc)

    def messages(self):
        return self.stack.log.messages()

    def wait(self, line, mark, timeout=30):
        return self.stack.log.wait_for(said(line) if isinstance(line, str) else line, timeout,
                                       start=mark)

    def private_folders(self, folder):
        return [n for n in os.listdir(folder) if n.startswith(".tramil-descarga-")]

    def download(self, code, folder, end=ENDS):
        """Runs `code` in the panel page and waits for a line that starts with one of `end` (its
        download ended, or was refused); returns the log lines since, and what changed in HOME.
        No private folder may be left in `folder`."""
        before = home_files(self.stack.home)
        mark = len(self.messages())
        self.panel.run(code)
        self.wait(lambda m: unfolded(m).startswith(end), mark)
        lines = self.messages()[mark:]
        after = home_files(self.stack.home)
        changed = {k: v for k, v in after.items() if before.get(k) != v}
        gone = [k for k in before if k not in after]
        check(gone == [], f"{code}: gone from HOME: {gone}")
        check(self.private_folders(folder) == [], f"{code}: private folders left")
        return lines, changed


class Downloads(Group):
    name = "downloads"

    def __init__(self, build_dir, root):
        super().__init__(build_dir, root)
        self.g = None

    def __enter__(self):
        self.g = DownloadStack(self.build_dir, self.root, "downloads").__enter__()
        return self

    def __exit__(self, *exc):
        if self.g:
            self.g.__exit__(*exc)

    def checks(self):
        return [
            ("the panel's downloads are saved in HOME under safe names; an existing file keeps "
             "its bytes and the download gets the next number", self.safe_names),
            ("the panel's own download links and blobs are saved; a data: link is refused",
             self.links),
            ("a frame of another origin cannot download: refused with a line, nothing written",
             self.frames),
            ("a download cut half-way leaves nothing, says why and is notified", self.cut),
            # Last: it ends the application.
            ("a download still running when Tramil ends is cancelled and leaves nothing",
             self.closing),
        ]

    def _saved(self, code, expected_name=None, expected_body=BODY):
        """The download `code` starts is saved in HOME: one new file, named safely (as
        `expected_name` when given), with the expected bytes and its two lines; returns its
        name."""
        g = self.g
        home = g.stack.home
        lines, changed = g.download(code, home)
        check(len(changed) == 1, f"{code}: HOME changed by {sorted(changed)} ({lines})")
        name, content = next(iter(changed.items()))
        check(is_safe_name(name) and os.sep not in name, f"{code}: saved as {name!r}")
        if expected_name is not None:
            check(name == expected_name, f"{code}: saved as {name!r}, not {expected_name!r}")
        check(content == expected_body, f"{code}: {len(content)} bytes saved")
        started = [m for m in lines if m.startswith("descarga: empieza ")]
        check(len(started) == 1 and started[0].endswith(f"» en {home}"), f"{code}: {lines}")
        path = os.path.join(home, name)
        check(occurrences(lines, f"descarga: guardada {path} ({len(expected_body)} bytes)") == 1,
              f"{code}: {lines}")
        return name

    def safe_names(self):
        home = self.g.stack.home
        victim = os.path.join(home, "victim.txt")
        with open(victim, "wb") as f:
            f.write(b"lo que ya era mio")
        outside = os.path.join(self.g.stack.dir, "fuera.txt")
        with open(outside, "wb") as f:
            f.write(b"fuera de HOME")
        os.symlink(outside, os.path.join(home, "enlace.txt"))
        cases = [
            # The engine names it after the address.
            ("no name at all", "attachment", "v.bin"),
            ("an existing file", "attachment; filename=victim.txt", "victim (1).txt"),
            ("an existing file, again", "attachment; filename=victim.txt", "victim (2).txt"),
            ("a symbolic link of that name", "attachment; filename=enlace.txt", "enlace (1).txt"),
            ("../ in the name", 'attachment; filename="../../.bashrc"', None),
            ("../ percent-encoded", "attachment; filename*=UTF-8''..%2F..%2F.bashrc", None),
            ("/ in the name", 'attachment; filename="/etc/cron.d/tarea"', None),
            ("a leading dot", "attachment; filename=.profile", "profile"),
            ("NUL, percent-encoded", "attachment; filename*=UTF-8''a%00b.txt", None),
            ("a newline", "attachment; filename*=UTF-8''a%0Ab.txt", None),
        ]
        for what, disposition, expected in cases:
            code = "location.href = '/v.bin?cd=' + " + json.dumps(urllib.parse.quote(disposition))
            name = self._saved(code, expected)
            check(not name.startswith("bashrc") or what.startswith("../"), f"{what}: {name}")
        with open(victim, "rb") as f:
            check(f.read() == b"lo que ya era mio", "victim.txt changed")
        check(os.readlink(os.path.join(home, "enlace.txt")) == outside, "the link changed")
        with open(outside, "rb") as f:
            check(f.read() == b"fuera de HOME", "the link's target changed")
        for where in (os.path.join(self.g.stack.dir, ".bashrc"),
                      os.path.join(os.path.dirname(self.g.stack.dir), ".bashrc"),
                      os.path.join(home, ".bashrc"), os.path.join(home, ".profile")):
            check(not os.path.exists(where), f"{where} was written")

    def links(self):
        g = self.g
        click = ("const a = document.createElement('a'); a.href = {href}; a.download = {name};"
                 " document.body.append(a); a.click();")
        self._saved(click.format(href="'/v.bin?cd=inline'", name="'enlace.txt'"),
                    "enlace (2).txt")
        self._saved(click.format(href="URL.createObjectURL(new Blob(['hecho en la página']))",
                                 name="'blob.txt'"), "blob.txt", "hecho en la página".encode())
        # The page's own data: link is refused as a navigation, before the engine sees it.
        lines, changed = g.download(click.format(href="'data:text/plain,hola'", name="'d.txt'"),
                                    g.stack.home, "navegación bloqueada: data:")
        check(changed == {}, f"data: wrote {sorted(changed)}")
        check(occurrences(lines, "navegación bloqueada: data:") == 1, f"data: {lines}")
        check(not any(m.startswith("descarga") for m in lines), f"data: {lines}")

    def frames(self):
        g = self.g
        refusals = [
            ("its own load of an attachment", "carga",
             "descarga bloqueada: http://127.0.0.2 (la pidió un marco de la página, no la "
             "página)"),
            ("a download link of its origin", "enlace",
             "descarga bloqueada: http://127.0.0.2 (no es del panel)"),
            ("a data: link", "data",
             "descarga bloqueada: data: (una dirección data: puede venir de cualquier marco de "
             "la página)"),
            ("a blob: link of its origin", "blob", "descarga bloqueada: blob: (no es del panel)"),
        ]
        for what, step, line in refusals:
            code = ("const f = document.createElement('iframe'); "
                    f"f.src = '{g.other.origin}/marco?paso={step}'; document.body.append(f);")
            lines, changed = g.download(code, g.stack.home)
            check(changed == {}, f"{what}: wrote {sorted(changed)}")
            check(occurrences(lines, line) == 1, f"{what}: {lines}")
            check(not any(m.startswith("descarga: empieza ") for m in lines), f"{what}: {lines}")
        check(any(r.startswith("/marco") for r in g.other.seen()), "the frame never loaded")

    def cut(self):
        g = self.g
        home = g.stack.home
        lines, changed = g.download("location.href = '/mitad'", home)
        check(changed == {}, f"the cut download left {sorted(changed)}")
        check(occurrences(lines, f"descarga: empieza «mitad.bin» en {home}") == 1, f"{lines}")
        reason = f"la conexión se cortó: llegaron {HALF_SENT} de {HALF_TOTAL} bytes"
        check(occurrences(lines, f"descarga: falló «mitad.bin»: {reason}") == 1, f"{lines}")
        shown = wait_until(lambda: [n for n in shown_notifications(g.stack)
                                    if n[0] == "La descarga falló"], 30, "the notification", 0.5)
        check(shown == [("La descarga falló", f"«mitad.bin»: {reason}")], f"shown {shown}")
        saved = [n for n in shown_notifications(g.stack) if n[0] == "Descarga terminada"]
        check(saved and all(body.endswith(f"» está en {home}.") for _, body in saved),
              f"the saved downloads' notifications: {saved}")

    def closing(self):
        g = self.g
        home = g.stack.home
        before = home_files(home)
        mark = len(g.messages())
        g.panel.run("location.href = '/lento'")
        check(g.panel.slow_started.wait(30), "the slow download never started")
        g.wait(f"descarga: empieza «lento.bin» en {home}", mark)
        wait_until(lambda: g.private_folders(home), 10, "the private folder")
        g.app.stop()
        check(g.app.proc.returncode == 0, f"Tramil ended with {g.app.proc.returncode}")
        g.wait("descarga: falló «lento.bin»: Tramil se cerró antes de que terminara", mark, 5)
        check(g.private_folders(home) == [], "a private folder was left")
        check(home_files(home) == before, "HOME changed")


class DownloadFolder(Group):
    """XDG_DOWNLOAD_DIR of ~/.config/user-dirs.dirs names the download folder; HOME when it
    names no folder."""

    name = "downloads folder"

    def checks(self):
        return [("XDG_DOWNLOAD_DIR is the download folder", self.xdg_folder),
                ("an XDG_DOWNLOAD_DIR that names no folder leaves HOME", self.missing_folder)]

    def _run(self, folder, user_dirs, made, expect_in):
        with DownloadStack(self.build_dir, self.root, folder, user_dirs=user_dirs,
                           folders=made) as g:
            target = os.path.join(g.stack.home, expect_in)
            lines, changed = g.download(
                "location.href = '/v.bin?cd=' + encodeURIComponent('attachment; "
                "filename=informe.csv')", target)
            path = os.path.normpath(os.path.join(target, "informe.csv"))
            check(occurrences(lines, f"descarga: empieza «informe.csv» en "
                                     f"{os.path.normpath(target)}") == 1, f"{lines}")
            check(occurrences(lines, f"descarga: guardada {path} ({len(BODY)} bytes)") == 1,
                  f"{lines}")
            key = os.path.relpath(path, g.stack.home)
            check(changed == {key: BODY}, f"HOME changed by {sorted(changed)}")

    def xdg_folder(self):
        self._run("downloads-xdg", 'XDG_DOWNLOAD_DIR="$HOME/Descargas"\n', ["Descargas"],
                  "Descargas")

    def missing_folder(self):
        self._run("downloads-xdg-missing", 'XDG_DOWNLOAD_DIR="$HOME/No existe"\n', [], ".")


class DownloadsWithoutModule(Group):
    """A copy of the executable with no web-process module beside it or under its prefix."""

    name = "downloads without the module"

    def checks(self):
        return [("without the module the panel's own download is refused and touches nothing",
                 self.without_module)]

    def without_module(self):
        executable = executable_copy(self.build_dir,
                                     os.path.join(self.root, "descargas-sin-modulo", "bin"))
        with DownloadStack(self.build_dir, self.root, "downloads-without-module",
                           executable=executable) as g:
            home = g.stack.home
            victim = os.path.join(home, "victim.txt")
            with open(victim, "wb") as f:
                f.write(b"lo que ya era mio")
            line = ("descarga bloqueada: http://127.0.0.1 (el módulo de navegación no corre en "
                    "el proceso web)")
            for code in ("location.href = '/v.bin?cd=' + encodeURIComponent('attachment; "
                         "filename=victim.txt')",
                         "const a = document.createElement('a'); a.href = '/v.bin?cd=inline'; "
                         "a.download = 'victim.txt'; document.body.append(a); a.click();"):
                lines, changed = g.download(code, home)
                check(changed == {}, f"{code}: wrote {sorted(changed)}")
                check(occurrences(lines, line) == 1, f"{code}: {lines}")
            with open(victim, "rb") as f:
                check(f.read() == b"lo que ya era mio", "victim.txt changed")
            # The page goes on running scripts: a late write would have had its time.
            g.panel.run("void 0")
            g.panel.run("void 0")
            check(home_files(home) == {"victim.txt": b"lo que ya era mio"},
                  f"HOME holds {sorted(home_files(home))}")


GROUPS = [Downloads, DownloadFolder, DownloadsWithoutModule]
