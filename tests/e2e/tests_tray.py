"""The tray and the menu bar of the real application, and notifications through the desktop layer:
the tray's menu as it is exported on the session bus (com.canonical.dbusmenu), read with
GetLayout and clicked with Event; the menu bar's shortcuts sent as keys to the window; a
notification read back from dunst's history."""

from html import unescape
import json
import os
import re
import select
import socket
import stat
import subprocess

from dev_panel import DevPanel
from harness import (DEBIAN_PYTHON, VERSION, Group, SharedStack, Stack, check, share_near,
                     wait_until)
from pages import PageServer, html
from tests_commands import demo_home, press_in_order, wait_reply
from tests_bare_desktop import Driver

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
# The least share of the glyph's square that must stand out clearly from a panel.
GLYPH_CLEAR = 0.2
MENU_PATH = "/org/ayatana/NotificationItem/tramil/Menu"
ITEM_PATH = "/org/ayatana/NotificationItem/tramil"
CHECKING = "Comprobando el panel…"
BACKGROUND = (0x0B, 0x0B, 0x0E)  # the boot screen
TRAY_AT_START = [
    ("item", "Abrir el panel", True),
    ("separator", None, True),
    ("item", CHECKING, False),
    ("item", f"Versión de la app: {VERSION}", False),
    ("separator", None, True),
    ("item", "Abrir carpeta Canales", True),
    ("separator", None, True),
    ("item", "Salir de Tramil", True),
]


class SilentPanel:
    """A panel address that takes connections and never answers: the first poll waits for its
    whole time limit, so the tray still shows its first texts for a while."""

    def __enter__(self):
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.socket.bind(("127.0.0.1", 0))
        self.socket.listen(64)
        self.url = f"http://127.0.0.1:{self.socket.getsockname()[1]}/"
        return self

    def __exit__(self, *_):
        self.socket.close()


def _run(stack, *argv):
    return subprocess.run(argv, env=stack.env(), capture_output=True, text=True, timeout=20)


def _gdbus(stack, dest, path, method, *args):
    result = _run(stack, "gdbus", "call", "--session", "--dest", dest, "--object-path", path,
                  "--method", method, "--", *args)
    return result.stdout if result.returncode == 0 else None


def _bus(stack, method, *args):
    return _gdbus(stack, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                  f"org.freedesktop.DBus.{method}", *args)


def menu_owner(stack, pid):
    """The unique bus name of process `pid` that exports the tray menu; waits for it."""

    def find():
        for name in re.findall(r"'(:\d+\.\d+)'", _bus(stack, "ListNames") or ""):
            owner = _bus(stack, "GetConnectionUnixProcessID", name)
            if owner and re.search(rf"\b{pid}\b", owner) and \
                    _gdbus(stack, name, MENU_PATH,
                           "org.freedesktop.DBus.Introspectable.Introspect"):
                return name
        return None

    return wait_until(find, 30, "the tray menu on the session bus")


def _value(text):
    if text.startswith("'"):
        return text[1:-1]
    return {"true": True, "false": False}.get(text, text)


def tray_layout(stack, owner):
    """The tray menu's items, top to bottom, as (dbusmenu id, kind, label, enabled)."""
    reply = _gdbus(stack, owner, MENU_PATH, "com.canonical.dbusmenu.GetLayout", "0", "-1", "[]")
    check(reply is not None, "GetLayout failed")
    items = []
    for number, properties in re.findall(r"<\((\d+), \{([^}]*)\}, @av \[\]\)>", reply):
        values = {key: _value(value)
                  for key, value in re.findall(r"'([\w-]+)': <([^>]*)>", properties)}
        kind = "separator" if values.get("type") == "separator" else "item"
        items.append((int(number), kind, values.get("label"), values.get("enabled", True)))
    check(items, f"no items in {reply!r}")
    return items


def click(stack, owner, number):
    reply = _gdbus(stack, owner, MENU_PATH, "com.canonical.dbusmenu.Event", str(number),
                   "clicked", "<0>", "0")
    check(reply is not None, f"the click on item {number} failed")


def item_property(stack, owner, name):
    reply = _gdbus(stack, owner, ITEM_PATH, "org.freedesktop.DBus.Properties.Get",
                   "org.kde.StatusNotifierItem", name)
    check(reply is not None, f"no property {name}")
    return _value(re.match(r"\(<(.*)>,\)", reply.strip()).group(1))


def press(stack, window, keys):
    """Real key presses (XTEST) into `window`, focused first."""
    stack.xdotool("windowfocus", "--sync", str(window))
    stack.xdotool("key", "--clearmodifiers", keys)


class TrayMenu(SharedStack):
    """One application on a panel that never answers; the quit from the tray comes last."""

    name = "tray"
    folder = "tray"

    def ready(self):
        self.panel = self.stack.enter(SilentPanel())
        self.app = self.stack.start_app(extra_env={"PANEL_URL": self.panel.url})
        self.window = self.app.main_window()
        self.owner = menu_owner(self.stack, self.app.pid)

    def checks(self):
        return [
            ("the menu right after start", self.menu_at_start),
            ("the icon: id, tooltip, no label, a private symbolic glyph, drawn by the host",
             self.icon),
            ("the glyph reads on dark, grey and light panels, 16–48 px and scale 2",
             self.glyph_contrast),
            ("the summary line follows the poller and stays disabled; the icon's description "
             "and tooltip follow it", self.summary_follows),
            ("«Abrir el panel» shows the hidden window", self.open_from_tray),
            ("Ctrl+1 brings a covered window to the front", self.ctrl_1),
            ("the library folder opens only when it exists", self.library),
            ("«Salir de Tramil» in the tray ends with 0", self.quit_from_tray),
        ]

    def layout(self):
        return tray_layout(self.stack, self.owner)

    def number_of(self, label):
        found = [number for number, _, text, _ in self.layout() if text == label]
        check(len(found) == 1, f"{len(found)} items read {label!r}")
        return found[0]

    def hide(self):
        self.stack.request_close(self.window)
        wait_until(lambda: not self.stack.viewable(self.window), 20, "the window to be hidden")

    def menu_at_start(self):
        shown = [(kind, label, enabled) for _, kind, label, enabled in self.layout()]
        check(shown == TRAY_AT_START, f"the tray menu reads {shown}")

    def icon(self):
        check(item_property(self.stack, self.owner, "Id") == "tramil", "the icon's id")
        check(item_property(self.stack, self.owner, "Title") == "Tramil", "the tooltip")
        check(item_property(self.stack, self.owner, "XAyatanaLabel") == "", "a label by the icon")
        folder = item_property(self.stack, self.owner, "IconThemePath")
        name = item_property(self.stack, self.owner, "IconName")
        check(folder.startswith(self.stack.runtime + "/"), f"the icon folder {folder}")
        check(stat.S_IMODE(os.stat(folder).st_mode) == 0o700, f"{folder} is not private")
        check(name.endswith("-symbolic"), f"the icon name {name!r} is not symbolic")
        with open(os.path.join(folder, name + ".svg"), "rb") as f:
            written = f.read()
        with open(os.path.join(SOURCE, "icons", "tray-symbolic.svg"), "rb") as f:
            check(written == f.read(), "the glyph written is not icons/tray-symbolic.svg")
        # The host draws it: Tramil itself never decodes the SVG, nor loads a renderer for it.
        with open(f"/proc/{self.app.pid}/maps") as f:
            check("librsvg" not in f.read(), "Tramil loaded an SVG renderer for the tray glyph")

    def glyph_contrast(self):
        folder = item_property(self.stack, self.owner, "IconThemePath")
        name = item_property(self.stack, self.owner, "IconName")
        result = _run(self.stack, DEBIAN_PYTHON, os.path.join(HERE, "glyph_contrast.py"), folder,
                      name)
        check(result.returncode == 0, f"glyph_contrast.py: {result.stdout} {result.stderr}")
        measured = json.loads(result.stdout)
        check(measured["symbolic"], "GTK does not take the glyph as a symbolic icon")
        for way in ("plain", "recoloured"):
            for key, share in measured[way].items():
                check(share >= GLYPH_CLEAR, f"{way} on {key}: only {share:.0%} of the square reads")
        for key, pixels in measured["pixels"].items():
            size, scale = key.split()[1].split("@")
            check(pixels == [int(size) * int(scale)] * 2, f"{key} drawn at {pixels}")

    def summary_follows(self):
        log = self.stack.log
        index = log.wait_for(lambda line: line.startswith("barra de menús: "), 40)
        written = log.messages()[index][len("barra de menús: "):]

        def summary():
            _, _, label, enabled = self.layout()[2]
            return (label, enabled) if label != CHECKING else None

        label, enabled = wait_until(summary, 20, "a new summary line in the tray")
        check(label == written, f"the tray shows {label!r}, the log {written!r}")
        check(enabled is False, "the summary line became enabled")

        # The icon's description and tooltip follow it: "Tramil" and the summary line.
        def described():
            desc = item_property(self.stack, self.owner, "IconAccessibleDesc")
            return desc if desc == f"Tramil — {label}" else None

        wait_until(described, 20, "the icon's accessible description to follow the summary")
        tooltip = f"('', @a(iiay) [], 'Tramil', '{label}')"
        got = _gdbus(self.stack, self.owner, ITEM_PATH, "org.freedesktop.DBus.Properties.Get",
                     "org.kde.StatusNotifierItem", "ToolTip")
        check(got is not None and got.strip() == f"(<{tooltip}>,)", f"ToolTip {got!r}")
        every = _gdbus(self.stack, self.owner, ITEM_PATH, "org.freedesktop.DBus.Properties.GetAll",
                       "org.kde.StatusNotifierItem")
        check(every is not None and f"'ToolTip': <{tooltip}>" in every
              and "'Id': <'tramil'>" in every, f"GetAll {every!r}")

    def open_from_tray(self):
        self.hide()
        click(self.stack, self.owner, self.number_of("Abrir el panel"))
        wait_until(lambda: self.stack.viewable(self.window), 20, "the window to come back")
        check(self.app.alive(), "the application ended")

    def ctrl_1(self):
        # A hidden X11 window gets no keys, so the window is covered by another one instead: a
        # white page of the layer's driver, opened over it.
        x, y, w, h = self.stack.geometry(self.window)
        cover = Driver(self.stack, "about:blank", allow=("about:",), name="cover")
        try:
            cover.wait_line("load-finished about:blank")
            covering = cover.window(self.stack)
            self.stack.xdotool("windowmove", "--sync", str(covering), str(x), str(y))
            self.stack.xdotool("windowsize", "--sync", str(covering), str(w), str(h))
            wait_until(lambda: self.share_dark((x, y, w, h)) < 0.1, 20, "the white cover")
            press(self.stack, self.window, "ctrl+1")
            wait_until(lambda: self.share_dark((x, y, w, h)) > 0.8, 20,
                       "the boot screen in front again")
        finally:
            cover.stop()

    def share_dark(self, region):
        path = self.stack.screenshot("ctrl-1")
        try:
            return share_near(self.stack.colours(path, region), BACKGROUND)
        finally:
            os.remove(path)

    def library(self):
        calls = os.path.join(self.stack.dir, "open.calls")
        folder = os.path.join(self.stack.home, "Documents", "Tramil")
        check(not os.path.exists(folder), "the library folder is there already")
        click(self.stack, self.owner, self.number_of("Abrir carpeta Canales"))
        press(self.stack, self.window, "ctrl+shift+o")
        # Once a later call has gone through, the earlier ones had their turn too.
        os.makedirs(folder)
        press(self.stack, self.window, "ctrl+shift+o")
        wait_until(lambda: os.path.exists(calls), 20, "a call of the open helper")
        click(self.stack, self.owner, self.number_of("Abrir carpeta Canales"))

        def two_calls():
            with open(calls) as f:
                lines = f.read().splitlines()
            return lines if len(lines) >= 2 else None

        lines = wait_until(two_calls, 20, "the second call of the open helper")
        check(lines == [folder, folder], f"the open helper was called with {lines}")

    def quit_from_tray(self):
        click(self.stack, self.owner, self.number_of("Salir de Tramil"))
        code = self.app.wait_exit(30)
        check(code == 0, f"the application ended with {code}")


class MenuBarQuit(Group):
    """Ctrl+Q ends the application with 0, and the next start brings the window back as it was."""

    name = "menu bar"

    def checks(self):
        return [("Ctrl+Q ends with 0, the size comes back, the tray icon's file goes",
                 self.ctrl_q),
                ("two sessions with one XDG_RUNTIME_DIR: each removes only its own tray files",
                 self.shared_runtime)]

    def shared_runtime(self):
        def instances(folder):
            """The instance folders in `folder`, each with the files under it."""
            if not os.path.isdir(folder):
                return {}
            return {name: sorted(os.path.relpath(os.path.join(top, f), os.path.join(folder, name))
                                 for top, _, files in os.walk(os.path.join(folder, name))
                                 for f in files)
                    for name in os.listdir(folder)}

        with SilentPanel() as panel, Stack(self.build_dir, self.root, "runtime-a") as first:
            second = Stack(self.build_dir, self.root, "runtime-b")
            second.runtime = first.runtime
            with second:
                folder = os.path.join(first.runtime, "es.tramil.tramil")
                a = first.start_app("a", {"PANEL_URL": panel.url})
                a.main_window()
                b = second.start_app("b", {"PANEL_URL": panel.url})
                b.main_window()
                both = wait_until(lambda: len(instances(folder)) == 2 and instances(folder),
                                  20, "a folder of each instance")
                files = list(both.values())
                check(files[0] == files[1] and "tramil-tray-symbolic.svg" in files[0],
                      f"the instances wrote {both}")
                mine = [name for name in both if name.startswith(f"{b.pid}-")]
                check(len(mine) == 1, f"no folder of the second instance ({b.pid}) in {both}")
                a.stop()
                left = instances(folder)
                check(left == {mine[0]: files[0]},
                      f"once the first ended, {left} is left, not the second's {mine[0]}")
                check(b.alive(), "the second instance ended")
                b.stop()
                check(not os.path.exists(folder), f"{folder} is still there after both ended")

    def ctrl_q(self):
        with SilentPanel() as panel, Stack(self.build_dir, self.root, "menu-quit") as stack:
            env = {"PANEL_URL": panel.url}
            first = stack.start_app("first", env)
            window = first.main_window()
            stack.xdotool("windowsize", str(window), "1100", "760")
            wait_until(lambda: stack.geometry(window)[2:] == (1100, 760), 20, "the new size")
            icon_folder = os.path.join(stack.runtime, "es.tramil.tramil")
            check(os.listdir(icon_folder), f"no tray icon in {icon_folder}")
            press(stack, window, "ctrl+q")
            code = first.wait_exit(30)
            check(code == 0, f"Ctrl+Q ended the application with {code}")
            entry = (stack.window_state() or {}).get("main", {})
            check((entry.get("width"), entry.get("height")) == (1100, 760),
                  f"saved state {entry}")
            check(not os.path.exists(icon_folder), f"{icon_folder} is still there")

            second = stack.start_app("second", env)
            window = second.main_window()
            wait_until(lambda: stack.geometry(window)[2:] == (1100, 760), 20,
                       "the saved size, 1100×760")


EDIT_PAGE = html("<input id=a value='copiado «ñ» & <b>'><input id=b>", """
report('loaded', 1);
const a = document.getElementById('a'), b = document.getElementById('b');
a.focus(); a.select();
document.addEventListener('copy', () => {
  report('copy', document.activeElement.id);
  setTimeout(() => b.focus(), 0);
});
b.addEventListener('input', () => report('pasted', b.value));
""")


def choose_from_menu_bar(stack, window, moves):
    """Opens the menu bar from the keyboard (F10: "Tramil" opens), then follows `moves`."""
    press(stack, window, "F10")
    for key in moves:
        stack.xdotool("key", "--delay", "150", key)


class MenuBarPanel(Group):
    """The menu bar over a panel page: the reload shortcut and the «Edición» items."""

    name = "menu bar on the panel"

    def checks(self):
        return [("Ctrl+R reloads the panel page; «Copiar» and «Pegar» work in its fields",
                 self.reload_and_edit)]

    def reload_and_edit(self):
        with PageServer("127.0.0.1", 0, {"/": EDIT_PAGE}) as server, \
                Stack(self.build_dir, self.root, "menu-edit") as stack:
            app = stack.start_app(extra_env={"PANEL_URL": f"http://127.0.0.1:{server.port}/"})
            window = app.main_window()
            server.wait_report("loaded")
            press(stack, window, "ctrl+r")
            wait_until(lambda: len(server.reports("loaded")) == 2, 20, "the page to load again")

            # «Edición» is the third menu; «Copiar» its fourth item, «Pegar» its fifth.
            choose_from_menu_bar(stack, window, ["Right", "Right"] + ["Down"] * 4 + ["Return"])
            check(server.wait_report("copy", 20) == "a", "the copy came from another field")
            choose_from_menu_bar(stack, window, ["Right", "Right"] + ["Down"] * 5 + ["Return"])
            pasted = server.wait_report("pasted", 20)
            check(pasted == "copiado «ñ» & <b>", f"pasted {pasted!r}")


class Notifications(SharedStack):
    """A notification from the layer reaches dunst on the private bus, its texts as written."""

    name = "notifications"
    folder = "notifications"

    def checks(self):
        return [("markup characters are shown literally", self.literal_texts),
                ("the body is escaped only for a server that lists body-markup, asked each time",
                 self.markup_by_capabilities)]

    def markup_by_capabilities(self):
        title = "Tom & Jerry <b>x</b>"
        body = "«A & B» <i>no</i> 5 < 6"
        # (the server's capabilities, the body it must get)
        cases = [(["body"], body),
                 (["body", "body-markup", "persistence"],
                  "«A &amp; B» &lt;i&gt;no&lt;/i&gt; 5 &lt; 6"),
                 ([], body)]
        with Stack(self.build_dir, self.root, "plain-notifications") as stack:
            driver = None
            try:
                for capabilities, wanted in cases:
                    server = subprocess.Popen(
                        [DEBIAN_PYTHON, os.path.join(HERE, "plain_notifications.py"),
                         *(capabilities or ["persistence"])],
                        env=stack.env(), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                        text=True, stderr=open(os.path.join(stack.dir, "plain.err"), "a"))
                    try:
                        ready, _, _ = select.select([server.stdout], [], [], 30)
                        check(ready and server.stdout.readline().strip() == "ready",
                              "the notification server did not start")
                        if driver is None:
                            driver = Driver(stack, "tramil://localhost/")
                            driver.wait_line(lambda line: line.startswith("started "))
                        mark = len(driver.lines())
                        driver.send(f"notify {title}\t{body}")
                        driver.wait_line("notified", start=mark)
                        ready, _, _ = select.select([server.stdout], [], [], 30)
                        check(ready, f"no notification reached a server that lists {capabilities}")
                        got = json.loads(server.stdout.readline())
                    finally:
                        server.stdin.close()
                        server.wait(10)
                        server.stdout.close()
                    check(got == {"summary": title, "body": wanted},
                          f"a server that lists {capabilities} got {got}")
            finally:
                if driver:
                    driver.stop()

    def history(self):
        # dunst lists a notification in its history only once it was closed.
        _run(self.stack, "dunstctl", "close-all")
        result = _run(self.stack, "dunstctl", "history")
        if result.returncode != 0:
            return None
        entries = json.loads(result.stdout)["data"][0]
        return [{key: value["data"] for key, value in entry.items()} for entry in entries] or None

    def literal_texts(self):
        title = "Subida fallida: «A & B» <b>x</b>"
        body = "YouTube: 5 < 6 & 7 > 3 <i>no</i> \"q\" 'a'"
        driver = Driver(self.stack, "tramil://localhost/")
        try:
            driver.wait_line(lambda line: line.startswith("started "))
            driver.send(f"notify {title}\t{body}")
            driver.wait_line("notified")
            entries = wait_until(self.history, 30, "the notification in dunst's history", 0.5)
        finally:
            driver.stop()
        check(len(entries) == 1, f"{len(entries)} notifications")
        entry = entries[0]
        check(entry["appname"] == "Tramil", f"application name {entry['appname']!r}")
        check(entry["summary"] == title, f"summary {entry['summary']!r}")
        # What dunst renders: its own "<b>summary</b>\nbody" around the texts, which must hold
        # no markup of their own.
        shown = entry["message"]
        check(shown.startswith("<b>") and "</b>\n" in shown, f"message {shown!r}")
        summary, rendered_body = shown[3:].split("</b>\n", 1)
        for text, expected in ((summary, title), (rendered_body, body)):
            check("<" not in text and ">" not in text, f"markup in {text!r}")
            check(unescape(text) == expected, f"{text!r} does not show {expected!r}")


class SilentServers(Group):
    """A notification server and a tray watcher that take every call and never answer: the
    window goes on painting and the panel's commands go on answering meanwhile."""

    name = "silent servers"

    def checks(self):
        return [("servers that never answer hold up neither the window nor the commands",
                 self.nothing_waits)]

    def _said(self, silent, expected, timeout=30):
        """Waits for a line from the silent servers that begins with `expected` (read
        unbuffered: lines that a buffered reader kept would never wake select)."""
        def heard():
            ready, _, _ = select.select([silent.stdout], [], [], 0.5)
            if ready:
                self._heard += os.read(silent.stdout.fileno(), 4096).decode()
            return any(line.startswith(expected) for line in self._heard.split("\n"))
        wait_until(heard, timeout, f"the silent servers to say {expected!r}", 0)

    def nothing_waits(self):
        with Stack(self.build_dir, self.root, "silent-servers", tray=False) as stack:
            demo_home(stack)
            silent = subprocess.Popen(
                [DEBIAN_PYTHON, os.path.join(HERE, "silent_bus.py")], env=stack.env(),
                stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                stderr=open(os.path.join(stack.dir, "silent-bus.err"), "w"))
            panel = None
            self._heard = ""
            try:
                self._said(silent, "ready")
                panel = DevPanel(stack, 3460).start()
                app = stack.start_app()
                window = app.main_window()
                stack.log.wait_for("página: cargada http://localhost:3460/", 60)
                # The watcher's silence is an answer once its time is up: no tray.
                # No window manager either: nothing would minimize the window.
                stack.log.wait_for("bandeja: no hay ninguna, ni gestor de ventanas que minimice: "
                                   "cerrar la ventana la deja donde está", 30)
                stack.log.wait_for(lambda line: line.startswith("barra de menús: En cola"), 60)
                seen = len(stack.log.messages())
                panel.control("POST", "/state/advance?steps=1000")
                stack.log.wait_for(lambda line: line.startswith("aviso: Subida"), 40, start=seen)
                # (A caller may ask the server something else first.)
                self._said(silent, "call /org/freedesktop/Notifications ")

                # While the server keeps the notices, the page's commands answer and show it.
                x, y, width, height = stack.geometry(window)
                before = stack.colours(stack.screenshot("before"), (x, y, width, height))
                press_in_order(stack, window, panel, ["show-outside", "boot-status"], timeout=8)
                entry = wait_reply(panel, "show-outside")
                check(entry.get("error") == "Esa ruta está fuera de la biblioteca.",
                      f"show-outside: {entry}")
                wait_until(lambda: stack.colours(stack.screenshot("after"),
                                                 (x, y, width, height)) != before,
                           8, "the replies painted in the window", 0.5)
                stack.log.wait_for(lambda line: line.startswith(
                    "aviso: el servidor de notificaciones no lo mostró: "), 30, start=seen)
                check(app.alive(), "the application ended")
            finally:
                if panel:
                    panel.stop()
                silent.stdin.close()
                try:
                    silent.wait(10)
                except subprocess.TimeoutExpired:
                    silent.kill()
                    silent.wait(10)
                silent.stdout.close()


class OversizedState(Group):
    """A panel whose state document passes the size limit: the summary line says so, rather than
    that the panel does not answer, and the counts come back with a document of usual size."""

    name = "tray summary"

    def checks(self):
        return [("a 70 MiB state has a line of its own", self.oversized)]

    def oversized(self):
        huge = '{"library": [' + " " * (70 * 1024 * 1024) + "]}"
        with Stack(self.build_dir, self.root, "state-oversized") as stack, \
                PageServer("127.0.0.1", 3460, {"/": html("panel"),
                                               "/api/state": ("application/json", huge)}) as panel:
            stack.start_app()
            stack.log.wait_for("respuesta del panel demasiado grande: http://localhost:3460/api/"
                               "state pasa del límite de 64 MiB; se corta", 60)
            stack.log.wait_for(
                "barra de menús: El panel responde, pero su estado es demasiado grande", 10)
            check("barra de menús: Sin conexión con el panel" not in stack.log.messages(),
                  "the summary said the panel does not answer")
            panel.pages["/api/state"] = ("application/json", '{"library": []}')
            stack.log.wait_for("barra de menús: En cola: 0 · Programados: 0 · Fallidos: 0", 40)


GROUPS = [TrayMenu, MenuBarQuit, MenuBarPanel, Notifications, SilentServers, OversizedState]
