"""The main window on the boot screen: start line, boot screen, single instance, closing, and the
window-state memory with its repair."""

import os
import signal

from harness import VERSION, Group, SharedStack, Stack, check, share_near, wait_until

BACKGROUND = (0x0B, 0x0B, 0x0E)
ACCENT = (0xFF, 0x2D, 0x55)
BOOT_PAGE = "tramil://localhost/index.html"


def _shown_path(executable, home):
    return "~" + executable[len(home):] if home and executable.startswith(home) else executable


class BootScreen(SharedStack):
    """One application started on a fresh HOME; every check looks at it."""

    name = "boot screen"
    folder = "boot-screen"

    def ready(self):
        self.app = self.stack.start_app("first")
        self.window = self.app.main_window()

    def checks(self):
        return [
            ("start line and first phase", self.start_line),
            ("the boot page connects", self.boot_page_connects),
            ("screenshot of the waiting view", self.waiting_view),
            ("a second start shows the first window", self.second_start),
            ("closing hides the window and the process stays", self.close_hides),
        ]

    def start_line(self):
        log = self.stack.log
        executable = os.path.realpath(os.path.join(self.stack.build_dir, "tramil"))
        expected = (f"arranca Tramil {VERSION} (pid {self.app.pid}) desde "
                    f"{_shown_path(executable, self.stack.home)}")
        first = log.wait_for(lambda line: line.startswith("arranca "))
        check(log.messages()[first] == expected,
              f"start line {log.messages()[first]!r}, expected {expected!r}")
        check(log.messages()[first + 1] == "panel http://localhost:3460: waiting",
              f"line after the start line: {log.messages()[first + 1]!r}")

    def boot_page_connects(self):
        log = self.stack.log
        log.wait_for(f"página: cargada {BOOT_PAGE}")
        log.wait_for("pantalla de carga: conectada")
        check(log.count("pantalla de carga: conectada") == 1, "the boot page connected twice")

    def waiting_view(self):
        x, y, w, h = self.stack.geometry(self.window)
        shots = []

        def dark_with_accent():
            path = self.stack.screenshot(f"boot-screen-{len(shots)}")
            shots.append(path)
            counts = self.stack.colours(path, (x, y, w, h))
            return share_near(counts, BACKGROUND) > 0.8 and share_near(counts, ACCENT) > 0.0005

        try:
            wait_until(dark_with_accent, 30, "a dark boot screen with the accent colour", 0.5)
        finally:
            for path in shots[:-1]:
                os.remove(path)
            if shots:
                print(f"     screenshot: {shots[-1]}")

    def second_start(self):
        log = self.stack.log
        second = self.stack.start_app("second")
        code = second.wait_exit(30)
        check(code == 0, f"the second process ended with {code}")
        log.wait_for("segunda apertura: se muestra la ventana que ya había")
        other = [m for m in log.messages() if m.startswith("segunda apertura: ya corre Tramil de")]
        check(other == [], f"the running instance of this build was taken for another: {other}")
        check(second.windows() == [], "the second process has a window")
        visible = self.stack.xdotool_search("--onlyvisible", "--name", "^Tramil$")
        check(visible == [self.window], f"visible windows named Tramil: {visible}")
        check(self.app.alive(), "the first process ended")

    def close_hides(self):
        self.stack.request_close(self.window)
        wait_until(lambda: not self.stack.viewable(self.window), 20, "the window to be hidden")
        check(self.app.alive(), "closing ended the process")
        check(self.stack.exists(self.window), "closing destroyed the window")
        # The hidden window comes back at the next start.
        again = self.stack.start_app("third")
        check(again.wait_exit(30) == 0, "the third start failed")
        wait_until(lambda: self.stack.viewable(self.window), 20, "the window to be shown again")


class WindowMemory(Group):
    """The window's size and position survive a restart; an unusable saved size is repaired."""

    name = "window memory"

    def checks(self):
        return [
            ("size and position come back at the next start", self.restored),
            ("a saved 800×500 is repaired and centred", self.repaired),
            ("a file cut short 200000 deep is set aside and the window starts", self.deep_file),
            ("bad neighbours in the saved state are left out; the window keeps its own",
             self.bad_neighbours),
            ("a FIFO in place of the saved state does not hold up the start", self.fifo),
        ]

    def restored(self):
        with Stack(self.build_dir, self.root, "window-restored") as stack:
            first = stack.start_app("first")
            window = first.main_window()
            stack.log.wait_for(f"página: cargada {BOOT_PAGE}")
            stack.xdotool("windowsize", str(window), "1000", "700")
            stack.xdotool("windowmove", str(window), "120", "90")

            def saved():
                entry = (stack.window_state() or {}).get("main", {})
                return (entry.get("width"), entry.get("height"), entry.get("x"),
                        entry.get("y")) == (1000, 700, 120, 90)

            wait_until(saved, 20, "the new size and position in .window-state.json")
            # The state is saved as it changes, so ending the process here loses nothing.
            first.proc.send_signal(signal.SIGKILL)
            first.wait_exit(10)

            second = stack.start_app("second")
            window = second.main_window()
            wait_until(lambda: stack.viewable(window), 20, "the window to be shown")
            wait_until(lambda: stack.geometry(window) == (120, 90, 1000, 700), 20,
                       "the saved geometry, 1000×700 at (120, 90)")
            check(not any(line.startswith("ventana: el tamaño guardado")
                          for line in stack.log.messages()), "a usable size was repaired")

    def repaired(self):
        with Stack(self.build_dir, self.root, "window-repaired", screen=(1440, 900)) as stack:
            stack.write_window_state({"main": {"width": 800, "height": 500, "x": 10, "y": 20,
                                               "maximized": False, "decorations": True,
                                               "fullscreen": False}})
            app = stack.start_app()
            window = app.main_window()
            stack.log.wait_for(
                "ventana: el tamaño guardado (800×500) no vale; se pone 1320×780 y se centra")
            expected = (60, 60, 1320, 780)
            wait_until(lambda: stack.geometry(window) == expected, 20,
                       "the repaired window, 1320×780 centred at (60, 60)")

    def deep_file(self):
        with Stack(self.build_dir, self.root, "window-deep") as stack:
            os.makedirs(stack.support_folder, exist_ok=True)
            path = os.path.join(stack.support_folder, ".window-state.json")
            deep = '{"main":{"width":900,"height":600},"x":' + "[" * 200000 + "]" * 199999 + "}"
            with open(path, "w") as f:
                f.write(deep)
            app = stack.start_app()
            window = app.main_window()
            stack.log.wait_for(lambda line: line.startswith(
                "ventana: .window-state.json no se puede leer (no es JSON válido: ")
                and line.endswith("; se aparta como .window-state.json.unreadable y se empieza "
                                  "con los valores por defecto"))
            wait_until(lambda: stack.viewable(window), 20, "the window to be shown")
            check(app.alive(), "the process ended")
            with open(path + ".unreadable") as f:
                check(f.read() == deep, "the set-aside file is not the original")
            wait_until(lambda: "main" in (stack.window_state() or {}), 20,
                       "a fresh .window-state.json with the main window")
            with open(path) as f:
                text = f.read()
            check(len(text) < 400 and "\n " not in text, f"the new file is not compact: {text!r}")

    def bad_neighbours(self):
        with Stack(self.build_dir, self.root, "window-neighbours") as stack:
            os.makedirs(stack.support_folder, exist_ok=True)
            path = os.path.join(stack.support_folder, ".window-state.json")
            with open(path, "wb") as f:
                f.write(b'{"other":{"title":"caf\xe9","width":1,"height":1},'
                        b'"main":{"width":1000,"height":700,"x":120,"y":90,"maximized":false,'
                        b'"decorations":true,"fullscreen":false},"deep":' + b"[" * 200000 +
                        b"]" * 200000 + b',"kept":{"width":300,"height":200}}')
            app = stack.start_app()
            window = app.main_window()
            wait_until(lambda: stack.viewable(window), 20, "the window to be shown")
            wait_until(lambda: stack.geometry(window) == (120, 90, 1000, 700), 20,
                       "the saved geometry, 1000×700 at (120, 90)")
            prefix = "ventana: .window-state.json: se deja fuera una entrada que no se puede leer ("
            for name in ("«other»: ", "«deep»: "):
                stack.log.wait_for(lambda line, name=name: line.startswith(prefix + name) and
                                   line.endswith("); las demás se conservan"))
            check(not os.path.exists(path + ".unreadable"), "the file was set aside")
            stack.xdotool("windowsize", str(window), "900", "600")
            wait_until(lambda: (stack.window_state() or {}).get("main", {}).get("width") == 900,
                       20, "the new size in .window-state.json")
            saved = stack.window_state()
            check(sorted(saved) == ["kept", "main"], f"the entries saved: {sorted(saved)}")

    def fifo(self):
        with Stack(self.build_dir, self.root, "window-fifo") as stack:
            os.makedirs(stack.support_folder, exist_ok=True)
            path = os.path.join(stack.support_folder, ".window-state.json")
            os.mkfifo(path)
            app = stack.start_app()
            window = app.main_window()
            stack.log.wait_for(f"página: cargada {BOOT_PAGE}")
            # The first save puts a file of its own in the FIFO's place.
            stack.xdotool("windowsize", str(window), "900", "600")
            # (Opening the FIFO here would block this test: it is read once it is a file.)
            wait_until(lambda: os.path.isfile(path) and
                       (stack.window_state() or {}).get("main", {}).get("width") == 900,
                       20, "the new size in .window-state.json")
            check(app.alive(), "the application ended")


GROUPS = [BootScreen, WindowMemory]
