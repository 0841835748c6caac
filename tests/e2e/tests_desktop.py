"""Tramil on a real window manager (openbox): closing and hiding follow whether a tray is there
to bring the window back, a second start or the tray bringing it back on top, the window items'
shortcuts, full screen and zoom on bare X (no window manager), where the first window opens and
what a restored position off every monitor becomes, the first frames after exec, and the
toolkit's own texts and dialog buttons read from the accessibility tree under the C locale, and
the colours of the menu bar and of the glyph on an XEmbed tray, from the screen's pixels."""

import contextlib
import json
import os
import re
import subprocess
import threading
import time

import x11
from harness import (DEBIAN_PYTHON, VERSION, Failure, Group, Stack, _stop_process, check,
                     contrast_ratio, wait_until)
from pages import PageServer, html
from tests_bare_desktop import Driver
from tests_tray import SilentPanel, click, menu_owner, press, tray_layout

DEFAULT_PORT = 3460
HERE = os.path.dirname(os.path.abspath(__file__))

NO_TRAY = "bandeja: no hay ninguna; cerrar la ventana la minimiza"
SNI_TRAY = "bandeja: hay una (StatusNotifierItem); cerrar la ventana la oculta"
XEMBED_TRAY = "bandeja: hay una (XEmbed); cerrar la ventana la oculta"
SHOWN_AGAIN = "ventana: se muestra otra vez, ya no hay bandeja"
ACCESSIBLE = {"NO_AT_BRIDGE": "0", "LC_ALL": "C"}
DIALOGS = ("alert", "dialog")


def tray_lines(stack):
    return [line for line in stack.log.messages() if line.startswith("bandeja: ")]


class TrayPresence(Group):
    """Closing and «Ocultar Tramil» hide the window only while a tray host or an XEmbed tray is
    there; otherwise they minimize it, and a hidden window comes back when the tray goes."""

    name = "tray presence"

    def checks(self):
        return [
            ("without a tray closing minimizes; a StatusNotifierItem host coming and going",
             self.status_notifier),
            ("an XEmbed tray: closing hides; the tray ending shows the window again",
             self.xembed),
            ("bare X, no tray, no window manager: closing and Ctrl+M leave the window, with the "
             "line that says so; a second start shows it", self.bare_x),
        ]

    def bare_x(self):
        with SilentPanel() as panel, \
                Stack(self.build_dir, self.root, "bare-x", tray=False) as stack:
            app = stack.start_app(extra_env={"PANEL_URL": panel.url})
            window = app.main_window()
            stack.log.wait_for("bandeja: no hay ninguna, ni gestor de ventanas que minimice: "
                               "cerrar la ventana la deja donde está", 30)
            check(NO_TRAY not in stack.log.messages(), "the log says closing minimizes")
            wait_until(lambda: stack.viewable(window), 20, "the window on the screen")
            stack.request_close(window)
            press(stack, window, "ctrl+w")
            press(stack, window, "ctrl+m")
            time.sleep(1)
            check(stack.viewable(window), "the window left the screen")
            mark = len(stack.log.messages())
            second = stack.start_app("second", {"PANEL_URL": panel.url})
            check(second.wait_exit(30) == 0, f"the second start: {second.proc.returncode}")
            stack.log.wait_for("segunda apertura: se muestra la ventana que ya había", 20, mark)
            time.sleep(1)
            check(stack.viewable(window) and app.alive(),
                  "after the second start the window is not on the screen")

    def hidden(self, stack, window):
        wait_until(lambda: not stack.viewable(window), 20, "the window to be hidden")
        check(stack.wm_state(window) in (None, "Withdrawn"),
              f"the hidden window is {stack.wm_state(window)}")

    def shown(self, stack, window):
        wait_until(lambda: stack.viewable(window) and stack.wm_state(window) == "Normal", 20,
                   "the window on the screen")

    def minimized(self, stack, window):
        wait_until(lambda: stack.wm_state(window) == "Iconic", 20, "the window to be minimized")

    def restore(self, stack, window):
        stack.xdotool("windowactivate", "--sync", str(window))
        self.shown(stack, window)

    def status_notifier(self):
        with SilentPanel() as panel, \
                Stack(self.build_dir, self.root, "tray-sni", tray=False, wm=True) as stack:
            app = stack.start_app(extra_env={"PANEL_URL": panel.url})
            window = app.main_window()
            stack.log.wait_for(NO_TRAY)

            stack.request_close(window)
            self.minimized(stack, window)
            self.restore(stack, window)
            press(stack, window, "ctrl+h")
            self.minimized(stack, window)
            self.restore(stack, window)
            check(app.alive(), "the application ended")

            # A watcher without a host is no tray either.
            stack.start_tray_host(host=False)
            stack.tray_host_registers(True)
            stack.log.wait_for(SNI_TRAY)
            stack.request_close(window)
            self.hidden(stack, window)

            # The host goes while the window is hidden: it comes back on its own.
            mark = len(stack.log.messages())
            stack.tray_host_registers(False)
            stack.log.wait_for(NO_TRAY, start=mark)
            stack.log.wait_for(SHOWN_AGAIN, start=mark)
            self.shown(stack, window)

            # Again with the whole watcher leaving the bus, after a hide by Ctrl+W.
            stack.tray_host_registers(True)
            stack.log.wait_for(SNI_TRAY, start=mark)
            press(stack, window, "ctrl+w")
            self.hidden(stack, window)
            stack.stop_tray_host()
            self.shown(stack, window)

            check(tray_lines(stack) == [NO_TRAY, SNI_TRAY, NO_TRAY, SNI_TRAY, NO_TRAY],
                  f"tray lines {tray_lines(stack)}")
            check(stack.log.count(SHOWN_AGAIN) == 2, "the window was not shown again twice")

    def xembed(self):
        with SilentPanel() as panel, \
                Stack(self.build_dir, self.root, "tray-xembed", tray=False, wm=True) as stack:
            app = stack.start_app(extra_env={"PANEL_URL": panel.url})
            window = app.main_window()
            stack.log.wait_for(NO_TRAY)
            tray = x11.XEmbedTray(stack.display)
            try:
                stack.log.wait_for(XEMBED_TRAY)
                stack.request_close(window)
                self.hidden(stack, window)
            finally:
                tray.close()
            stack.log.wait_for(SHOWN_AGAIN)
            self.shown(stack, window)
            # Once the tray is known to be gone, closing minimizes again.
            stack.request_close(window)
            self.minimized(stack, window)
            check(tray_lines(stack) == [NO_TRAY, XEMBED_TRAY, NO_TRAY],
                  f"tray lines {tray_lines(stack)}")


class TrayGlyph(Group):
    """The glyph this process draws itself on an XEmbed tray (trayer), dark and light: enough of
    its pixels stand out from the tray's colour (WCAG 3:1, for graphics)."""

    name = "tray glyph"
    TRAYS = {"dark": (0x2F, 0x2F, 0x2F), "light": (0xF2, 0xF2, 0xF2)}
    HEIGHT = 32
    # Of the icon's square, the pixels that must reach 3:1 against the tray.
    LEAST_SHARE = 0.15

    def checks(self):
        return [("the XEmbed glyph stands out on a dark and on a light tray; no toolkit "
                 "criticals, no SVG renderer", self.trays)]

    def trays(self):
        for name, colour in self.TRAYS.items():
            self.tray(name, colour)

    def tray(self, name, colour):
        tint = "0x%02X%02X%02X" % colour
        with SilentPanel() as panel, \
                Stack(self.build_dir, self.root, f"glyph-{name}", tray=False) as stack:
            trayer = subprocess.Popen(
                ["trayer", "--edge", "bottom", "--align", "left", "--widthtype", "pixel", "--width",
                 "200", "--heighttype", "pixel", "--height", str(self.HEIGHT), "--transparent",
                 "true", "--alpha", "0", "--tint", tint, "--SetDockType", "false"],
                env=stack.env(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                stderr=open(os.path.join(stack.dir, "trayer.err"), "w"))
            try:
                app = stack.start_app(extra_env={"PANEL_URL": panel.url})
                stack.log.wait_for(XEMBED_TRAY)
                # At the bottom of the screen, where the window (at the top left) leaves it be.
                region = (0, stack.screen[1] - self.HEIGHT, 200, self.HEIGHT)

                def standing_out():
                    counts = stack.colours(stack.screenshot(f"tray-{name}"), region)
                    strong = sum(n for c, n in counts.items() if contrast_ratio(c, colour) >= 3)
                    share = strong / (self.HEIGHT * self.HEIGHT)
                    return share if share >= self.LEAST_SHARE else None

                wait_until(standing_out, 30, f"the glyph to stand out on the {name} tray", 0.5)
                check(app.alive(), "the application ended")
                check(trayer.poll() is None, f"trayer ended with {trayer.returncode}")
                with open(os.path.join(stack.dir, "0-tramil.err")) as f:
                    criticals = [line for line in f if "-CRITICAL" in line]
                check(not criticals, f"the toolkit complained: {criticals}")
                # Drawn from the PNGs of the glyph: no SVG renderer in this process either.
                with open(f"/proc/{app.pid}/maps") as f:
                    check("librsvg" not in f.read(), "Tramil loaded an SVG renderer for the tray")
            finally:
                _stop_process(trayer)


def client_origin(stack, window):
    """The window's own area on the screen, inside its frame: (x, y, width), from xwininfo."""
    out = stack._run("xwininfo", "-id", str(window)).stdout
    values = dict(re.findall(r"^\s*(Absolute upper-left [XY]|Width):\s*(-?\d+)", out, re.M))
    check(len(values) == 3, f"xwininfo: {out!r}")
    return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
            int(values["Width"]))


def absolute_frame(stack, window):
    """(x, y, width, height) of the window with its frame, from the window's place on the screen
    (xwininfo) and the frame's extents (_NET_FRAME_EXTENTS); None before it has a frame."""
    out = stack._run("xwininfo", "-id", str(window)).stdout
    values = dict(re.findall(r"^\s*(Absolute upper-left [XY]|Width|Height):\s*(-?\d+)", out,
                             re.M))
    extents = stack._run("xprop", "-id", str(window), "_NET_FRAME_EXTENTS").stdout
    sides = [int(v) for v in extents.partition("=")[2].replace(",", " ").split()]
    if len(values) != 4 or len(sides) != 4:
        return None
    left, right, top, bottom = sides
    return (int(values["Absolute upper-left X"]) - left, int(values["Absolute upper-left Y"]) - top,
            int(values["Width"]) + left + right, int(values["Height"]) + top + bottom)


class MenuBarColours(Group):
    """Under a window manager that draws the frame (openbox), the menu bar's labels read on the bar
    (WCAG AA, 4.5:1), measured on the pixels of a screenshot."""

    name = "menu bar colours"
    # The bar's height at scale 1, and the share of its pixels its labels' strokes cover at least.
    BAR_HEIGHT = 22
    LEAST_TEXT_SHARE = 0.01

    def checks(self):
        return [("the menu bar's labels stand out from the bar at 4.5:1", self.contrast)]

    def contrast(self):
        with SilentPanel() as panel, \
                Stack(self.build_dir, self.root, "menu-bar-colours", wm=True) as stack:
            app = stack.start_app(extra_env={"PANEL_URL": panel.url})
            window = app.main_window()
            stack.log.wait_for("pantalla de carga: conectada")
            check(stack.frame(window) is not None, "openbox drew no frame")
            x, y, width = client_origin(stack, window)
            region = (x, y, min(width, 420), self.BAR_HEIGHT)

            seen = []

            def readable():
                counts = stack.colours(stack.screenshot("menu-bar"), region)
                bar = counts.most_common(1)[0][0]
                total = sum(counts.values())
                text = sum(n for c, n in counts.items() if contrast_ratio(c, bar) >= 4.5)
                seen[:] = [bar, text / total]
                return text / total >= self.LEAST_TEXT_SHARE or None

            try:
                wait_until(readable, 30, "menu bar labels at 4.5:1 on the bar", 0.5)
            except Failure:
                raise Failure(f"in {region}, on the bar colour {seen[0]} only {seen[1]:.1%} of "
                              "the pixels reach 4.5:1")


class FocusAndHighlight(Group):
    """What a keyboard user sees, from the screen's pixels and the accessibility tree: the focus on
    each Tab stop of the boot screen, «Reintentar» readable (AA), and the open item of the menu
    bar standing out from the bar."""

    name = "focus and highlight"
    BAR_HEIGHT = MenuBarColours.BAR_HEIGHT

    def checks(self):
        return [
            ("every Tab stop of the error view shows its focus under Tab and Shift+Tab; "
             "«Reintentar» reads at 4.5:1", self.tab_stops),
            ("a refused PANEL_URL: Tab and Shift+Tab leave the focus on the reason, on the "
             "screen", self.refused_keys),
            ("the open item of the menu bar stands out from the bar at 3:1", self.open_item),
        ]

    def tab_stops(self):
        with SilentPanel() as panel, \
                Stack(self.build_dir, self.root, "tab-stops", wm=True) as stack:
            app = stack.start_app(extra_env=dict(ACCESSIBLE, PANEL_URL=panel.url))
            window = app.main_window()
            stack.log.wait_for(lambda line: ": error: " in line, 40)
            stack.xdotool("windowfocus", "--sync", str(window))

            def focused_button():
                tree = stack.atspi_tree(app.pid, web=True)
                found = [n for n in tree if n["focused"] and n["role"] == "push button"]
                return found or None

            button = wait_until(focused_button, 30, "the focus on «Reintentar»", 0.5)[0]
            check(button["name"] == "Reintentar", f"the focus is on {button}")
            bx, by, bw, bh = button["extents"]
            # Shift+Tab reaches the page under another key name than Tab's (the toolkit's
            # ISO_Left_Tab), and twice in a row.
            for n, keys in enumerate(["Tab", "shift+Tab", "shift+Tab", "Tab"]):
                stack.xdotool("key", "--clearmodifiers", keys)
                time.sleep(0.3)
                tree = stack.atspi_tree(app.pid, web=True)
                focused = [(f["role"], f["name"]) for f in tree if f["focused"]]
                check(("push button", "Reintentar") in focused,
                      f"after {keys} (press {n + 1}) the focus is on {focused}")
                shot = stack.screenshot(f"tab-{n}")
                # The focus ring: 2 px of the ink 2 px outside the button, on every side.
                ring = (bx - 5, by - 5, bw + 10, bh + 10)
                inner = stack.colours(shot, (bx, by, bw, bh))
                around = stack.colours(shot, ring)
                background = stack.colours(shot, (bx - 40, by, 20, bh)).most_common(1)[0][0]
                ring_pixels = sum(count for colour, count in (around - inner).items()
                                  if contrast_ratio(colour, background) >= 3)
                check(ring_pixels >= 2 * (bw + bh),
                      f"after {keys} only {ring_pixels} pixels around «Reintentar» "
                      f"stand out from {background}")
                fill = inner.most_common(1)[0][0]
                text = sum(count for colour, count in inner.items()
                           if contrast_ratio(colour, fill) >= 4.5)
                check(text >= 0.03 * bw * bh,
                      f"«Reintentar» on {fill}: only {text} pixels reach 4.5:1")

    def refused_keys(self):
        with Stack(self.build_dir, self.root, "refused-keys", wm=True) as stack:
            app = stack.start_app(extra_env=dict(ACCESSIBLE, PANEL_URL="https://localhost:3460"))
            window = app.main_window()
            stack.log.wait_for(lambda line: ": error: PANEL_URL" in line, 40)
            stack.xdotool("windowfocus", "--sync", str(window))

            def focused():
                """The innermost node with the focus (its window, the web view and the page
                hold it too), or None."""
                tree = stack.atspi_tree(app.pid, web=True)
                return max((f for f in tree if f["focused"]), key=lambda f: f["depth"],
                           default=None)

            def on_reason():
                found = focused()
                return found if found and "no es válida" in found["text"] else None

            wait_until(on_reason, 30, "the focus on the reason", 0.5)
            for n, keys in enumerate(["shift+Tab", "Tab", "shift+Tab"]):
                stack.xdotool("key", "--clearmodifiers", keys)
                time.sleep(0.3)
                found = focused()
                check(found and found["role"] == "paragraph" and
                      "no es válida" in found["text"] and found["showing"],
                      f"after {keys} (press {n + 1}) the focus is on {found}")

    def open_item(self):
        with SilentPanel() as panel, \
                Stack(self.build_dir, self.root, "open-item", wm=True) as stack:
            app = stack.start_app(extra_env={"PANEL_URL": panel.url})
            window = app.main_window()
            stack.log.wait_for("pantalla de carga: conectada")
            x, y, width = client_origin(stack, window)
            region = (x, y, min(width, 420), self.BAR_HEIGHT)
            bar = stack.colours(stack.screenshot("bar-closed"), region).most_common(1)[0][0]
            stack.xdotool("windowfocus", "--sync", str(window))
            stack.xdotool("key", "F10")
            seen = []

            def highlighted():
                counts = stack.colours(stack.screenshot("bar-open"), region)
                # The open item: the largest block of a colour other than the bar's.
                others = [(colour, count) for colour, count in counts.most_common()
                          if colour != bar]
                seen[:] = others[:1]
                if not others or others[0][1] < 20 * self.BAR_HEIGHT:
                    return None
                return others[0][0]

            item = wait_until(highlighted, 20, "the first menu to open", 0.5)
            ratio = contrast_ratio(item, bar)
            check(ratio >= 3, f"the open item {item} is {ratio:.2f}:1 against the bar {bar}")
            stack.xdotool("key", "Escape")


class Shortcuts(Group):
    """The window items' shortcuts, pressed as keys into the focused window under openbox."""

    name = "shortcuts"

    def checks(self):
        return [
            ("Ctrl+W and Ctrl+H hide, Ctrl+M minimizes, F11 toggles full screen, Ctrl+1 raises",
             self.keys),
        ]

    def keys(self):
        screen = (1600, 1000)
        with SilentPanel() as panel, \
                Stack(self.build_dir, self.root, "shortcuts", screen=screen, wm=True) as stack:
            env = {"PANEL_URL": panel.url}
            app = stack.start_app(extra_env=env)
            window = app.main_window()
            stack.log.wait_for(SNI_TRAY)
            before = stack.geometry(window)

            for key in ("ctrl+w", "ctrl+h"):
                press(stack, window, key)
                wait_until(lambda: not stack.viewable(window), 20, f"{key} to hide the window")
                # Only the tray or a new start bring a hidden window back.
                check(stack.start_app("again", env).wait_exit(30) == 0, "the new start failed")
                wait_until(lambda: stack.viewable(window), 20, "the window back after a new start")

            press(stack, window, "ctrl+m")
            wait_until(lambda: stack.wm_state(window) == "Iconic", 20, "Ctrl+M to minimize")
            stack.xdotool("windowactivate", "--sync", str(window))
            wait_until(lambda: stack.wm_state(window) == "Normal", 20, "the window restored")

            press(stack, window, "F11")
            wait_until(lambda: "_NET_WM_STATE_FULLSCREEN" in stack.net_wm_state(window), 20,
                       "F11 to make the window full screen")
            wait_until(lambda: stack.geometry(window) == (0, 0) + screen, 20,
                       "the window over the whole screen")
            press(stack, window, "F11")
            wait_until(lambda: "_NET_WM_STATE_FULLSCREEN" not in stack.net_wm_state(window),
                       20, "F11 again to leave full screen")
            wait_until(lambda: stack.geometry(window)[2:] == before[2:], 20,
                       f"the size before full screen, {before[2:]}")

            # Ctrl+1 while the window has the focus but another one covers it.
            cover = Driver(stack, "about:blank", allow=("about:",), name="cover")
            try:
                cover.wait_line("load-finished about:blank")
                covering = cover.window(stack)
                wait_until(lambda: stack.stacking()[-1:] == [covering], 20, "the cover on top")
                stack.xdotool("windowfocus", "--sync", str(window))
                check(stack.stacking()[-1] == covering, "focusing raised the window")
                stack.xdotool("key", "--clearmodifiers", "ctrl+1")
                wait_until(lambda: stack.stacking()[-1:] == [window], 20,
                           "Ctrl+1 to raise the window")
            finally:
                cover.stop()


class Placement(Group):
    """Where the window opens: the first one fits the work area; a restored position that puts
    the title bar off every monitor is dropped."""

    name = "window placement"

    def checks(self):
        return [
            ("the first window on 1366×768 fits the screen", self.small_screen),
            ("the first window at scale 2 on 2732×1536 is 1320×648 points", self.scale_two),
            ("at scale 2 on a 1366×768 screen the minimum size fits the screen",
             self.scale_two_small),
            ("a saved position off every monitor is dropped and the window centred",
             self.off_screen),
            ("at scale 2 on 1280×720 the window with its frame fits the screen, «Reintentar» too",
             self.scale_two_720),
            ("a window that quit in full screen opens as a window", self.not_full_screen),
        ]

    def scale_two_720(self):
        screen = (1280, 720)
        with SilentPanel() as panel, \
                Stack(self.build_dir, self.root, "scale-2-720", screen=screen, wm=True) as stack:
            app = stack.start_app(extra_env=dict(ACCESSIBLE, PANEL_URL=panel.url,
                                                 GDK_SCALE="2"))
            window = app.main_window()
            seen = []

            def fits():
                frame = absolute_frame(stack, window)
                seen[:] = [frame]
                return frame and frame[0] >= 0 and frame[1] >= 0 and \
                    frame[0] + frame[2] <= screen[0] and frame[1] + frame[3] <= screen[1]

            try:
                wait_until(fits, 20, "the window with its frame inside the screen", 0.5)
            except Failure:
                raise Failure(f"the window with its frame {seen[0]} leaves the {screen} screen")
            time.sleep(1)
            check(fits(), f"the window with its frame {seen[0]} left the {screen} screen again")
            stack.log.wait_for(lambda line: ": error: " in line, 40)

            def retry_button():
                tree = stack.atspi_tree(app.pid, web=True)
                found = [n for n in tree if n["role"] == "push button" and
                         n["name"] == "Reintentar" and n["showing"]]
                return found or None

            x, y, w, h = wait_until(retry_button, 30, "«Reintentar»", 0.5)[0]["extents"]
            check(x >= 0 and y >= 0 and x + w <= screen[0] and y + h <= screen[1],
                  f"«Reintentar» at {(x, y, w, h)} is not wholly on the {screen} screen")

    def not_full_screen(self):
        with SilentPanel() as panel, \
                Stack(self.build_dir, self.root, "not-full-screen", wm=True) as stack:
            stack.write_window_state({"main": {"width": 1000, "height": 700, "x": 100, "y": 60,
                                               "maximized": False, "decorations": True,
                                               "fullscreen": True}})
            app = stack.start_app(extra_env={"PANEL_URL": panel.url})
            window = app.main_window()
            wait_until(lambda: stack.wm_state(window) == "Normal", 20, "the window on the screen")
            stack.log.wait_for("pantalla de carga: conectada")
            time.sleep(1)
            state = stack.net_wm_state(window)
            check("_NET_WM_STATE_FULLSCREEN" not in state, f"the window opened as {state}")
            wait_until(lambda: stack.geometry(window)[2:] == (1000, 700), 20,
                       "the saved size of the window")

    def first_window(self, name, screen, extra_env=None):
        with SilentPanel() as panel, \
                Stack(self.build_dir, self.root, name, screen=screen, wm=True) as stack:
            app = stack.start_app(extra_env=dict({"PANEL_URL": panel.url}, **(extra_env or {})))
            window = app.main_window()
            stack.log.wait_for(lambda line: line.startswith("bandeja: "))
            # The window manager has placed and framed the window once it manages it.
            frame = wait_until(lambda: stack.wm_state(window) == "Normal" and stack.frame(window),
                               20, "the window manager to frame the window")
            return stack.geometry(window), frame, stack.log.messages()

    def small_screen(self):
        (x, y, w, h), frame, lines = self.first_window("first-small", (1366, 768))
        check((w, h) == (1320, 648), f"the first window is {w}×{h}, not 1320×648")
        fx, fy, fw, fh = frame
        check(fx >= 0 and fy >= 0 and fx + fw <= 1366 and fy + fh <= 768,
              f"the window with its frame {frame} leaves the 1366×768 screen")
        check(not any(line.startswith("ventana: ") for line in lines), f"log {lines}")

    def scale_two(self):
        (x, y, w, h), frame, _ = self.first_window(
            "first-scale-2", (2732, 1536), {"GDK_SCALE": "2"})
        check((w, h) == (2640, 1296), f"the first window is {w}×{h} pixels, not 2640×1296")
        fx, fy, fw, fh = frame
        check(fx >= 0 and fy >= 0 and fx + fw <= 2732 and fy + fh <= 1536,
              f"the window with its frame {frame} leaves the screen")

    def scale_two_small(self):
        screen = (1366, 768)
        with SilentPanel() as panel, \
                Stack(self.build_dir, self.root, "scale-2-small", screen=screen, wm=True) as stack:
            app = stack.start_app(extra_env={"PANEL_URL": panel.url, "GDK_SCALE": "2"})
            window = app.main_window()
            hints = stack._run("xprop", "-id", str(window), "WM_NORMAL_HINTS").stdout
            found = re.search(r"minimum size: (\d+) by (\d+)", hints)
            check(found, f"no minimum size in {hints!r}")
            least = (int(found.group(1)), int(found.group(2)))
            check(least[0] <= screen[0] and least[1] <= screen[1],
                  f"the minimum size {least} exceeds the {screen} screen")

    def off_screen(self):
        screen = (1600, 1000)
        with SilentPanel() as panel, \
                Stack(self.build_dir, self.root, "off-screen", screen=screen, wm=True) as stack:
            cases = [(5000, 100), (100, -400), (-1000, 50)]
            for x, y in cases:
                stack.write_window_state({"main": {"width": 1000, "height": 700, "x": x, "y": y,
                                                   "maximized": False, "decorations": True,
                                                   "fullscreen": False}})
                mark = len(stack.log.messages())
                app = stack.start_app(f"at-{x}-{y}", {"PANEL_URL": panel.url})
                window = app.main_window()
                stack.log.wait_for(f"ventana: la posición guardada ({x}, {y}) deja la barra de "
                                   "título fuera de las pantallas; se centra", start=mark)
                wait_until(lambda: stack.geometry(window)[2:] == (1000, 700), 20, "the saved size")
                fx, fy, fw, fh = wait_until(lambda: stack.frame(window), 20, "the window's frame")
                # Centred, give or take the height of the window manager's title bar.
                centre = (fx + fw / 2, fy + fh / 2)
                check(abs(centre[0] - screen[0] / 2) <= 40 and abs(centre[1] - screen[1] / 2) <= 40,
                      f"from ({x}, {y}) the window came to ({fx}, {fy}), centre {centre}")
                app.stop()
            # A usable position is kept as it was.
            stack.write_window_state({"main": {"width": 1000, "height": 700, "x": 100, "y": 60,
                                               "maximized": False, "decorations": True,
                                               "fullscreen": False}})
            mark = len(stack.log.messages())
            app = stack.start_app("kept", {"PANEL_URL": panel.url})
            window = app.main_window()
            stack.log.wait_for(lambda line: line.startswith("bandeja: "), start=mark)
            frame = wait_until(lambda: stack.frame(window), 20, "the window's frame")
            # openbox puts the frame where the client asked, give or take its border and title.
            check(abs(frame[0] - 100) <= 30 and abs(frame[1] - 60) <= 30,
                  f"a reachable position (100, 60) became {frame[:2]}")
            check(not any(line.startswith("ventana: la posición guardada")
                          for line in stack.log.messages()[mark:]), "a usable position dropped")


# Light enough to be a toolkit background or a blank page, not the boot screen (#0b0b0e, its
# texts excepted).
LIGHT = 0.6
LIGHT_SHARE = 0.1


def _lightness(pixel):
    r, g, b = pixel
    return (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255


class FirstFrame(Group):
    """Frames of the screen from right before exec until the boot screen shows: the window is
    dark from the first one on (no window manager, a black root window)."""

    name = "first frame"

    def checks(self):
        return [("no light frame between exec and the boot screen", self.no_light_frame)]

    def no_light_frame(self):
        screen = (1600, 1000)
        with Stack(self.build_dir, self.root, "first-frame", screen=screen,
                   xvfb_args=("-br",)) as stack:
            sampler = x11.Sampler(stack.display)
            frames = []
            stop = threading.Event()
            # Below the menu bar, which the toolkit's theme draws.
            region = (0, 40, screen[0], screen[1] - 40)

            def sample():
                while not stop.is_set():
                    pixels = sampler.sample(region)
                    light = sum(1 for p in pixels if _lightness(p) >= LIGHT)
                    dark = sum(1 for p in pixels if max(p) <= 0x14 and min(p) >= 0x05)
                    frames.append((time.monotonic(), light / len(pixels), dark / len(pixels)))

            thread = threading.Thread(target=sample)
            thread.start()
            try:
                started = time.monotonic()
                app = stack.start_app()
                window = app.main_window()
                stack.log.wait_for("pantalla de carga: conectada")
                time.sleep(1.5)
            finally:
                stop.set()
                thread.join()
                sampler.close()
            x, y, w, h = stack.geometry(window)
            check((x, y) == (0, 0), f"the window opened at ({x}, {y}); the region assumes (0, 0)")
            after = [f for f in frames if f[0] >= started]
            check(len(after) >= 20, f"only {len(after)} frames")
            lit = [f for f in after if f[1] >= LIGHT_SHARE]
            # The window covers about two thirds of the region: its boot screen must show.
            shown = [f for f in after if f[2] >= 0.5]
            check(shown, "no frame shows the dark window")
            first = shown[0][0] - started
            print(f"     {len(after)} frames; the window dark {first * 1000:.0f} ms after exec")
            check(not lit, f"{len(lit)} light frames, the first {(lit[0][0] - started) * 1000:.0f}"
                           f" ms after exec ({lit[0][1]:.0%} light)" if lit else "")


CONFIRM_PAGE = html("<p>panel de prueba</p>", """
window.addEventListener('load', async () => {
  await report('first', confirm('¿Primera pregunta?'));
  await report('second', confirm('¿Segunda pregunta?'));
  alert('Aviso');
  await report('alert', true);
});
""")


FORM_PAGE = html("""<input id="needed" required>
<input id="file" type="file" style="position:fixed;left:0;top:0;width:600px;height:300px">""", """
window.addEventListener('load', async () => {
  await report('validation', document.getElementById('needed').validationMessage);
  await report('agent', await call('open_agent', { launch: 5 }));
  await report('login', await call('open_login', {}));
  await report('reveal', await call('show_in_finder', { target: { path: '/' } }));
});
""")


def buttons(tree, title):
    """The push buttons of the dialog titled `title` on the screen, left to right."""
    found, inside, depth = [], False, 0
    for node in tree:
        if inside and node["depth"] <= depth:
            inside = False
        if node["role"] in ("dialog", "alert", "frame") and node["name"] == title and \
                node["showing"]:
            inside, depth = True, node["depth"]
            continue
        if inside and node["role"] == "push button" and node["showing"]:
            found.append(node)
    return sorted(found, key=lambda n: n["extents"][0])


def _descendants(pid):
    """`pid` and the processes under it (the web engine's, for Tramil)."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    parents[int(entry)] = int(f.read().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                continue
    found, more = {pid}, True
    while more:
        more = {child for child, parent in parents.items() if parent in found} - found
        found |= more
    return found


class _Heard:
    """The events of one process and those under it among those a listener heard, as a list
    that grows."""

    def __init__(self, events, pid):
        self._events = events
        self._pid = pid
        self._pids = {pid}

    def _mine(self):
        events = list(self._events)
        if any(e["pid"] not in self._pids for e in events):
            self._pids |= _descendants(self._pid)
        return [e for e in events if e["pid"] in self._pids]

    def __len__(self):
        return len(self._mine())

    def __getitem__(self, index):
        return self._mine()[index]


class SpanishToolkit(Group):
    """The toolkit's texts under LC_ALL=C, read from the accessibility tree: the About dialog,
    the menus with their shortcuts, and the buttons of the page dialogs."""

    name = "toolkit texts"

    def checks(self):
        return [
            ("under LC_ALL=C the About dialog and the menus speak Spanish", self.about),
            ("confirm: «Cancelar», then «Aceptar» (default, drawn as such, Return); Escape "
             "cancels; alert: «Aceptar»", self.dialogs),
            ("the boot screen's live region and the focus on «Reintentar»; the menus' "
             "mnemonics", self.boot_screen),
            ("under LC_ALL=C the page's form texts, the file chooser and the bridge's rejections "
             "are Spanish; the application is Tramil to assistive technologies", self.page_texts),
            ("the page's languages are es-ES, es under any locale (navigator, Intl, "
             "Accept-Language)", self.page_languages),
            ("a screen reader hears each phase change of the boot screen (AT-SPI focus events)",
             self.phases_heard),
        ]

    def phases_heard(self):
        with SilentPanel() as panel, \
                Stack(self.build_dir, self.root, "phases-heard", wm=True) as stack:
            # Listening before Tramil starts, as a screen reader that runs already.
            listener = subprocess.Popen(
                [DEBIAN_PYTHON, os.path.join(HERE, "atspi_events.py")],
                env=stack.env(), stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                stderr=open(os.path.join(stack.dir, "events.err"), "w"))
            events = []
            listening = threading.Event()

            def read():
                kept = open(os.path.join(stack.dir, "events.jsonl"), "w")
                while True:
                    line = listener.stdout.readline()
                    if not line:
                        kept.close()
                        return
                    kept.write(line)
                    kept.flush()
                    if line.startswith("{"):
                        events.append(json.loads(line))
                    elif line.strip() == "listening":
                        listening.set()

            reader = threading.Thread(target=read, daemon=True)
            reader.start()
            try:
                check(listening.wait(30), "the AT-SPI listener did not start")
                app = stack.start_app(extra_env=dict(ACCESSIBLE, PANEL_URL=panel.url))
                window = app.main_window()
                heard = _Heard(events, app.pid)

                def focus_on(predicate, start=0):
                    def found():
                        return [e for e in heard[start:]
                                if e["type"] == "object:state-changed:focused" and
                                e["detail1"] == 1 and predicate(e)] or None
                    return found

                def says(text, start=0):
                    return focus_on(lambda e: text in e["text"] or text in e["name"], start)

                # Each change of phase: the waiting view as the page opens, the error view, then
                # after «Reintentar» the waiting view and the error view again.
                wait_until(says("Esperando a que responda."), 30,
                           "a focus event on the waiting text as the boot screen opens", 0.5)
                stack.log.wait_for(lambda line: ": error: " in line, 40)
                error = wait_until(focus_on(lambda e: e["name"] == "Reintentar"), 30,
                                   "a focus event on «Reintentar» as the error view comes", 0.5)
                reason = error[0]["description"]
                check(reason.startswith("El servidor de ") and "no contesta" in reason,
                      f"«Reintentar» is not described by the reason: {error[0]}")
                mark = len(heard)
                stack.xdotool("windowfocus", "--sync", str(window))
                stack.xdotool("key", "--clearmodifiers", "Return")
                wait_until(says("Esperando a que responda.", mark), 30,
                           "a focus event on the waiting text after «Reintentar»", 0.5)
                again = len(heard)
                wait_until(focus_on(lambda e: e["name"] == "Reintentar", again), 40,
                           "a focus event on «Reintentar» as the error view comes back", 0.5)
            finally:
                listener.stdin.close()
                try:
                    listener.wait(10)
                except subprocess.TimeoutExpired:
                    listener.kill()
                    listener.wait(10)
                reader.join(10)
                listener.stdout.close()

    def page_languages(self):
        page = html("<p>idiomas</p>", """
report('languages', {language: navigator.language, languages: navigator.languages,
                     intl: Intl.DateTimeFormat().resolvedOptions().locale,
                     month: new Date(2024, 0, 15).toLocaleDateString(undefined, {month: 'long'})});
""")
        with PageServer("127.0.0.1", 0, {"/": page}) as server, \
                Stack(self.build_dir, self.root, "page-languages") as stack:
            url = f"http://127.0.0.1:{server.port}"
            # The engine lists only the first language to pages (as Safari does, against
            # fingerprinting); Accept-Language has both.
            want = {"language": "es-ES", "languages": ["es-ES"], "intl": "es-ES",
                    "month": "enero"}
            for n, locale in enumerate([{"LANG": "C.UTF-8"}, {"LC_ALL": "C"},
                                        {"LANG": "en_US.UTF-8"}, {"LC_ALL": "de_DE.UTF-8"},
                                        {"LANG": "C.UTF-8", "LANGUAGE": "en_US:de"}]):
                app = stack.start_app(f"languages-{n}", extra_env=dict(locale, PANEL_URL=url))
                try:
                    got = wait_until(lambda: server.reports("languages")[n:n + 1], 40,
                                     f"the page's languages under {locale}")[0]
                    check(got == want, f"under {locale} the page has {got}")
                    # The engine's requests, not those of Tramil's own probe and poller.
                    heard = [r.get("Accept-Language") for r in server.requests()
                             if "AppleWebKit" in r.get("User-Agent", "")]
                    check(heard and all(h and h.startswith("es-ES,es;") for h in heard),
                          f"under {locale} the page was asked with Accept-Language {heard}")
                finally:
                    app.stop()

    def boot_screen(self):
        with SilentPanel() as panel, \
                Stack(self.build_dir, self.root, "boot-accessible", wm=True) as stack:
            app = stack.start_app(extra_env=dict(ACCESSIBLE, PANEL_URL=panel.url))
            window = app.main_window()
            stack.log.wait_for("pantalla de carga: conectada")
            stack.xdotool("windowfocus", "--sync", str(window))

            def live_region(said):
                def found():
                    tree = stack.atspi_tree(app.pid, web=True)
                    regions = [n for n in tree if n["role"] in ("status bar", "status")]
                    return tree if regions and regions[0]["text"].startswith(said) else None
                return found

            # While the panel is silent: the waiting text; then the error view's.
            wait_until(live_region("Esperando a que responda."), 30, "the waiting text", 0.5)
            stack.log.wait_for(lambda line: ": error: " in line, 40)
            tree = wait_until(live_region("No se puede abrir el panel. El servidor de "), 30,
                              "the error text in the live region", 0.5)
            focused = [n for n in tree if n["focused"]]
            check([n["name"] for n in focused if n["role"] == "push button"] == ["Reintentar"],
                  f"the focus is on {[(n['role'], n['name']) for n in focused]}")

            tree = stack.atspi_tree(app.pid)
            bar = {n["name"]: n["binding"] for n in tree if n["role"] == "menu" and n["depth"] <= 5}
            for label, letter in [("Tramil", "t"), ("Archivo", "a"), ("Edición", "e"),
                                  ("Visualización", "v"), ("Ventana", "n")]:
                check(bar.get(label, "").lower().startswith(f"<alt>{letter}"),
                      f"«{label}» is chosen by {bar.get(label)!r}, not Alt+{letter}")

    def page_texts(self):
        with PageServer("127.0.0.1", DEFAULT_PORT, {"/": FORM_PAGE}) as server, \
                Stack(self.build_dir, self.root, "page-texts", wm=True) as stack:
            app = stack.start_app(extra_env=ACCESSIBLE)
            window = app.main_window()
            check(server.wait_report("validation") == "Rellene este campo",
                  f"validationMessage {server.reports('validation')}")
            rejections = {
                "agent": "Argumentos no válidos para open_agent: «launch» tiene que ser un objeto "
                         "o una lista.",
                "login": "Argumentos no válidos para open_login: falta «login».",
                "reveal": "Argumentos no válidos para show_in_finder: «target» no admite la forma "
                          "«path».",
            }
            for name, text in rejections.items():
                reply = server.wait_report(name)
                check(reply.get("ok") is False and reply.get("value") == text,
                      f"{name}: {reply}")

            tree = stack.atspi_tree(app.pid)
            check(tree and tree[0]["role"] == "application" and tree[0]["name"] == "Tramil",
                  f"the application is {tree[:1]}")

            # The file input covers the page's top left corner; a real click opens the chooser.
            stack.xdotool("mousemove", "--window", str(window), "100", "100")
            stack.xdotool("click", "1")

            def chooser():
                others = [w for w in app.visible_windows() if w != window]
                names = [stack.xdotool("getwindowname", str(w)).strip() for w in others]
                return [n for n in names if n] or None

            titles = wait_until(chooser, 30, "the file chooser", 0.5)
            check(titles == ["Seleccionar archivo"], f"file chooser titles {titles}")
            stack.xdotool("key", "Escape")

    def about(self):
        with SilentPanel() as panel, \
                Stack(self.build_dir, self.root, "about", wm=True) as stack:
            app = stack.start_app(extra_env=dict(ACCESSIBLE, PANEL_URL=panel.url))
            window = app.main_window()
            stack.log.wait_for("pantalla de carga: conectada")
            tree = stack.atspi_tree(app.pid)
            items = {n["name"]: n["binding"] for n in tree if n["role"] == "menu item"}
            for label, key in [("Cerrar ventana", "<Primary>w"), ("Minimizar", "<Primary>m"),
                               ("Ocultar Tramil", "<Primary>h"), ("Pantalla completa", "F11"),
                               ("Panel", "<Primary>1"), ("Deshacer", "<Primary>z"),
                               ("Rehacer", "<Primary><Shift>z"), ("Cortar", "<Primary>x"),
                               ("Copiar", "<Primary>c"), ("Pegar", "<Primary>v"),
                               ("Seleccionar todo", "<Primary>a")]:
                check(items.get(label, "").endswith(key),
                      f"«{label}» shows {items.get(label)!r}, not {key}")
            # A binding reads "mnemonic;path;shortcut".
            shortcuts = {label: binding.split(";")[-1] for label, binding in items.items()}
            check(shortcuts.get("Ocultar otros") == "" and shortcuts.get("Mostrar todo") == "",
                  f"«Ocultar otros» / «Mostrar todo» got shortcuts: {items}")
            check(items.get("Mostrar todo", "").startswith("m;") and
                  items.get("Cerrar ventana", "").startswith("c;"),
                  f"the items' mnemonics: {items}")

            # «Acerca de Tramil» is the first item of the first menu.
            stack.xdotool("windowfocus", "--sync", str(window))
            for key in ("F10", "Down", "Return"):
                stack.xdotool("key", "--delay", "150", key)

            def about_buttons():
                return buttons(stack.atspi_tree(app.pid, DIALOGS), "Acerca de Tramil") or None

            shown = wait_until(about_buttons, 30, "the About dialog", 0.5)
            check([b["name"] for b in shown] == ["Cerrar"], f"About buttons {shown}")
            tree = stack.atspi_tree(app.pid)
            names = {n["name"] for n in tree if n["showing"]}
            check({"Tramil", f"Versión {VERSION}", "Icono de Tramil"} <= names,
                  f"About texts {sorted(names)}")
            title_width = [n["extents"][2] for n in tree
                           if n["role"] == "dialog" and n["name"] == "Acerca de Tramil"]
            check(title_width and title_width[0] >= 320, f"the About dialog is {title_width} wide")
            english = {"Close", "Credits", "License", "About", "Cancel", "OK"} & names
            check(not english, f"English texts on the screen: {english}")
            stack.xdotool("key", "Escape")
            wait_until(lambda: not buttons(stack.atspi_tree(app.pid, DIALOGS), "Acerca de Tramil"),
                       20, "Escape to close the About dialog", 0.5)

    def dialogs(self):
        with PageServer("127.0.0.1", 0, {"/": CONFIRM_PAGE}) as server, \
                Stack(self.build_dir, self.root, "dialog-buttons", wm=True) as stack:
            url = f"http://127.0.0.1:{server.port}"
            app = stack.start_app(extra_env=dict(ACCESSIBLE, PANEL_URL=url))
            window = app.main_window()

            def dialog(expected):
                def found():
                    shown = buttons(stack.atspi_tree(app.pid, DIALOGS), "Tramil")
                    return shown if [b["name"] for b in shown] == expected else None

                return wait_until(found, 30, f"a dialog with the buttons {expected}", 0.5)

            def answer(key):
                dialogs = [w for w in app.visible_windows() if w != window]
                check(len(dialogs) == 1, f"{len(dialogs)} dialogs on the screen")
                stack.xdotool("windowfocus", "--sync", str(dialogs[0]))
                stack.xdotool("key", "--clearmodifiers", key)

            cancel, accept = dialog(["Cancelar", "Aceptar"])
            check(cancel["extents"][0] + cancel["extents"][2] <= accept["extents"][0],
                  f"«Aceptar» is not right of «Cancelar»: {cancel} {accept}")
            # The default answer is drawn in the theme's colour for it, unlike the other.
            shot = stack.screenshot("confirm")
            fill = {}
            for node in (cancel, accept):
                counts = stack.colours(shot, tuple(node["extents"]))
                fill[node["name"]] = counts.most_common(1)[0][0]
            saturation = {name: max(c) - min(c) for name, c in fill.items()}
            check(saturation["Aceptar"] >= 60 and saturation["Cancelar"] < 30,
                  f"the buttons' colours {fill}: the default does not stand out")
            answer("Return")
            check(server.wait_report("first", 20) is True, "Return did not accept")
            dialog(["Cancelar", "Aceptar"])
            answer("Escape")
            check(server.wait_report("second", 20) is False, "Escape did not cancel")
            dialog(["Aceptar"])
            answer("Return")
            check(server.wait_report("alert", 20) is True, "the alert did not close")


class NeverLostOnX(Group):
    """openbox, with and without a tray: after Ctrl+W or Ctrl+M a second start or the tray's
    «Abrir el panel» brings the window back on the screen, on top of another window and active."""

    name = "x never lost"

    def checks(self):
        return [
            ("with a tray: after Ctrl+W (hidden) or Ctrl+M (minimized), «Abrir el panel» and a "
             "second start bring the window back on top", self.with_tray),
            ("without a tray: after Ctrl+W or Ctrl+M (both minimize) a second start brings the "
             "window back on top", self.without_tray),
        ]

    def with_tray(self):
        self.run("x-never-lost-tray", True, [
            ("ctrl+w", "Withdrawn", "tray"), ("ctrl+w", "Withdrawn", "start"),
            ("ctrl+m", "Iconic", "tray"), ("ctrl+m", "Iconic", "start")])

    def without_tray(self):
        self.run("x-never-lost-no-tray", False, [
            ("ctrl+w", "Iconic", "start"), ("ctrl+m", "Iconic", "start")])

    def run(self, name, tray, cases):
        """Each case: the key, the window's state after it (WM_STATE; a hidden window may have
        none), and how it is brought back."""
        with SilentPanel() as panel, \
                Stack(self.build_dir, self.root, name, tray=tray, wm=True) as stack:
            env = {"PANEL_URL": panel.url}
            app = stack.start_app(extra_env=env)
            window = app.main_window()
            stack.log.wait_for(SNI_TRAY if tray else NO_TRAY, 30)
            open_item = None
            if tray:
                owner = menu_owner(stack, app.pid)
                open_item = [number for number, _, label, _ in tray_layout(stack, owner)
                             if label == "Abrir el panel"][0]
            cover = Driver(stack, "about:blank", allow=("about:",), name="cover")
            stack.at_end(cover.stop)
            cover.wait_line("load-finished about:blank")
            covering = cover.window(stack)
            for n, (key, state, way) in enumerate(cases):
                what = f"{key}, then {'«Abrir el panel»' if way == 'tray' else 'a second start'}"
                press(stack, window, key)
                wait_until(lambda: stack.wm_state(window) in
                           ((state, None) if state == "Withdrawn" else (state,)), 20,
                           f"{key}: the window {state} (it is {stack.wm_state(window)})")
                stack.xdotool("windowactivate", "--sync", str(covering))
                wait_until(lambda: stack.stacking()[-1:] == [covering], 20, "the cover on top")
                if way == "tray":
                    click(stack, owner, open_item)
                else:
                    mark = len(stack.log.messages())
                    check(stack.start_app(f"again-{n}", env).wait_exit(30) == 0,
                          f"{what}: the second start failed")
                    stack.log.wait_for("segunda apertura: se muestra la ventana que ya había",
                                       20, mark)
                wait_until(lambda: stack.viewable(window) and
                           stack.wm_state(window) == "Normal" and
                           stack.stacking()[-1:] == [window], 20,
                           f"{what}: the window on the screen and on top (state "
                           f"{stack.wm_state(window)}, stacking {stack.stacking()})")
            check(app.alive(), "the application ended")


class BareXFill(Group):
    """Bare X without a window manager, where nobody answers a request for full screen or for
    maximized: F11 and «Zoom» fill the screen (the work area is the whole screen there) by the
    window's own hand, go back where the window was, and the window-state file keeps that place
    with the state that holds."""

    name = "bare x full screen and zoom"
    SCREEN = (1600, 1000)
    PLACE = (200, 150, 900, 600)
    LINE = "ventana: sin gestor de ventanas, Tramil {} a mano: {}×{} en ({}, {})"

    def checks(self):
        return [("F11 and «Zoom» fill the screen and put the window back, alone and one over the "
                 "other; the saved state says which holds", self.fill),
                ("a window saved zoomed opens filling the screen; «Zoom» puts it at its place",
                 self.saved_zoomed)]

    @contextlib.contextmanager
    def started(self, name, maximized):
        """Tramil on bare X with its window saved at PLACE, maximized or not: (stack, app,
        window) once the boot screen is connected."""
        with SilentPanel() as panel, \
                Stack(self.build_dir, self.root, name, screen=self.SCREEN, tray=False) as stack:
            x, y, width, height = self.PLACE
            stack.write_window_state({"main": {"width": width, "height": height, "x": x, "y": y,
                                               "maximized": maximized, "decorations": True,
                                               "fullscreen": False}})
            app = stack.start_app(extra_env=dict(ACCESSIBLE, PANEL_URL=panel.url))
            window = app.main_window()
            stack.log.wait_for("pantalla de carga: conectada", 30)
            yield stack, app, window

    def zoom(self, stack, app):
        done = stack._run(DEBIAN_PYTHON, os.path.join(HERE, "atspi_action.py"), str(app.pid),
                          "menu item", "Zoom", timeout=60)
        check(done.stdout.strip() == "done", f"«Zoom»: {done.stdout} {done.stderr}")

    def saved_zoomed(self):
        with self.started("bare-x-saved-zoomed", True) as (stack, app, window):
            whole = (0, 0) + self.SCREEN
            stack.log.wait_for(self.LINE.format("maximiza la ventana", *self.SCREEN, 0, 0), 20)
            wait_until(lambda: stack.geometry(window) == whole, 20,
                       f"the window over the screen (it is at {stack.geometry(window)})")
            self.zoom(stack, app)
            wait_until(lambda: stack.geometry(window) == self.PLACE, 20,
                       f"«Zoom»: the window at its saved place {self.PLACE} (it is at "
                       f"{stack.geometry(window)})")

    def fill(self):
        with self.started("bare-x-fill", False) as (stack, app, window):
            wait_until(lambda: stack.geometry(window) == self.PLACE, 20,
                       f"the window at its saved place {self.PLACE}")

            def key_f11():
                press(stack, window, "F11")

            def zoom():
                self.zoom(stack, app)

            whole = (0, 0) + self.SCREEN
            # (what is done, the line it writes, where the window goes, the saved flags
            # maximized and full screen)
            steps = [
                ("F11", key_f11, "pone la pantalla completa", whole, (False, True)),
                ("F11 again", key_f11, "quita la pantalla completa", self.PLACE, (False, False)),
                ("«Zoom»", zoom, "maximiza la ventana", whole, (True, False)),
                ("F11 over «Zoom»", key_f11, "pone la pantalla completa", whole, (True, True)),
                ("F11 again, still zoomed", key_f11, "quita la pantalla completa", whole,
                 (True, False)),
                ("«Zoom» again", zoom, "deja de maximizar la ventana", self.PLACE,
                 (False, False)),
            ]
            for what, do, done, place, (maximized, fullscreen) in steps:
                mark = len(stack.log.messages())
                do()
                stack.log.wait_for(self.LINE.format(done, place[2], place[3], *place[:2]), 20,
                                   mark)
                wait_until(lambda: stack.geometry(window) == place, 20,
                           f"after {what} the window at {place} (it is at "
                           f"{stack.geometry(window)})")

                def saved():
                    main = (stack.window_state() or {}).get("main", {})
                    return main if (main.get("maximized"), main.get("fullscreen")) == \
                        (maximized, fullscreen) else None

                main = wait_until(saved, 20, f"after {what} the saved state maximized "
                                  f"{maximized}, full screen {fullscreen} (it is "
                                  f"{stack.window_state()})")
                check((main["x"], main["y"], main["width"], main["height"]) == self.PLACE,
                      f"after {what} the saved place is {main}")
            check(stack.viewable(window) and app.alive(), "the window left the screen")


GROUPS = [TrayPresence, TrayGlyph, MenuBarColours, FocusAndHighlight, Shortcuts, NeverLostOnX,
          BareXFill, Placement, FirstFrame, SpanishToolkit]
