"""What the end-to-end tests stand on: a virtual display, a private session bus and a temporary
HOME per group of tests, the real executable started in them, bounded waits on its log and its
windows, keys, close requests and screenshots. Everything started here is stopped here, by
process id."""

import collections
import contextlib
import json
import os
import select
import shutil
import signal
import subprocess
import tempfile
import time

import x11
import x_display

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
with open(os.path.join(SOURCE_DIR, "app.json"), encoding="utf-8") as _app_json:
    _IDENTITY = json.load(_app_json)
APPLICATION_ID = _IDENTITY["identifier"]
VERSION = _IDENTITY["version"]
# The Python of Debian's packages, which has the GObject bindings (python3-gi).
DEBIAN_PYTHON = "/usr/bin/python3"


class Failure(Exception):
    """A check that did not hold."""


class Skipped(Exception):
    """A check that cannot run on this machine; its message says why, on the check's line."""


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_until(predicate, timeout, what, interval=0.1):
    """Polls `predicate` until it returns a true value, at most `timeout` seconds; returns that
    value or fails naming `what`."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise Failure(f"gave up after {timeout:g} s waiting for {what}")
        time.sleep(interval)


def _stop_process(proc, grace=10, group=False):
    """SIGTERM, then SIGKILL when it has not ended after `grace` seconds; always reaped. With
    `group`, what is left of the process group it leads is killed afterwards."""
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(grace)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
    if group:
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass


class LineChild:
    """A helper program of the tests' own that says words on its standard output, one a line, and
    ends when its standard input says "quit" or closes. `proc` is its Popen, with stdin and stdout
    pipes in text mode."""

    def __init__(self, proc):
        self.proc = proc
        self.said = []
        self._partial = ""

    def expect(self, word, timeout=20):
        def heard():
            # Raw reads: a buffered reader could hold a second line that select() no longer sees.
            ready, _, _ = select.select([self.proc.stdout], [], [], 0.2)
            if ready:
                self._partial += os.read(self.proc.stdout.fileno(), 4096).decode()
                *lines, self._partial = self._partial.split("\n")
                self.said.extend(line.strip() for line in lines if line.strip())
            return word in self.said
        wait_until(heard, timeout, f"{self.proc.args[1]} to say {word!r} (it said {self.said})",
                   0)

    def close(self):
        try:
            self.proc.stdin.write("quit\n")
            self.proc.stdin.close()
        except (BrokenPipeError, ValueError):
            pass
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.proc.stdout.close()


def shown_notifications(stack):
    """(summary, body) of the notifications the Stack's dunst showed (its history lists closed
    ones only, so every one is closed first)."""
    subprocess.run(["dunstctl", "close-all"], env=stack.env(), capture_output=True, timeout=20)
    result = subprocess.run(["dunstctl", "history"], env=stack.env(), capture_output=True,
                            text=True, timeout=20)
    if result.returncode != 0:
        return []
    return [(entry["summary"]["data"], entry["body"]["data"])
            for entry in json.loads(result.stdout)["data"][0]]


class Log:
    """The application's log file, read back as messages without their time stamps."""

    def __init__(self, home):
        self.path = os.path.join(home, "Library", "Logs", APPLICATION_ID, "tramil.log")

    def messages(self):
        try:
            with open(self.path, encoding="utf-8", errors="replace") as f:
                return [line.rstrip("\n")[20:] for line in f]
        except FileNotFoundError:
            return []

    def wait_for(self, message, timeout=30, start=0):
        """Waits for a line equal to `message` (or, for a callable, a line it accepts) at or after
        line number `start`; returns its index."""
        accept = message if callable(message) else (lambda line: line == message)

        def find():
            for i, line in enumerate(self.messages()[start:], start):
                if accept(line):
                    return i + 1
            return None

        return wait_until(find, timeout, f"the log line {message!r}") - 1

    def count(self, message):
        return sum(1 for line in self.messages() if line == message)


class App:
    """One started `tramil` process."""

    def __init__(self, stack, proc, name):
        self.stack = stack
        self.proc = proc
        self.name = name

    @property
    def pid(self):
        return self.proc.pid

    def alive(self):
        return self.proc.poll() is None

    def wait_exit(self, timeout):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"{self.name} still runs after {timeout:g} s")

    def windows(self, visible_only=False):
        """The X windows named like the application's window that this process owns (GTK's
        hidden client-leader window among them)."""
        only = ["--onlyvisible"] if visible_only else []
        return self.stack.xdotool_search("--all", *only, "--pid", str(self.pid),
                                         "--name", "^Tramil$")

    def visible_windows(self):
        """Every window of this process on the screen, whatever its name (dialogs too)."""
        return self.stack.xdotool_search("--all", "--onlyvisible", "--pid", str(self.pid))

    def main_window(self, timeout=30):
        """The window on the screen; waits for it to appear. A page's dialog may already be up
        beside it (its title is the application's too): dialogs are left out."""
        def shown():
            return [w for w in self.windows(visible_only=True)
                    if not x11.is_transient(self.stack.display, w)]
        found = wait_until(shown, timeout, f"the window of {self.name}")
        check(len(found) == 1, f"{self.name} shows {len(found)} windows")
        return found[0]

    def stop(self):
        _stop_process(self.proc, group=True)


class Group:
    """A group of checks that each set up a Stack of their own: nothing to start or stop for the
    group as a whole."""

    def __init__(self, build_dir, root):
        self.build_dir = build_dir
        self.root = root

    def __enter__(self):
        return self

    def __exit__(self, *_):
        pass


class SharedStack:
    """A group of checks that share one stack, made by `make` (a Stack, or a class made like one)
    in the folder `folder`. `ready` starts what the checks stand on once the stack is up; when it
    fails, whatever it had started is stopped with the stack. What the group starts on the stack
    is stopped there (Stack.at_end, Stack.enter), after its applications."""

    folder = None
    make = None  # Stack when left out
    wait_timeout = 40  # s

    def __init__(self, build_dir, root, folder=None):
        self.build_dir = build_dir
        self.root = root
        self.stack = (self.make or Stack)(build_dir, root, folder or self.folder)
        self.app = None  # the application of the running check, when they start one each
        self.mark = 0  # the log line at which it started

    def ready(self):
        pass

    def __enter__(self):
        self.stack.__enter__()
        try:
            self.ready()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        self.stack.__exit__(*exc)

    # One application at a time, for the groups whose checks each start their own: it is
    # single-instance.

    def stop_app(self):
        if self.app:
            self.app.stop()
            self.app = None

    def launch(self, name, env=None, **start):
        """Stops the application a check before left, then starts a new one with `env` added
        (Stack.start_app's other arguments in `start`); its log begins at `mark`."""
        self.stop_app()
        self.mark = len(self.stack.log.messages())
        self.app = self.stack.start_app(name, env, **start)
        return self.app

    def lines(self, start=None):
        """The log from line `start`, by default from the current application's start."""
        return self.stack.log.messages()[self.mark if start is None else start:]

    def wait(self, message, timeout=None, start=None):
        """Waits for `message` in the log from line `start`, by default from the current
        application's start, at most `timeout` seconds (`wait_timeout` when left out)."""
        return self.stack.log.wait_for(message, timeout or self.wait_timeout,
                                       self.mark if start is None else start)


class Stack:
    """A virtual display, a session bus and a temporary HOME for one group of tests. By default a
    tray host stands on the bus (so a closed window can hide) and no window manager runs; `tray`
    False leaves the desktop without a tray, `wm` True starts openbox, `xvfb_args` go to Xvfb."""

    def __init__(self, build_dir, root, name, screen=(1600, 1000), tray=True, wm=False,
                 xvfb_args=()):
        self.build_dir = build_dir
        self.dir = os.path.join(root, name)
        self.home = os.path.join(self.dir, "home")
        self.runtime = os.path.join(self.dir, "runtime")
        self.libexec = os.path.join(self.dir, "libexec")
        self.screen = screen
        self.log = Log(self.home)
        self.display = None
        self.bus_address = None
        self._xvfb = None
        self._display_claim = None
        self._bus = None
        self._bus_child = None
        self._apps = []
        self.tray = tray
        self.wm = wm
        self.xvfb_args = tuple(xvfb_args)
        self._openbox = None
        self._tray_host = None
        self._parts = contextlib.ExitStack()

    # Set-up and tear-down.

    def __enter__(self):
        for folder in (self.home, self.runtime, self.libexec):
            os.makedirs(folder, mode=0o700, exist_ok=True)
        self._write_fake_helpers()
        try:
            self._start_display()
            self._start_bus()
            if self.wm:
                self._start_openbox()
            if self.tray:
                self.start_tray_host()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *_):
        try:
            for app in reversed(self._apps):
                app.stop()
            self._parts.close()
        finally:
            self.stop_tray_host()
            if self._openbox:
                _stop_process(self._openbox)
            if self._bus_child:
                # dbus-run-session ends its bus (and what the bus started) once its child has
                # ended; a signal to dbus-run-session itself would leave the bus behind.
                try:
                    os.kill(self._bus_child, signal.SIGTERM)
                except ProcessLookupError:
                    pass
            if self._bus:
                try:
                    self._bus.wait(10)
                except subprocess.TimeoutExpired:
                    _stop_process(self._bus)
            if self._xvfb:
                _stop_process(self._xvfb)
            if self._display_claim is not None:
                os.close(self._display_claim)
            if os.path.exists(self.log.path):
                shutil.copy(self.log.path, os.path.join(self.dir, "tramil.log"))
            shutil.rmtree(self.home, ignore_errors=True)
            shutil.rmtree(self.runtime, ignore_errors=True)

    def at_end(self, stop):
        """`stop()` runs when the stack is left, after its applications have ended and before
        its desktop goes; what was given last runs first."""
        self._parts.callback(stop)

    def enter(self, context):
        """Enters `context` now and leaves it at the end, as `at_end` would; returns what
        entering it gave."""
        return self._parts.enter_context(context)

    def _write_fake_helpers(self):
        # Links must never reach a real browser: `open` only records its arguments.
        path = os.path.join(self.libexec, "open")
        calls = os.path.join(self.dir, "open.calls")
        with open(path, "w") as f:
            f.write(f"#!/bin/sh\nprintf '%s\\n' \"$*\" >> '{calls}'\n")
        os.chmod(path, 0o755)

    def _start_display(self):
        number, self._display_claim = x_display.claim()
        read_end, write_end = os.pipe()
        w, h = self.screen
        self._xvfb = subprocess.Popen(
            # Only the abstract socket, which belongs to this network namespace: Xvfb would take
            # /tmp/.X11-unix/X0 from a display it cannot see from here (the user's own).
            ["Xvfb", f":{number}", "-displayfd", str(write_end), "-screen", "0", f"{w}x{h}x24",
             "-nolisten", "tcp", "-nolisten", "unix", "-noreset", *self.xvfb_args],
            # The temporary HOME: the GL library would leave its shader cache in the real one.
            env=self._base_env(), pass_fds=[write_end], stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(self.dir, "xvfb.err"), "w"))
        os.close(write_end)
        text = b""
        deadline = time.monotonic() + 20
        while not text.endswith(b"\n") and time.monotonic() < deadline:
            ready, _, _ = select.select([read_end], [], [], max(0.0, deadline - time.monotonic()))
            if not ready:
                break
            chunk = os.read(read_end, 64)
            if not chunk:
                break
            text += chunk
        os.close(read_end)
        check(text.strip().isdigit(), "Xvfb did not report its display")
        self.display = ":" + text.decode().strip()

    def _start_bus(self):
        address_file = os.path.join(self.dir, "bus.address")
        script = ('printf "%s\\n" "$DBUS_SESSION_BUS_ADDRESS" "$$" > "$0.tmp" && '
                  'mv "$0.tmp" "$0" && exec sleep 86400')
        self._bus = subprocess.Popen(
            ["dbus-run-session", "--", "sh", "-c", script, address_file],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(self.dir, "dbus.err"), "w"),
            env=dict(self._base_env(), DISPLAY=self.display))

        def read_address():
            try:
                with open(address_file) as f:
                    lines = f.read().split("\n")
                return lines if len(lines) >= 2 and lines[1].isdigit() else None
            except FileNotFoundError:
                return None

        address, child = wait_until(read_address, 20, "the session bus")[:2]
        self.bus_address = address
        self._bus_child = int(child)

    def _start_openbox(self):
        self._openbox = subprocess.Popen(
            ["openbox", "--sm-disable"], env=dict(self.env(), NO_AT_BRIDGE="1"),
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(self.dir, "openbox.err"), "w"), start_new_session=True)

        def managing():
            check(self._openbox.poll() is None, "openbox ended")
            result = self._run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK")
            return "window id" in result.stdout

        wait_until(managing, 20, "openbox to manage the screen")

    # The tray host: a StatusNotifierWatcher on the session bus (tray_host.py).

    def start_tray_host(self, host=True):
        check(self._tray_host is None, "a tray host runs already")
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "tray_host.py")
        self._tray_host = subprocess.Popen(
            [DEBIAN_PYTHON, script] + ([] if host else ["--no-host"]), env=self.env(),
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
            stderr=open(os.path.join(self.dir, "tray-host.err"), "a"))
        self._tray_host_says("ready")

    def _tray_host_says(self, expected):
        ready, _, _ = select.select([self._tray_host.stdout], [], [], 20)
        line = self._tray_host.stdout.readline().strip() if ready else ""
        check(line == expected, f"the tray host said {line!r}, not {expected!r}")

    def tray_host_registers(self, host):
        """The host goes (False) or comes (True) while the watcher stays."""
        self._tray_host.stdin.write("host on\n" if host else "host off\n")
        self._tray_host.stdin.flush()
        self._tray_host_says("host on" if host else "host off")

    def stop_tray_host(self):
        """The watcher and its host leave the bus."""
        if self._tray_host is None:
            return
        try:
            self._tray_host.stdin.write("quit\n")
            self._tray_host.stdin.close()
        except (BrokenPipeError, ValueError):
            pass
        try:
            self._tray_host.wait(10)
        except subprocess.TimeoutExpired:
            _stop_process(self._tray_host)
        self._tray_host.stdout.close()
        self._tray_host = None

    def _base_env(self):
        return {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.home,
            "XDG_RUNTIME_DIR": self.runtime,
            "LANG": "C.UTF-8",
        }

    def env(self):
        env = self._base_env()
        env.update({
            "DISPLAY": self.display,
            "DBUS_SESSION_BUS_ADDRESS": self.bus_address,
            "GDK_BACKEND": "x11",
            "NO_AT_BRIDGE": "1",
            "TRAMIL_LIBEXEC_DIR": self.libexec,
        })
        return env

    # The application.

    def start_app(self, name="tramil", extra_env=None, executable=None, before_exec=None):
        """Starts `executable` (default: the build tree's) with the Stack's environment and
        `extra_env`, where None removes a variable. With `before_exec`, a shell script runs first
        in the same process, which then becomes the application (so it inherits that script's
        children)."""
        env = self.env()
        for key, value in (extra_env or {}).items():
            if value is None:
                env.pop(key, None)
            else:
                env[key] = value
        index = len(self._apps)
        argv = [executable or os.path.join(self.build_dir, "tramil")]
        if before_exec:
            argv = ["/bin/sh", "-c", before_exec + '\nexec "$0"', argv[0]]
        proc = subprocess.Popen(
            argv, env=env, cwd=self.dir,
            stdin=subprocess.DEVNULL,
            stdout=open(os.path.join(self.dir, f"{index}-{name}.out"), "w"),
            stderr=open(os.path.join(self.dir, f"{index}-{name}.err"), "w"),
            start_new_session=True)
        app = App(self, proc, name)
        self._apps.append(app)
        return app

    @property
    def support_folder(self):
        return os.path.join(self.home, "Library", "Application Support", APPLICATION_ID)

    def window_state(self):
        try:
            with open(os.path.join(self.support_folder, ".window-state.json")) as f:
                return json.load(f)
        except (FileNotFoundError, ValueError):
            return None

    def write_window_state(self, state):
        os.makedirs(self.support_folder, exist_ok=True)
        with open(os.path.join(self.support_folder, ".window-state.json"), "w") as f:
            json.dump(state, f)

    # The display.

    def _run(self, *argv, timeout=20):
        env = self.env()
        return subprocess.run(argv, env=env, capture_output=True, text=True, timeout=timeout)

    def xdotool_search(self, *args):
        result = self._run("xdotool", "search", *args)
        return [int(w) for w in result.stdout.split()]

    def xdotool(self, *args):
        result = self._run("xdotool", *args)
        check(result.returncode == 0, f"xdotool {' '.join(args)}: {result.stderr.strip()}")
        return result.stdout

    def geometry(self, window):
        """(x, y, width, height) of the window on the screen."""
        values = {}
        for line in self.xdotool("getwindowgeometry", "--shell", str(window)).splitlines():
            key, _, value = line.partition("=")
            values[key] = int(value)
        return values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]

    def viewable(self, window):
        return x11.is_viewable(self.display, window)

    def exists(self, window):
        return x11.exists(self.display, window)

    def frame(self, window):
        """(x, y, width, height) of the window with the frame its window manager drew around it
        (_NET_FRAME_EXTENTS), or None before it has one."""
        result = self._run("xprop", "-id", str(window), "_NET_FRAME_EXTENTS")
        _, _, values = result.stdout.partition("=")
        extents = [int(v) for v in values.replace(",", " ").split()]
        if len(extents) != 4:
            return None
        left, right, top, bottom = extents
        x, y, w, h = self.geometry(window)
        return x - left, y - top, w + left + right, h + top + bottom

    def wm_state(self, window):
        """"Normal", "Iconic" or "Withdrawn" as the window manager says (WM_STATE), or None."""
        result = self._run("xprop", "-id", str(window), "WM_STATE")
        for line in result.stdout.splitlines():
            if "window state:" in line:
                return line.split(":", 1)[1].strip()
        return None

    def net_wm_state(self, window):
        """The window's _NET_WM_STATE atoms, as a set of names."""
        result = self._run("xprop", "-id", str(window), "_NET_WM_STATE")
        _, _, names = result.stdout.partition("=")
        return {name.strip() for name in names.split(",") if name.strip()}

    def stacking(self):
        """The managed windows, bottom to top (_NET_CLIENT_LIST_STACKING)."""
        result = self._run("xprop", "-root", "_NET_CLIENT_LIST_STACKING")
        _, _, ids = result.stdout.partition("#")
        return [int(w, 16) for w in ids.replace(",", " ").split()]

    def atspi_tree(self, pid, roles=None, web=False):
        """The accessibility tree of process `pid` (atspi_tree.py), as a list of nodes; with
        `roles`, of its top-level windows of those roles only; with `web`, the pages' content
        too. The process must run with NO_AT_BRIDGE=0."""
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "atspi_tree.py")
        result = self._run(DEBIAN_PYTHON, script, *(["--web"] if web else []), str(pid),
                           *([",".join(roles)] if roles else []), timeout=60)
        check(result.returncode == 0, f"atspi_tree.py: {result.stderr.strip()}")
        return json.loads(result.stdout)

    def request_close(self, window):
        x11.request_close(self.display, window)

    def screenshot(self, name):
        path = os.path.join(self.dir, f"{name}.png")
        result = self._run("import", "-window", "root", path)
        check(result.returncode == 0, f"import: {result.stderr.strip()}")
        return path

    def colours(self, png, region):
        """How many pixels of each RGB colour the region (x, y, width, height) of the image has."""
        x, y, w, h = region
        result = subprocess.run(
            ["convert", png, "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-depth", "8", "ppm:-"],
            capture_output=True, timeout=30)
        check(result.returncode == 0, f"convert: {result.stderr.decode().strip()}")
        return _ppm_colours(result.stdout)


def ppm_pixels(data):
    """The width, height and RGB bytes of a binary PPM image."""
    # "P6", width, height, maximum value, each after white space, then the pixels.
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    pos += 1
    check(fields[0] == b"P6" and fields[3] == b"255", f"unexpected image header {fields}")
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[pos:pos + width * height * 3]


def _ppm_colours(data):
    _, _, pixels = ppm_pixels(data)
    return collections.Counter(zip(pixels[0::3], pixels[1::3], pixels[2::3]))


def share_near(counts, colour, tolerance=6):
    """The fraction of pixels within `tolerance` per channel of `colour`."""
    total = sum(counts.values())
    near = sum(n for c, n in counts.items()
               if all(abs(a - b) <= tolerance for a, b in zip(c, colour)))
    return near / total if total else 0.0


def relative_luminance(colour):
    """WCAG's relative luminance of an sRGB colour (0–255 per channel)."""
    def linear(c):
        c /= 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4

    r, g, b = (linear(c) for c in colour)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast_ratio(first, second):
    """WCAG's contrast ratio of two colours, 1 to 21."""
    a, b = sorted((relative_luminance(first), relative_luminance(second)), reverse=True)
    return (a + 0.05) / (b + 0.05)


def new_root():
    return tempfile.mkdtemp(prefix="tramil-e2e-")
