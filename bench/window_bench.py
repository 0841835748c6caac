#!/usr/bin/env python3
"""First paint, load, memory and idle cost of Tramil's window beside `chromium --app` and a bare
WebKitGTK window, all on the same substitute panel, printed as figures (no assertions).

    bench/window_bench.py BUILD-DIR [--runs N] [--idle SECONDS] [--also LABEL=BUILD-DIR]...
                                    [--env NAME:VAR=VALUE]... [--only NAME]... [--no-install]

It runs itself in a network namespace of its own (it binds loopback ports), after installing
Chromium when it is missing.

The substitute panel (BUILD-DIR/tramil-dev-panel) is started once, behind a recording proxy.
Each run starts one program under its own virtual display, session bus and HOME; the programs
take turns, run after run, and medians are printed at the end:

- first paint: a watcher samples rows of the screen every millisecond and notes when the panel's
  background (#f6f7f9) appears, when anything is drawn at all (the window mapped), when the boot
  screen's background (#0b0b0e) appears, and whether a light frame (white, or GTK's light window
  background) came before the first of them;
- load: when the page's load event fired, reported by a script that the proxy adds to the
  panel's page (the same for every program), and Tramil's own log line "página: cargada";
- memory: RSS and PSS summed over the program's whole process tree, 3 s after the page loaded;
- idle CPU: once per program, the CPU time of the whole tree over IDLE seconds (default 120)
  with the panel shown, as a share of one core.

Chromium is Debian's `chromium`, installed here when missing (never by CI) unless --no-install;
as root it needs --no-sandbox, passed only then. The bare window is bench/bare_window.c, built
by this script. `--also old=../other/build` adds another Tramil build, named "tramil (old)",
for before and after; `--env "tramil (old):VAR=1"` gives one program a variable; `--only tramil`
keeps the programs whose names start so.

The machine may be shared: every figure is a median of alternating runs, and still noisy."""

import argparse
import http.client
import http.server
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import harness  # noqa: E402
import private_network  # noqa: E402

PANEL_BG = "f6f7f9"
BOOT_BG = "0b0b0e"
LIGHT = {"ffffff": "white", "f6f5f4": "gtk-light"}  # WebKit's empty page, GTK's window
LOADED_PATH = "/__bench_loaded"
LOAD_BEACON = (b"<script>addEventListener('load', () => fetch('" + LOADED_PATH.encode() +
               b"', {cache: 'no-store'}));</script>")
SETTLE_S = 3
RUN_LIMIT_S = 60


def now_ns():
    return time.monotonic_ns()


# The recording proxy.

class Recorder:
    def __init__(self):
        self.lock = threading.Lock()
        self.events = []  # (ns, what)

    def note(self, what):
        with self.lock:
            self.events.append((now_ns(), what))

    def since(self, start_ns):
        with self.lock:
            return [e for e in self.events if e[0] >= start_ns]


def start_proxy(upstream_port, recorder):
    class Proxy(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def do_GET(self):  # noqa: N802
            if self.path.startswith(LOADED_PATH):
                recorder.note("loaded")
                self.send_response(204)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            # Browsers name themselves; Tramil's probes of the panel do not.
            page = self.path == "/" and "Mozilla" in self.headers.get("User-Agent", "")
            if self.path == "/":
                recorder.note("document requested" if page else "probe requested")
            upstream = http.client.HTTPConnection("127.0.0.1", upstream_port, timeout=30)
            try:
                upstream.request("GET", self.path)
                answer = upstream.getresponse()
                body = answer.read()
                headers = [(k, v) for k, v in answer.getheaders()
                           if k.lower() not in ("content-length", "transfer-encoding",
                                                "connection")]
                if page and b"</body>" in body:
                    body = body.replace(b"</body>", LOAD_BEACON + b"</body>", 1)
                self.send_response(answer.status)
                for k, v in headers:
                    self.send_header(k, v)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)
                if self.path == "/":
                    recorder.note("document served" if page else "probe answered")
            finally:
                upstream.close()

        def log_message(self, *_):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Proxy)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


# Processes and their trees.

def descendants(pid):
    """`pid` and every process below it."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(entry))
        except (FileNotFoundError, ProcessLookupError, IndexError):
            continue
    found, todo = [], [pid]
    while todo:
        p = todo.pop()
        found.append(p)
        todo.extend(children.get(p, []))
    return found


def memory_kib(pids):
    """Summed RSS and PSS in KiB of the given processes."""
    rss = pss = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Rss:"):
                        rss += int(line.split()[1])
                    elif line.startswith("Pss:"):
                        pss += int(line.split()[1])
        except (FileNotFoundError, ProcessLookupError, PermissionError):
            continue
    return rss, pss


def cpu_seconds(pids):
    ticks = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            ticks += int(fields[11]) + int(fields[12])
        except (FileNotFoundError, ProcessLookupError, IndexError):
            continue
    return ticks / os.sysconf("SC_CLK_TCK")


class Lines:
    """The lines a stream brings, each with the time it arrived."""

    def __init__(self, stream):
        self.lock = threading.Lock()
        self.lines = []
        self.thread = threading.Thread(target=self._read, args=(stream,), daemon=True)
        self.thread.start()

    def _read(self, stream):
        for raw in stream:
            line = raw.decode("utf-8", "replace").rstrip("\n")
            with self.lock:
                self.lines.append((now_ns(), line))

    def first(self, predicate):
        with self.lock:
            for t, line in self.lines:
                if predicate(line):
                    return t
        return None


# The programs.

def build_helpers(folder):
    """The bare window and the screen watcher, built from their sources here."""
    os.makedirs(folder, exist_ok=True)
    made = {}
    for name, packages in (("bare_window", "webkit2gtk-4.1 gtk+-3.0"), ("pixel_watch", "x11")):
        flags = subprocess.run(["pkg-config", "--cflags", "--libs", *packages.split()],
                               capture_output=True, text=True, check=True).stdout.split()
        out = os.path.join(folder, name)
        subprocess.run(["cc", "-O2", "-o", out, os.path.join(HERE, f"{name}.c"), *flags],
                       check=True)
        made[name] = out
    return made


def ensure_chromium(install):
    chromium = shutil.which("chromium")
    if chromium or not install:
        return chromium
    print("installing Debian's chromium for the comparison…", flush=True)
    apt = ["apt-get", "install", "-y", "--no-install-recommends", "chromium"]
    if os.geteuid() != 0:
        apt = ["sudo", *apt]
    for _ in range(20):  # another apt-get may hold the lock for a while
        if subprocess.run(apt, env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"),
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0:
            break
        time.sleep(15)
    return shutil.which("chromium")


class Program:
    def __init__(self, name, argv, env=None, tramil=False, build_dir=None):
        self.name = name
        self.argv = argv
        self.env = env or {}
        self.tramil = tramil
        self.build_dir = build_dir


def programs(args, panel_url, helpers, chromium):
    found = [Program("tramil", [os.path.join(args.build, "tramil")],
                     {"PANEL_URL": panel_url}, tramil=True, build_dir=args.build)]
    for also in args.also:
        label, _, folder = also.partition("=")
        folder = os.path.abspath(folder)
        found.append(Program(f"tramil ({label})", [os.path.join(folder, "tramil")],
                             {"PANEL_URL": panel_url}, tramil=True, build_dir=folder))
    if chromium:
        argv = [chromium, f"--app={panel_url}/", "--disable-gpu", "--no-first-run",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--user-data-dir={profile}"]
        if os.geteuid() == 0:
            argv.append("--no-sandbox")
        found.append(Program("chromium --app", argv))
    found.append(Program("bare WebKitGTK", [helpers["bare_window"], f"{panel_url}/"]))
    found.append(Program("bare, DMA-BUF off", [helpers["bare_window"], f"{panel_url}/",
                                                "--no-dmabuf"]))
    return found


def watch_screen(stack, helpers):
    specs = [f"{PANEL_BG}=panel", f"{BOOT_BG}=boot", "!000000=drawn"]
    specs += [f"{colour}={name}" for colour, name in LIGHT.items()]
    watcher = subprocess.Popen([helpers["pixel_watch"], str(RUN_LIMIT_S), *specs],
                               env=stack.env(), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    watcher.stdout.readline()  # "start": it watches
    return watcher, Lines(watcher.stdout)


def first_with(pixel_lines, name):
    return pixel_lines.first(lambda line: name in line.split()[1:])


def run_once(program, root, index, helpers, recorder, idle_s=0, silent_panel=None):
    """One start of `program`; returns its figures (times in ms after exec)."""
    name = f"{index}-{program.name.replace(' ', '_').replace('/', '_')}"
    with harness.Stack(program.build_dir, root, name) as stack:
        env = stack.env()
        env.update(program.env)
        if silent_panel:
            env["PANEL_URL"] = silent_panel
        argv = [a.replace("{profile}", os.path.join(stack.dir, "profile")) for a in program.argv]
        watcher, pixels = watch_screen(stack, helpers)
        start = now_ns()
        proc = subprocess.Popen(argv, env=env, cwd=stack.dir, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                start_new_session=True)
        lines = Lines(proc.stderr)
        figures = {}
        try:
            goal = "boot" if silent_panel else "panel"
            loaded = (lambda: True) if silent_panel else (
                lambda: any(what == "loaded" for _, what in recorder.since(start)))
            harness.wait_until(lambda: first_with(pixels, goal) and loaded(), RUN_LIMIT_S,
                               f"{program.name}: {goal} painted", interval=0.02)
            time.sleep(SETTLE_S)
            pids = descendants(proc.pid)
            figures["rss"], figures["pss"] = memory_kib(pids)
            figures["processes"] = len(pids)
            if idle_s:
                before = cpu_seconds(pids)
                time.sleep(idle_s)
                figures["idle"] = (cpu_seconds(descendants(proc.pid)) - before) / idle_s

            def ms(t):
                return None if t is None else (t - start) / 1e6

            events = recorder.since(start)
            for what in ("probe requested", "probe answered", "document requested",
                         "document served", "loaded"):
                figures[what] = ms(next((t for t, w in events if w == what), None))
            for key in ("panel", "boot", "drawn"):
                figures[f"{key} painted"] = ms(first_with(pixels, key))
            first_dark_or_panel = min(t for t in (first_with(pixels, "panel"),
                                                  first_with(pixels, "boot")) if t)
            figures["light frame"] = ", ".join(
                name for name in LIGHT.values()
                if (first_with(pixels, name) or first_dark_or_panel) < first_dark_or_panel)
            if program.tramil:
                figures["start line"] = ms(lines.first(lambda l: "arranca Tramil" in l))
                figures["ready"] = ms(lines.first(lambda l: l.endswith(": ready")))
                figures["load started"] = ms(lines.first(
                    lambda l: "página: empieza a cargar http" in l))
                figures["log loaded"] = ms(lines.first(lambda l: "página: cargada http" in l))
                figures["boot connected"] = ms(lines.first(
                    lambda l: "pantalla de carga: conectada" in l))
                figures["renderer"] = next(
                    (l.split("] ", 1)[-1] for _, l in lines.lines if "WebKit pinta" in l), None)
            elif "bare" in program.name:
                figures["log loaded"] = ms(lines.first(lambda l: l.startswith("loaded")))
        finally:
            harness._stop_process(proc, group=True)
            harness._stop_process(watcher)
        return figures


def median(rows, key):
    values = [r[key] for r in rows if r.get(key) is not None]
    return statistics.median(values) if values else None


def text(value, unit, width=7, digits=0):
    return f"{'—':>{width}}" if value is None else f"{value:{width}.{digits}f}{unit}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=8)
    parser.add_argument("--idle", type=int, default=120)
    parser.add_argument("--also", action="append", default=[])
    parser.add_argument("--no-install", action="store_true")
    parser.add_argument("--env", action="append", default=[], metavar="NAME:VAR=VALUE",
                        help="an environment variable for the program NAME (e.g. an --also)")
    parser.add_argument("--only", action="append", default=[],
                        help="measure only the programs whose name starts with this")
    args = parser.parse_args()
    # Before the private network, which has no way out to the package archive.
    chromium = ensure_chromium(not args.no_install)
    private_network.enter("window_bench")
    args.build = os.path.abspath(args.build)

    root = tempfile.mkdtemp(prefix="tramil-bench-")
    helpers = build_helpers(os.path.join(root, "helpers"))
    panel_home = os.path.join(root, "panel-home")
    os.makedirs(panel_home)
    panel = subprocess.Popen([os.path.join(args.build, "tramil-dev-panel"), "--port", "0",
                              "--control-port", "0", "--step-seconds", "0", "--no-install"],
                             env=dict(os.environ, HOME=panel_home), stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, text=True)
    recorder = Recorder()
    proxy = None
    try:
        upstream_port = int(panel.stdout.readline().strip().rstrip("/").rsplit(":", 1)[1])
        proxy = start_proxy(upstream_port, recorder)
        panel_url = f"http://localhost:{proxy.server_address[1]}"
        progs = [p for p in programs(args, panel_url, helpers, chromium)
                 if not args.only or any(p.name.startswith(o) for o in args.only)]
        for setting in args.env:
            name, _, assignment = setting.partition(":")
            variable, _, value = assignment.partition("=")
            for p in progs:
                if p.name == name:
                    p.env[variable] = value
        results = {p.name: [] for p in progs}
        boots = {p.name: [] for p in progs if p.tramil}
        silent = f"http://127.0.0.1:{harness_free_port()}"
        index = 0
        for run in range(args.runs):
            order = progs if run % 2 == 0 else list(reversed(progs))
            for program in order:
                results[program.name].append(run_once(program, root, index, helpers, recorder))
                index += 1
                if program.tramil:
                    boots[program.name].append(run_once(program, root, index, helpers, recorder,
                                                        silent_panel=silent))
                    index += 1
            print(f"run {run + 1} of {args.runs} done", flush=True)
        idle = {}
        if args.idle:
            for program in progs:
                idle[program.name] = run_once(program, root, index, helpers, recorder,
                                              idle_s=args.idle).get("idle")
                index += 1
    finally:
        if proxy:
            proxy.shutdown()
        harness._stop_process(panel)
        shutil.rmtree(root, ignore_errors=True)

    report(args, progs, results, boots, idle, chromium)
    return 0


def light_kinds(rows):
    kinds = sorted({k for r in rows for k in (r.get("light frame") or "").split(", ") if k})
    return f"({', '.join(kinds)})" if kinds else ""


def harness_free_port():
    import socket
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def report(args, progs, results, boots, idle, chromium):
    print()
    print(f"Medians of {args.runs} alternating runs (shared machine: noisy), times from exec.")
    print(f"{'':<22}{'panel painted':>14}{'loaded':>9}{'PSS':>10}{'RSS':>10}{'procs':>7}"
          f"{'idle CPU':>10}   light frame first")
    for p in progs:
        rows = results[p.name]
        lights = sum(1 for r in rows if r.get("light frame"))
        print(f"{p.name:<22}{text(median(rows, 'panel painted'), ' ms', 11)}"
              f"{text(median(rows, 'loaded'), ' ms', 6)}"
              f"{text(median(rows, 'pss') and median(rows, 'pss') / 1024, ' MiB', 6)}"
              f"{text(median(rows, 'rss') and median(rows, 'rss') / 1024, ' MiB', 6)}"
              f"{text(median(rows, 'processes'), '', 7)}"
              f"{text(idle.get(p.name) and idle[p.name] * 100, ' %', 8, 2)}"
              f"   {lights} of {len(rows)} {light_kinds(rows)}")
    if "chromium --app" in results:
        base = results["chromium --app"]
        print()
        print("Ratios to chromium --app (medians):")
        for p in progs:
            if p.name == "chromium --app":
                continue
            rows = results[p.name]
            parts = []
            for key, label in (("panel painted", "panel painted"), ("loaded", "loaded"),
                               ("pss", "PSS")):
                a, b = median(rows, key), median(base, key)
                parts.append(f"{label} {a / b:.2f}×" if a and b else f"{label} —")
            a, b = idle.get(p.name), idle.get("chromium --app")
            parts.append(f"idle CPU {a / b:.2f}×" if a is not None and b else "idle CPU —")
            print(f"  {p.name:<20}" + ", ".join(parts))
    for name, rows in boots.items():
        print()
        print(f"{name}, panel silent: boot screen painted "
              f"{text(median(rows, 'boot painted'), ' ms', 0)} (first pixels "
              f"{text(median(rows, 'drawn painted'), ' ms', 0)}), a light frame before it in "
              f"{sum(1 for r in rows if r.get('light frame'))} of {len(rows)} starts "
              f"{light_kinds(rows)}")
    for p in progs:
        if not p.tramil or not results[p.name]:
            continue
        first = results[p.name][0]
        print()
        print(f"Timeline of one start of {p.name} (panel up; ms after exec):")
        steps = [
            ("exec", 0.0),
            ("start line logged", first.get("start line")),
            ("window mapped (first pixels)", first.get("drawn painted")),
            ("boot page painted", first.get("boot painted")),
            ("first probe at the proxy", first.get("probe requested")),
            ("first probe answered", first.get("probe answered")),
            ("phase ready logged", first.get("ready")),
            ("panel requested at the proxy", first.get("document requested")),
            ("panel load started (log)", first.get("load started")),
            ("panel painted", first.get("panel painted")),
            ("panel loaded (load event)", first.get("loaded")),
        ]
        for label, value in steps:
            note = "" if value is not None else "   (not painted: the panel answered first)" \
                if label == "boot page painted" else ""
            print(f"  {label:<32}{text(value, ' ms', 8, 1)}{note}")
        if first.get("renderer"):
            print(f"  {first['renderer']}")


if __name__ == "__main__":
    sys.exit(main())
