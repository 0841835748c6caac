"""The desktop layer on its own, through tramil-bare-desktop (the real GTK/WebKit layer with a few
test commands, see bare_desktop_driver.cpp): the command bridge and its refusals, pages and frames
of other origins, the navigation and new-window reports, page dialogs, script evaluation, the asset
scheme and its policy, the window-state memory, single instance and restart."""

import contextlib
import json
import os
import re
import subprocess
import threading

import processes
from harness import Failure, SharedStack, check, wait_until
from pages import PageServer, html

PANEL = "http://localhost:3460"
LOGIN_REFUSAL = "No se pudo abrir «Conectar» — prueba otra vez…"


class Driver:
    """One tramil-bare-desktop process: its output lines, and commands on its standard input."""

    def __init__(self, stack, url, allow=(), support=None, name="driver", extra_env=None):
        """`extra_env` as Stack.start_app takes it: None removes a variable."""
        env = stack.env()
        for key, value in (extra_env or {}).items():
            if value is None:
                env.pop(key, None)
            else:
                env[key] = value
        env["BARE_DESKTOP_ALLOW"] = " ".join(allow)
        if support:
            env["BARE_DESKTOP_SUPPORT"] = support
        self.name = name
        self.proc = subprocess.Popen(
            [os.path.join(stack.build_dir, "tramil-bare-desktop"), url], env=env, cwd=stack.dir,
            stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=open(os.path.join(stack.dir, f"{name}.err"), "w"), text=True,
            start_new_session=True)
        self._lines = []
        self._stopped = False
        self._lock = threading.Lock()
        self._transcript = open(os.path.join(stack.dir, f"{name}.out"), "a")
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for line in self.proc.stdout:
            with self._lock:
                self._lines.append(line.rstrip("\n"))
            self._transcript.write(line)
            self._transcript.flush()

    def lines(self):
        with self._lock:
            return list(self._lines)

    def wait_line(self, accept, timeout=30, start=0):
        """The index of the first line at or after `start` that `accept` takes (or that equals
        it, for a text)."""
        test = accept if callable(accept) else (lambda line: line == accept)

        def find():
            for i, line in enumerate(self.lines()[start:], start):
                if test(line):
                    return i + 1
            return None

        return wait_until(find, timeout, f"{self.name} to print {accept!r}") - 1

    def send(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def evaluate(self, script, deadline_ms=10000):
        start = len(self.lines())
        self.send(f"eval {deadline_ms} {script}")
        index = self.wait_line(lambda line: line.startswith("eval "), 30, start)
        return json.loads(self.lines()[index][5:])

    def value(self, script):
        result = self.evaluate(script)
        check(result["ok"], f"{script!r} failed: {result['text']}")
        return json.loads(result["text"])

    def geometry(self):
        start = len(self.lines())
        self.send("geometry")
        index = self.wait_line(lambda line: line.startswith("geometry "), 30, start)
        return json.loads(self.lines()[index][9:])

    def wait_exit(self, timeout):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"{self.name} still runs after {timeout:g} s")

    def window(self, stack):
        found = wait_until(lambda: stack.xdotool_search("--all", "--onlyvisible", "--pid",
                                                        str(self.proc.pid), "--name", "^Tramil$"),
                           30, f"the window of {self.name}")
        return found[0]

    def stop(self):
        if self._stopped:
            return
        self._stopped = True
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        try:
            os.killpg(self.proc.pid, 9)
        except (ProcessLookupError, PermissionError):
            pass
        self._reader.join(10)
        self.proc.stdin.close()
        self._transcript.close()


BRIDGE_SCRIPT = """
(async () => {
  const results = {};
  results.echo = await call('show_in_finder', { b: 2, a: [1, 'ñ «x»'] });
  results.echo_text = results.echo.ok ? JSON.stringify(results.echo.value) : null;
  const both = await Promise.all([call('open_agent'), call('show_in_finder', 7)]);
  results.worker = both[0];
  results.second = both[1];
  results.login = await call('open_login', {});
  results.boot_status = await call('boot_status');
  results.unknown = await call('no_such_command');
  report('calls', results);
})();
"""

FRAME_SCRIPT = """
(async () => {
  const handlers = window.webkit && window.webkit.messageHandlers;
  const seen = { bridge: typeof window.__TRAMIL__, handler: typeof (handlers && handlers.tramil) };
  try { seen.parent = typeof parent.__TRAMIL__; } catch (error) { seen.parent = 'blocked'; }
  // The content script listens in the top frame only: nothing answers here.
  seen.replied = await new Promise((resolve) => {
    document.addEventListener('tramil:reply', () => resolve(true));
    document.dispatchEvent(new CustomEvent('tramil:invoke', { detail: JSON.stringify(
      { id: 1, command: 'show_in_finder', args: '{}' }) }));
    setTimeout(() => resolve(false), 1500);
  });
  report('frame', seen);
})();
"""


def bridge_page(frame_url):
    return html(f"<iframe src='{frame_url}'></iframe>", BRIDGE_SCRIPT)


LINKS_BODY = (
    "<a id='away' href='{other}/frame.html?away'>away</a>"
    "<a id='mail' href='mailto:ana@example.com'>mail</a>"
    "<a id='blank' target='_blank' href='" + PANEL + "/links.html?new'>new</a>"
    "<a id='inside' href='/second.html'>second</a>")


class Bridge(SharedStack):
    """Pages of the panel's origin, of another origin, and a cross-origin frame."""

    name = "bare desktop bridge"
    folder = "bare-desktop-bridge"

    def ready(self):
        self.other = self.stack.enter(PageServer("127.0.0.1", 0, {}))
        other = f"http://127.0.0.1:{self.other.port}"
        self.other_origin = other
        self.other.pages.update({
            "/": html("other"),
            "/frame.html": html("frame", FRAME_SCRIPT),
            "/bridge.html": bridge_page(f"{other}/frame.html"),
        })
        self.panel = self.stack.enter(PageServer("127.0.0.1", 3460, {
            "/bridge.html": bridge_page(f"{other}/frame.html"),
            "/links.html": html(LINKS_BODY.replace("{other}", other)),
            "/second.html": html("second"),
        }))
        self.driver = Driver(self.stack, f"{PANEL}/bridge.html",
                             allow=(PANEL + "/", "tramil://localhost/",
                                    other + "/bridge.html?open", "http://localhost:9/"))
        self.stack.at_end(self.driver.stop)

    def checks(self):
        return [
            ("replies keep their key order and the caller's address", self.replies),
            ("worker commands, rejections and refusals", self.rejections),
            ("a cross-origin frame gets no bridge and is not a navigation", self.frame),
            ("a page of another origin is refused", self.other_origin_page),
            ("navigation, new-window and page-load reports", self.navigation),
            ("evaluate: values, errors and the deadline", self.evaluate),
            ("alert and confirm dialogs", self.dialogs),
            ("the asset scheme: policy, types and missing paths", self.assets),
        ]

    def calls(self):
        return self.panel.wait_report("calls")

    def replies(self):
        calls = self.calls()
        expected = ('{"zeta":1,"caller":"http://localhost:3460/bridge.html",'
                    '"args":{"b":2,"a":[1,"ñ «x»"]}}')
        check(calls["echo_text"] == expected, f"reply {calls['echo']}")
        check(calls["second"] == {"ok": True, "value": {
            "zeta": 1, "caller": "http://localhost:3460/bridge.html", "args": 7}},
            f"second call {calls['second']}")
        self.driver.wait_line("command show_in_finder http://localhost:3460/bridge.html")

    def rejections(self):
        calls = self.calls()
        check(calls["worker"] == {"ok": True, "value": {"worker": True}},
              f"worker command {calls['worker']}")
        check(calls["login"] == {"ok": False, "type": "string", "value": LOGIN_REFUSAL},
              f"rejection {calls['login']}")
        for name, command in (("boot_status", "boot_status"), ("unknown", "no_such_command")):
            expected = {"ok": False, "type": "string", "value": f"command {command} not allowed"}
            check(calls[name] == expected, f"{command}: {calls[name]}")
        check(not any(line.startswith("command boot_status") for line in self.driver.lines()),
              "a refused command ran")

    def frame(self):
        self.calls()
        seen = self.other.wait_report("frame")
        check(seen == {"bridge": "undefined", "handler": "undefined", "parent": "blocked",
                       "replied": False}, f"the frame saw {seen}")
        lines = self.driver.lines()
        check(not any(self.other_origin in line for line in lines),
              f"the frame reached the driver: {[l for l in lines if self.other_origin in l]}")
        check(sum(line.startswith("command ") for line in lines) == 4,
              f"commands run: {[l for l in lines if l.startswith('command ')]}")

    def other_origin_page(self):
        self.calls()
        start = len(self.driver.lines())
        url = f"{self.other_origin}/bridge.html?open"
        self.driver.send(f"navigate {url}")
        self.driver.wait_line(f"load-finished {url}", start=start)
        calls = wait_until(lambda: self.other.reports("calls")[:1], 30, "the other page")[0]
        for name in ("echo", "worker", "login", "boot_status"):
            check(calls[name]["ok"] is False and calls[name]["value"].endswith(" not allowed"),
                  f"{name} from another origin: {calls[name]}")
        check(not any(line.startswith("command ") for line in self.driver.lines()[start:]),
              "a command ran for another origin")

    def navigation(self):
        d = self.driver
        start = len(d.lines())
        links = f"{PANEL}/links.html"
        d.send(f"navigate {links}")
        d.wait_line(f"load-started {links}", start=start)
        d.wait_line(f"load-finished {links}", start=start)
        cases = [
            ("away", f"navigation-denied {self.other_origin}/frame.html?away"),
            ("mail", "navigation-denied mailto:ana@example.com"),
            ("blank", f"new-window {PANEL}/links.html?new"),
        ]
        for anchor, expected in cases:
            mark = len(d.lines())
            d.value(f"document.getElementById('{anchor}').click(), 0")
            d.wait_line(expected, start=mark)
        mark = len(d.lines())
        d.value("window.open('https://example.com/x'), 0")
        d.wait_line("new-window https://example.com/x", start=mark)
        check(d.value("location.href") == links, "a refused link left the page")
        # A page-initiated navigation reports the new address when it starts.
        mark = len(d.lines())
        d.value("document.getElementById('inside').click(), 0")
        d.wait_line(f"load-started {PANEL}/second.html", start=mark)
        d.wait_line(f"load-finished {PANEL}/second.html", start=mark)
        # A load that fails shows no error page of its own (which would carry the failed
        # address) and reports no page load for that address.
        mark = len(d.lines())
        d.send("navigate http://localhost:9/")
        wait_until(lambda: d.geometry()["url"] != f"{PANEL}/second.html", 20, "the load to begin")
        wait_until(lambda: d.geometry()["url"] != "http://localhost:9/" and
                   d.value("location.href") != "http://localhost:9/", 20, "the failed load to end")
        check(not any(line.startswith("load-") and "localhost:9" in line
                      for line in d.lines()[mark:]),
              f"the failed load was reported: {d.lines()[mark:]}")
        windows = self.stack.xdotool_search("--all", "--onlyvisible", "--pid",
                                            str(d.proc.pid), "--name", "^Tramil$")
        check(len(windows) == 1, f"visible windows: {windows}")

    def evaluate(self):
        cases = [
            ("1 + 1", {"ok": True, "text": "2"}),
            ("undefined", {"ok": True, "text": "null"}),
            ("[3, 'é', [true, null]]", {"ok": True, "text": '[3,"é",[true,null]]'}),
        ]
        for script, expected in cases:
            result = self.driver.evaluate(script)
            check(result == expected, f"{script}: {result}")
        # An object's members may come back in another order (the value crosses from the web
        # process), which is why the program's scripts answer with arrays; its value stays.
        result = self.driver.evaluate("[3, {b: 1, a: 'é'}]")
        check(result["ok"] and json.loads(result["text"]) == [3, {"b": 1, "a": "é"}],
              f"object: {result}")
        thrown = self.driver.evaluate("throw new Error('roto')")
        check(not thrown["ok"] and "roto" in thrown["text"], f"a throwing script: {thrown}")
        slow = self.driver.evaluate("let s = 0; for (let i = 0; i < 4e8; i++) s += i; s", 1)
        check(not slow["ok"], f"a script past its deadline: {slow}")
        check(self.driver.evaluate("2 * 3") == {"ok": True, "text": "6"}, "evaluate after it")

    def dialogs(self):
        d = self.driver
        main = d.window(self.stack)
        # Run first, the check would meet the window before its page has loaded.
        wait_until(lambda: d.value("document.readyState === 'complete' && "
                                   "location.protocol !== 'about:'"), 20, "the page loaded")
        d.value("window.answers = [], 0")
        cases = [("confirm('¿Seguro?')", "Escape", False), ("confirm('¿Seguro?')", "Return", True),
                 ("alert('Hola')", "Return", None)]
        for index, (script, key, expected) in enumerate(cases):
            d.value(f"setTimeout(() => answers.push({script} ?? null), 0), 0")

            def dialog():
                found = self.stack.xdotool_search("--all", "--onlyvisible", "--pid",
                                                  str(d.proc.pid), "--name", "^Tramil$")
                return [w for w in found if w != main][:1]

            window = wait_until(dialog, 20, f"the dialog of {script}")[0]
            self.stack.xdotool("windowfocus", "--sync", str(window))
            self.stack.xdotool("key", key)
            wait_until(lambda: len(d.value("answers")) == index + 1, 20, f"{script} to return")
            check(d.value("answers")[index] == expected,
                  f"{script} with {key}: {d.value('answers')}")
        # A prompt is not offered: no dialog, and the page gets null.
        check(d.value("[prompt('¿Nombre?', 'x')]") == [None], "a prompt did not answer null")

    def assets(self):
        d = self.driver
        mark = len(d.lines())
        d.send("navigate tramil://localhost/")
        d.wait_line("load-finished tramil://localhost/", start=mark)
        # The policy the page runs under, as the engine reports it on a violation.
        d.value("document.addEventListener('securitypolicyviolation', (e) => "
                "{ window.policy = e.originalPolicy }), 0")
        d.value("(() => { const s = document.createElement('script'); "
                "s.textContent = 'window.inline = 1'; document.body.append(s); return 0 })()")
        policy = wait_until(lambda: d.value("window.policy ?? null"), 20, "a policy violation")
        check(d.value("window.inline ?? null") is None, "an inline script ran")
        with open(os.path.join(os.path.dirname(__file__), "..", "..", "app.json")) as f:
            configured = json.load(f)["app"]["security"]["csp"]
        match = re.fullmatch(r"(.*script-src 'self') 'sha256-[A-Za-z0-9+/]{43}='(;.*)", policy)
        check(match and match[1] + match[2] == configured, f"policy {policy!r}")
        check(d.value("typeof window.__TRAMIL__.invoke") == "function", "no bridge on the page")
        # A command the capability allows but nobody registered.
        d.value("window.__TRAMIL__.invoke('boot_status').catch((e) => { window.refusal = e }), 0")
        refusal = wait_until(lambda: d.value("window.refusal ?? null"), 20, "the refusal")
        check(refusal == "command boot_status not found", f"refusal {refusal!r}")
        cases = [("tramil://localhost/pace.js", "text/javascript"),
                 ("tramil://localhost/boot.css", "text/css"),
                 ("tramil://localhost/logo.svg", "image/svg+xml")]
        for url, kind in cases:
            mark = len(d.lines())
            d.send(f"navigate {url}")
            d.wait_line(f"load-finished {url}", start=mark)
            check(d.value("document.contentType") == kind,
                  f"{url}: {d.value('document.contentType')}")
        mark = len(d.lines())
        d.send("navigate tramil://localhost/index.html")
        d.wait_line("load-finished tramil://localhost/index.html", start=mark)
        # A missing path is an error of the request itself; a present one loads.
        d.value("window.loads = {}; for (const name of ['pace.js', 'missing.js']) { "
                "const s = document.createElement('script'); s.type = 'module'; "
                "s.src = '/' + name; s.onload = () => { loads[name] = 'loaded' }; "
                "s.onerror = () => { loads[name] = 'error' }; document.body.append(s) }; 0")
        loads = wait_until(lambda: (v := d.value("window.loads")) and len(v) == 2 and v, 20,
                           "both scripts to settle")
        check(loads == {"pace.js": "loaded", "missing.js": "error"}, f"script loads {loads}")


class Lifecycle(SharedStack):
    """Window-state memory, closing, exit codes, single instance and restart."""

    name = "bare desktop lifecycle"
    folder = "bare-desktop-lifecycle"

    def __init__(self, build_dir, root):
        super().__init__(build_dir, root)
        self.support = os.path.join(self.stack.home, "a", "b", "support")
        self.state_path = os.path.join(self.support, ".window-state.json")
        self.drivers = []

    def ready(self):
        self.stack.at_end(self._stop_drivers)

    def _stop_drivers(self):
        for driver in self.drivers:
            driver.stop()

    def start(self, name):
        # One primary instance at a time: whatever an earlier check left running goes first.
        self._stop_drivers()
        driver = Driver(self.stack, "tramil://localhost/",
                        allow=("tramil://localhost/", PANEL + "/"), support=self.support, name=name)
        self.drivers.append(driver)
        driver.wait_line(lambda line: line.startswith("started "))
        return driver

    def state(self):
        try:
            with open(self.state_path) as f:
                return json.load(f).get("main")
        except (FileNotFoundError, ValueError):
            return None

    def checks(self):
        return [
            ("the state is written as it changes and at exit", self.written),
            ("the saved state comes back; a broken file means defaults", self.restored),
            ("closing hides, a second start is refused, restart keeps the name", self.instances),
            ("a fault in a command: a worker's ends its call, the main thread's the process",
             self.faults),
            ("a burst of worker calls is answered on a few threads", self.burst),
        ]

    def written(self):
        d = self.start("first")
        window = d.window(self.stack)
        self.stack.xdotool("windowsize", str(window), "820", "610")
        self.stack.xdotool("windowmove", str(window), "40", "30")
        wait_until(lambda: (s := self.state()) and (s["width"], s["height"], s["x"], s["y"]) ==
                   (820, 610, 40, 30), 20, f"the state file (now {self.state()})")
        state = self.state()
        check(state["maximized"] is False and state["fullscreen"] is False and
              state["decorations"] is True and "visible" not in state, f"state {state}")
        os.remove(self.state_path)
        d.send("exit 3")
        check(d.wait_exit(30) == 3, "exit code")
        d.wait_line("ended 3")
        check(self.state() is not None, "nothing written at exit")
        check(not [n for n in os.listdir(self.support) if n != ".window-state.json"],
              f"left-over files: {os.listdir(self.support)}")

    def restored(self):
        with open(self.state_path, "w") as f:
            json.dump({"main": {"width": 640, "height": 450, "x": 200, "y": 150,
                                "maximized": False, "decorations": True, "fullscreen": False},
                       "other": {"width": 1}}, f)
        cases = [("saved", None, (200, 150, 640, 450)),
                 ("undecorated", json.dumps({"main": {"width": 700, "height": 480, "x": 5, "y": 6,
                                                      "decorations": False}}),
                  (5, 6, 700, 480)),
                 ("broken", "{not json", (None, None, 1000, 700))]
        for name, text, expected in cases:
            if text is not None:
                with open(self.state_path, "w") as f:
                    f.write(text)
            d = self.start(name)
            window = d.window(self.stack)
            if expected[0] is None:
                geometry = self.stack.geometry(window)[2:]
                check(geometry == expected[2:], f"{name}: size {geometry}")
            else:
                geometry = wait_until(lambda: (g := self.stack.geometry(window)) == expected and g,
                                      20, f"{name}: geometry {expected}")
            d.send("exit 0")
            check(d.wait_exit(30) == 0, f"{name}: exit code")
            with open(self.state_path) as f:
                saved = json.load(f)
            if name == "saved":
                check(saved.get("other") == {"width": 1},
                      f"the entry of another window became {saved.get('other')}")
            if name == "undecorated":
                check(saved["main"]["decorations"] is False, f"saved {saved['main']}")

    def instances(self):
        first = self.start("primary")
        window = first.window(self.stack)
        self.stack.request_close(window)
        wait_until(lambda: first.geometry()["visible"] is False, 20, "the window to be hidden")
        check(first.geometry()["on_screen"] is False, "a hidden window counts as on screen")
        check(first.proc.poll() is None, "closing ended the process")
        second = Driver(self.stack, "tramil://localhost/", name="second")
        self.drivers.append(second)
        check(second.wait_exit(30) == 0, "the second start did not end at once")
        check(not any(line.startswith("started") for line in second.lines()),
              "the second start set up")
        first.wait_line("second-instance")
        mark = len(first.lines())
        helpers = set(processes.children(first.proc.pid))
        check(helpers, "no web engine helpers before the restart")
        first.send("restart")
        line = first.wait_line(lambda text: text.startswith("started ") or text == "restart failed",
                               30, mark)
        check(first.lines()[line] == f"started {first.proc.pid}", first.lines()[line])
        left = [(child, processes.state(child))
                for child in helpers & set(processes.children(first.proc.pid))]
        check(not left, f"helpers of the old image left (running or unreaped): {left}")
        # The fresh copy holds the name: another start is handed to it.
        third = Driver(self.stack, "tramil://localhost/", name="third")
        self.drivers.append(third)
        check(third.wait_exit(30) == 0, "the start after the restart did not end at once")
        first.wait_line("second-instance", start=line)

    @contextlib.contextmanager
    def on_panel_page(self, name):
        """A driver named `name` on a page of the panel's origin, served until the block ends."""
        d = self.start(name)
        d.wait_line("load-finished tramil://localhost/")
        with PageServer("127.0.0.1", 3460, {"/": html(name)}):
            d.send(f"navigate {PANEL}/")
            d.wait_line(f"load-finished {PANEL}/")
            yield d

    def faults(self):
        # The capabilities let the boot page's origin call neither command, so the calls come
        # from a page of the panel's origin.
        with self.on_panel_page("faults") as d:
            d.value("window.__TRAMIL__.invoke('open_agent', 'fault')"
                    ".catch((e) => { window.refusal = e }), 0")
            refusal = wait_until(lambda: d.value("window.refusal ?? null"), 20, "the refusal")
            check(refusal == "command open_agent failed", f"refusal {refusal!r}")
            check(d.value("1 + 1") == 2, "the process went with the worker's fault")
            d.send("eval 5000 window.__TRAMIL__.invoke('show_in_finder', 'fault'), 0")
            code = d.wait_exit(30)
            check(code != 0, f"the process ended with {code}")
            with open(os.path.join(self.stack.dir, "faults.err")) as f:
                errors = [line for line in f if "fallo interno: " in line]
            check(len(errors) == 2 and all("bare_desktop_driver.cpp:" in line for line in errors),
                  f"fault lines {errors}")

    def burst(self):
        with self.on_panel_page("burst") as d:
            before = thread_count(d.proc.pid)
            # The main thread is busy with the calls, so the threads are counted from here.
            counts, done = [], threading.Event()

            def sample():
                while not done.wait(0.002):
                    counts.append(thread_count(d.proc.pid))

            sampler = threading.Thread(target=sample, daemon=True)
            sampler.start()
            try:
                d.value("window.burst = null, Promise.allSettled(Array.from({ length: 10000 }, "
                        "() => window.__TRAMIL__.invoke('open_agent', 'quick'))).then((all) => {"
                        " const count = (status) => all.filter((r) => r.status === status).length;"
                        " window.burst = { answered: count('fulfilled'),"
                        " refused: count('rejected') }; }), 0")
                result = wait_until(lambda: d.value("window.burst"), 120,
                                    "every call of the burst answered")
            finally:
                done.set()
                sampler.join(10)
            check(result == {"answered": 10000, "refused": 0}, f"burst: {result}")
            most = max(counts, default=before)
            check(most <= before + 4, f"{most} threads during the burst, {before} before it")
            check(d.value("1 + 1") == 2, "the page stopped answering")


def thread_count(pid):
    return len(os.listdir(f"/proc/{pid}/task"))


GROUPS = [Bridge, Lifecycle]
