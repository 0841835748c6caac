#!/usr/bin/env python3
"""First paint, load, memory and idle cost of Tramil's window beside `chromium --app`, the same
Chromium whose page does Tramil's idle work, the floor of the engine (a bare WebKitGTK window with
its cheapest settings) and a bare window with the DMA-BUF renderer off only, all on the same
substitute panel, printed as figures (no assertions).

    bench/window_bench.py BUILD-DIR [--runs N] [--idle SECONDS] [--idle-rounds N]
                                    [--also LABEL=BUILD-DIR]... [--env NAME:VAR=VALUE]...
                                    [--only NAME]... [--no-install]

It runs itself in a network namespace of its own (it binds loopback ports), after installing
Chromium when it is missing.

The substitute panel (BUILD-DIR/tramil-dev-panel) is started once, behind a recording proxy.
"chromium + work" is `chromium --app` on the panel's own address with a query the proxy answers
with the panel's document and one more script (page_work.py): what Tramil does while the panel is
shown, done by the page itself on the panel's origin. Every 5 s the paint watchdog's probe (the
same script, which counts the page's animation frames), and on every third of those ticks the
status poller's cycle: api/state and api/version fetched and parsed, one after the other, then the
page's identity read from its meta tags (the same script). The scripts, paths and periods are read
from Tramil's sources.
Each start of a program has its own virtual display, session bus and HOME, and every program's
window is WINDOW_SIZE (Tramil's own default size; the others are told it, and the size each
window had is printed). The programs take turns, in the opposite order every other run:

- first paint: a watcher samples rows of the screen every millisecond and notes when the panel's
  background (#f6f7f9) appears, when anything is drawn at all (the window mapped), when the boot
  screen's background (#0b0b0e) appears, and whether a light frame (white, or GTK's light window
  background) came before the first of them;
- load: when the page's load event fired, reported by a script that the proxy adds to the
  panel's page (the same for every program), and Tramil's own log line "página: cargada";
- memory, 3 s after the page loaded (tree_memory.py): tree-local, each resident page of the
  program's whole process tree counted once (the figure compared); beside it an estimate from
  smaps alone by file, and the PSS and RSS of smaps_rollup;
- idle CPU, in IDLE_ROUNDS rounds (default 2) after the runs: every program started once more,
  in alternating order, each in a cgroup of its own; once all have loaded and settled, the CPU
  time of each cgroup over the same IDLE seconds (default 120), side by side, as a share of one
  core, with the per-thread schedstat sum of the tree beside it; the requests that reached the
  panel during each span, by who made them (Tramil's own requests carry no browser's name,
  Chromium's page's do), so that Tramil's and the page's can be compared; and each program's
  idle ratio to Chromium and to Chromium with the work, paired round by round.

Every ratio is paired: the program's figure over Chromium's of the same run (or round), given as
the median and the range over the runs. Tramil's memory above the floor is paired the same way.
The load average of the machine is printed at the start and at the end.

Chromium is Debian's `chromium`, installed here when missing (never by CI) unless --no-install;
as root it needs --no-sandbox, passed only then. The bare window is bench/bare_window.c, built
by this script. `--also old=../other/build` adds another Tramil build, named "tramil (old)",
for before and after; `--env "tramil (old):VAR=1"` gives one program a variable; `--only tramil`
keeps the programs whose names start so (both Chromiums and the floor are always kept: the
ratios need them).

A short run that goes through every step: `--runs 1 --idle 20 --idle-rounds 1` (a minute or
so). The machine may be shared: the figures are medians of alternating runs, and still
noisy."""

import argparse
import collections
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
import processes  # noqa: E402
from dev_panel import free_port  # noqa: E402
sys.path.insert(0, HERE)
import tree_memory  # noqa: E402
from page_work import tramil_work  # noqa: E402
from cpu_group import CpuGroup  # noqa: E402
from proxied_panel import WORK_PAGE, ProxiedPanel, now_ns  # noqa: E402

PANEL_BG = "f6f7f9"
BOOT_BG = "0b0b0e"
LIGHT = {"ffffff": "white", "f6f5f4": "gtk-light"}  # WebKit's empty page, GTK's window
SETTLE_S = 3
RUN_LIMIT_S = 60
WINDOW_SIZE = (1320, 860)  # Tramil's default window
CHROMIUM = "chromium --app"
CHROMIUM_WORK = "chromium + work"  # the same, its page doing Tramil's idle work
FLOOR = "floor (bare)"
ALWAYS_KEPT = (CHROMIUM, CHROMIUM_WORK, FLOOR)  # the ratios need them


# Processes and their trees.

def schedstat_ns(pids):
    """The time every thread of the given processes ran, from schedstat."""
    total = 0
    for pid in pids:
        try:
            tids = os.listdir(f"/proc/{pid}/task")
        except FileNotFoundError:
            continue
        for tid in tids:
            try:
                with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                    total += int(f.read().split()[0])
            except (FileNotFoundError, ProcessLookupError, ValueError, IndexError):
                continue
    return total


def window_size(display):
    """Width and height of the largest window shown on `display`, or None."""
    try:
        listing = subprocess.run(["xwininfo", "-root", "-children", "-display", display],
                                 capture_output=True, text=True, timeout=10).stdout
    except (OSError, subprocess.TimeoutExpired):
        return None
    best = None
    for line in listing.splitlines():
        words = line.split()
        if not words or not words[0].startswith("0x"):
            continue
        geometry = next((w for w in words if "x" in w and "+" in w and w[0].isdigit()), None)
        if not geometry:
            continue
        size = tuple(int(n) for n in geometry.split("+")[0].split("x"))
        state = subprocess.run(["xwininfo", "-id", words[0], "-display", display],
                               capture_output=True, text=True, timeout=10).stdout
        if "IsViewable" in state and (best is None or size[0] * size[1] > best[0] * best[1]):
            best = size
    return best


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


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
    """The bare window and the two screen watchers, built from their sources here."""
    os.makedirs(folder, exist_ok=True)
    made = {}
    for name, packages in (("bare_window", "webkit2gtk-4.1 gtk+-3.0"), ("pixel_watch", "x11"),
                           ("damage_watch", "x11 xdamage xfixes")):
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
    size = f"{WINDOW_SIZE[0]}x{WINDOW_SIZE[1]}"
    found = [Program("tramil", [os.path.join(args.build, "tramil")],
                     {"PANEL_URL": panel_url}, tramil=True, build_dir=args.build)]
    for also in args.also:
        label, _, folder = also.partition("=")
        folder = os.path.abspath(folder)
        found.append(Program(f"tramil ({label})", [os.path.join(folder, "tramil")],
                             {"PANEL_URL": panel_url}, tramil=True, build_dir=folder))
    if chromium:
        options = ["--disable-gpu", "--no-first-run", "--disable-background-networking",
                   "--disable-component-update", "--disable-sync", "--user-data-dir={profile}",
                   f"--window-size={WINDOW_SIZE[0]},{WINDOW_SIZE[1]}", "--window-position=0,0"]
        if os.geteuid() == 0:
            options.append("--no-sandbox")
        found.append(Program(CHROMIUM, [chromium, f"--app={panel_url}/", *options]))
        # The panel's document with Tramil's probe and poll cycle run by the page itself.
        found.append(Program(CHROMIUM_WORK, [chromium, f"--app={panel_url}{WORK_PAGE}", *options]))
    # The engine's cheapest settings: no DMA-BUF renderer, and no GL in GTK.
    found.append(Program(FLOOR, [helpers["bare_window"], f"{panel_url}/", "--no-dmabuf",
                                 "--size", size], {"GDK_GL": "disable"}))
    found.append(Program("bare, DMA-BUF off",
                         [helpers["bare_window"], f"{panel_url}/", "--no-dmabuf", "--size", size]))
    return found


def watch_screen(stack, helpers, watcher="pixel_watch"):
    specs = [f"{PANEL_BG}=panel", f"{BOOT_BG}=boot", "!000000=drawn"]
    specs += [f"{colour}={name}" for colour, name in LIGHT.items()]
    proc = subprocess.Popen([helpers[watcher], str(RUN_LIMIT_S), *specs],
                            env=stack.env(), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    proc.stdout.readline()  # "start": it watches
    return proc, Lines(proc.stdout)


def first_with(pixel_lines, name):
    return pixel_lines.first(lambda line: name in line.split()[1:])


class Started:
    """One start of `program`, up to its page painted, loaded and settled; figures holds what was
    measured by then (times in ms after exec). Ended with the `with` block."""

    def __init__(self, program, root, index, helpers, recorder, silent_panel=None, group=None,
                 stack_options=None):
        self.program, self.root, self.index = program, root, index
        self.stack_options = stack_options or {}
        self.helpers, self.recorder, self.silent_panel = helpers, recorder, silent_panel
        self.group = group
        self.figures = {}
        self.proc = self.stack = None
        self.watchers = []

    def pids(self):
        return processes.descendants(self.proc.pid)

    def __enter__(self):
        program = self.program
        name = f"{self.index}-{program.name.replace(' ', '_').replace('/', '_')}"
        self.stack = harness.Stack(program.build_dir, self.root, name, **self.stack_options)
        self.stack.__enter__()
        try:
            self._start(name)
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def _start(self, name):
        program, stack, recorder, figures = self.program, self.stack, self.recorder, self.figures
        env = stack.env()
        env.update(program.env)
        if self.silent_panel:
            env["PANEL_URL"] = self.silent_panel
        argv = [a.replace("{profile}", os.path.join(stack.dir, "profile")) for a in program.argv]
        watcher, pixels = watch_screen(stack, self.helpers)
        damage_watcher, damage = watch_screen(stack, self.helpers, "damage_watch")
        self.watchers = [watcher, damage_watcher]
        start = now_ns()
        self.proc = subprocess.Popen(argv, env=env, cwd=stack.dir, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                     start_new_session=True,
                                     preexec_fn=self.group.enter if self.group else None)
        lines = Lines(self.proc.stderr)
        goal = "boot" if self.silent_panel else "panel"
        loaded = (lambda: True) if self.silent_panel else (
            lambda: any(what == "loaded" for _, what in recorder.since(start)))
        harness.wait_until(lambda: first_with(pixels, goal) and loaded(), RUN_LIMIT_S,
                           f"{program.name}: {goal} painted", interval=0.02)
        time.sleep(SETTLE_S)
        for watcher in self.watchers:  # what they saw is in; a running watcher costs CPU
            harness._stop_process(watcher)
        pids = self.pids()
        figures["tree"] = tree_memory.tree_local_kib(pids)
        figures["by file"] = tree_memory.by_file_kib(pids)
        figures["rss"], figures["pss"] = tree_memory.rollup_kib(pids)
        figures["processes"] = len(pids)
        figures["window"] = window_size(stack.display)

        def ms(t):
            return None if t is None else (t - start) / 1e6

        events = recorder.since(start)
        for what in ("probe requested", "probe answered", "document requested",
                     "document served", "loaded"):
            figures[what] = ms(next((t for t, w in events if w == what), None))
        for key in ("panel", "boot", "drawn"):
            figures[f"{key} painted"] = ms(first_with(pixels, key))
            figures[f"{key} damaged"] = ms(first_with(damage, key))
        first_dark_or_panel = min(t for t in (first_with(pixels, "panel"),
                                              first_with(pixels, "boot")) if t)
        figures["light frame"] = ", ".join(
            name for name in LIGHT.values()
            if (first_with(pixels, name) or first_dark_or_panel) < first_dark_or_panel)
        if program.tramil:
            figures["start line"] = ms(lines.first(lambda line: "arranca Tramil" in line))
            figures["ready"] = ms(lines.first(lambda line: line.endswith(": ready")))
            figures["load started"] = ms(lines.first(
                lambda line: "página: empieza a cargar http" in line))
            figures["log loaded"] = ms(lines.first(lambda line: "página: cargada http" in line))
            figures["boot loaded"] = ms(lines.first(
                lambda line: "página: cargada tramil:" in line))
            figures["boot connected"] = ms(lines.first(
                lambda line: "pantalla de carga: conectada" in line))
            figures["renderer"] = next((line.split("] ", 1)[-1] for _, line in lines.lines
                                        if "WebKit pinta" in line), None)
        elif "bare" in program.name:
            figures["log loaded"] = ms(lines.first(lambda line: line.startswith("loaded")))

    def __exit__(self, *_):
        if self.proc:
            harness._stop_process(self.proc, group=True)
        for watcher in self.watchers:
            harness._stop_process(watcher)
        self.stack.__exit__(None, None, None)


def run_once(program, root, index, helpers, recorder, silent_panel=None):
    with Started(program, root, index, helpers, recorder, silent_panel) as started:
        return started.figures


def idle_round(progs, order, root, index, helpers, recorder, seconds):
    """Every program started in `order`, each in a cgroup of its own, then all idle side by side
    over the same `seconds`: {name: (cgroup share of a core, schedstat share)}, and the count of
    each request that reached the panel during that span, by who made it ("PATH by WHO")."""
    groups = {p.name: CpuGroup(f"{os.path.basename(root)}-{index + i}")
              for i, p in enumerate(progs)}
    started = []
    try:
        for i, program in enumerate(order):
            run = Started(program, root, index + i, helpers, recorder, group=groups[program.name])
            started.append(run.__enter__())
        before = {r.program.name: (groups[r.program.name].ns(), schedstat_ns(r.pids()))
                  for r in started}
        began, began_ns = time.monotonic(), now_ns()
        time.sleep(seconds)
        span, ended_ns = time.monotonic() - began, now_ns()
        requests = collections.Counter(what for t, what in recorder.since(began_ns)
                                       if t <= ended_ns and what.startswith("/"))
        shares = {}
        for r in started:
            group_before, threads_before = before[r.program.name]
            group_after = groups[r.program.name].ns()
            threads_after = schedstat_ns(r.pids())
            shares[r.program.name] = (
                None if group_before is None else (group_after - group_before) / 1e9 / span,
                (threads_after - threads_before) / 1e9 / span)
        return shares, requests
    finally:
        for r in reversed(started):
            r.__exit__(None, None, None)
        for group in groups.values():
            group.remove()


def median(rows, key):
    values = [r[key] for r in rows if r.get(key) is not None]
    return statistics.median(values) if values else None


def text(value, unit, width=7, digits=0):
    return f"{'—':>{width}}" if value is None else f"{value:{width}.{digits}f}{unit}"


def main():
    work = tramil_work()
    parser = argparse.ArgumentParser(
        description=__doc__.split("\n\n")[0],
        epilog=f"Programs: tramil, {CHROMIUM}, {CHROMIUM_WORK} (its page does Tramil's paint "
        f"probe every {work['look_ms'] / 1000:g} s and its poll cycle every "
        f"{work['look_ms'] * work['cycle_looks'] / 1000:g} s: {work['state_path']}, "
        f"{work['version_path']}, the page's meta tags), {FLOOR}, the bare window with the "
        f"DMA-BUF renderer off. A short run through every step: --runs 1 --idle 20 "
        f"--idle-rounds 1.")
    parser.add_argument("build", help="Tramil's build folder (tramil, tramil-dev-panel)")
    parser.add_argument("--runs", type=int, default=8,
                        help="alternating starts of every program for paint and memory "
                        "(default 8; 0: idle only)")
    parser.add_argument("--idle", type=int, default=120,
                        help="seconds of each side-by-side idle span (default 120; 0: none)")
    parser.add_argument("--idle-rounds", type=int, default=2,
                        help="side-by-side idle rounds, in alternating order (default 2)")
    parser.add_argument("--also", action="append", default=[], metavar="LABEL=BUILD-DIR",
                        help="another Tramil build, named 'tramil (LABEL)'")
    parser.add_argument("--no-install", action="store_true",
                        help="do not install Debian's chromium when it is missing")
    parser.add_argument("--env", action="append", default=[], metavar="NAME:VAR=VALUE",
                        help="an environment variable for the program NAME (e.g. an --also)")
    parser.add_argument("--only", action="append", default=[],
                        help="measure only the programs whose name starts with this (both "
                        "Chromiums and the floor are always kept)")
    args = parser.parse_args()
    # Before the private network, which has no way out to the package archive.
    chromium = ensure_chromium(not args.no_install)
    private_network.enter("window_bench")
    args.build = os.path.abspath(args.build)

    loads = [load_average()]
    root = tempfile.mkdtemp(prefix="tramil-bench-")
    try:
        helpers = build_helpers(os.path.join(root, "helpers"))
        with ProxiedPanel(args.build, root) as panel:
            recorder = panel.recorder
            progs = [p for p in programs(args, panel.url, helpers, chromium)
                     if not args.only or p.name in ALWAYS_KEPT
                     or any(p.name.startswith(o) for o in args.only)]
            for setting in args.env:
                name, _, assignment = setting.partition(":")
                variable, _, value = assignment.partition("=")
                for p in progs:
                    if p.name == name:
                        p.env[variable] = value
            results = {p.name: [] for p in progs}
            boots = {p.name: [] for p in progs if p.tramil}
            silent = f"http://127.0.0.1:{free_port()}"
            index = 0
            for run in range(args.runs):
                order = progs if run % 2 == 0 else list(reversed(progs))
                for program in order:
                    results[program.name].append(
                        run_once(program, root, index, helpers, recorder))
                    index += 1
                    if program.tramil:
                        boots[program.name].append(run_once(program, root, index, helpers,
                                                            recorder, silent_panel=silent))
                        index += 1
                print(f"run {run + 1} of {args.runs} done", flush=True)
            idle = []  # per round: {name: (cgroup share, schedstat share)}
            requests = []  # per round: {"PATH by WHO": count}
            for round_ in range(args.idle_rounds if args.idle else 0):
                order = progs if round_ % 2 == 0 else list(reversed(progs))
                shares, made = idle_round(progs, order, root, index, helpers, recorder, args.idle)
                idle.append(shares)
                requests.append(made)
                index += len(progs)
                print(f"idle round {round_ + 1} of {args.idle_rounds} done", flush=True)
        loads.append(load_average())
    finally:
        shutil.rmtree(root, ignore_errors=True)

    report(args, progs, results, boots, idle, requests, loads)
    return 0


def light_kinds(rows):
    kinds = sorted({k for r in rows for k in (r.get("light frame") or "").split(", ") if k})
    return f"({', '.join(kinds)})" if kinds else ""


def paired(rows, base, key, scale=1.0):
    """Median and range of the run-by-run ratios of `key` to the same run of `base`."""
    ratios = [r[key] / b[key] * scale for r, b in zip(rows, base) if r.get(key) and b.get(key)]
    return spread(ratios)


def idle_ratios(idle, name, base):
    """Median and range of the rounds' ratios of `name`'s idle CPU (cgroup) to `base`'s."""
    return spread([shares[name][0] / shares[base][0] for shares in idle
                   if shares[name][0] is not None and shares[base][0]])


# Who makes the requests that reach the panel, as proxied_panel.requester names them.
REQUESTERS = {"client": "Tramil's own (no browser's name)",
              "chromium": "Chromium's page", "webkit": "a WebKit page"}


def report_requests(requests, progs):
    """The requests that reached the panel during each idle span, by who made them."""
    if not requests:
        return
    tramils = sum(1 for p in progs if p.tramil)
    print(f"Requests that reached the panel during each span ({tramils} Tramil "
          f"program{'' if tramils == 1 else 's'} idle), per round:")
    paths = sorted({what.split(" by ")[0] for made in requests for what in made})
    for who, label in REQUESTERS.items():
        if not any(what.endswith(f" by {who}") for made in requests for what in made):
            continue
        cells = [", ".join(f"{path} {made[f'{path} by {who}']}" for path in paths)
                 for made in requests]
        print(f"  {label}: " + ";  ".join(cells))
    if not paths:
        print("  none")


def spread(values):
    if not values:
        return None
    return statistics.median(values), min(values), max(values)


def spread_text(found, unit="×", digits=2):
    if found is None:
        return "—"
    mid, low, high = found
    return f"{mid:.{digits}f}{unit} ({low:.{digits}f}–{high:.{digits}f})"


def report(args, progs, results, boots, idle, requests, loads):
    print()
    print(f"Load average (1, 5, 15 min): {loads[0]} at the start, {loads[-1]} at the end.")
    print(f"Medians of {args.runs} alternating runs (shared machine: noisy): panel painted in ms "
          f"after exec, seen by polling the screen and by its damage events; the load event; "
          f"memory in MiB: tree-local (each page once), by file (smaps estimate), PSS, RSS.")
    print(f"{'':<20}{'painted':>9}{'damage':>8}{'loaded':>9}{'tree':>7}{'file':>7}{'PSS':>7}"
          f"{'RSS':>7}{'procs':>6}  {'window':<10}light frame first")
    for p in progs:
        rows = results[p.name]
        lights = sum(1 for r in rows if r.get("light frame"))
        sizes = sorted({f"{w[0]}×{w[1]}" for r in rows if (w := r.get("window"))})

        def mib(key):
            value = median(rows, key)
            return text(value and value / 1024, "", 7)

        print(f"{p.name:<20}{text(median(rows, 'panel painted'), '', 9)}"
              f"{text(median(rows, 'panel damaged'), '', 8)}"
              f"{text(median(rows, 'loaded'), '', 9)}{mib('tree')}{mib('by file')}{mib('pss')}"
              f"{mib('rss')}{text(median(rows, 'processes'), '', 6)}  "
              f"{','.join(sizes) or '—':<10}{lights} of {len(rows)} {light_kinds(rows)}")
    if idle:
        print()
        print(f"Idle CPU, {len(idle)} side-by-side rounds of {args.idle} s, share of a core "
              f"(cgroup; per-thread schedstat sum in brackets), each round:")
        for p in progs:
            cells = []
            for shares in idle:
                group, threads = shares.get(p.name, (None, None))
                cells.append(f"{text(group and group * 100, ' %', 0, 3)} "
                             f"[{text(threads and threads * 100, ' %', 0, 3)}]")
            print(f"  {p.name:<20}" + ";  ".join(cells))
        report_requests(requests, progs)
        bases = [b for b in (CHROMIUM, CHROMIUM_WORK) if b in results]
        if bases:
            print("Paired idle ratios (cgroup), round by round: median (range):")
            print((f"  {'':<20}" + "".join(f"{'to ' + b:<28}" for b in bases)).rstrip())
            for p in progs:
                if p.name in bases and len(bases) == 1:
                    continue
                cells = ["—" if p.name == b else spread_text(idle_ratios(idle, p.name, b))
                         for b in bases]
                print((f"  {p.name:<20}" + "".join(f"{c:<28}" for c in cells)).rstrip())
    if CHROMIUM in results:
        base = results[CHROMIUM]
        print()
        print(f"Paired ratios to {CHROMIUM}: median (range) over the runs:")
        for p in progs:
            if p.name == CHROMIUM:
                continue
            rows = results[p.name]
            print(f"  {p.name:<20}painted {spread_text(paired(rows, base, 'panel painted'))} "
                  f"(damage events {spread_text(paired(rows, base, 'panel damaged'))}), "
                  f"loaded {spread_text(paired(rows, base, 'loaded'))}, "
                  f"tree-local memory {spread_text(paired(rows, base, 'tree'))} "
                  f"(by file {spread_text(paired(rows, base, 'by file'))}, "
                  f"PSS {spread_text(paired(rows, base, 'pss'))}), "
                  f"idle CPU {spread_text(idle_ratios(idle, p.name, CHROMIUM))}")
    if FLOOR in results:
        floor = results[FLOOR]
        print()
        print("Tree-local memory above the floor, paired run by run: median (range):")
        for p in progs:
            if p.name == FLOOR:
                continue
            above = [(r["tree"] - f["tree"]) / 1024 for r, f in zip(results[p.name], floor)
                     if r.get("tree") and f.get("tree")]
            by_file = [(r["by file"] - f["by file"]) / 1024
                       for r, f in zip(results[p.name], floor)
                       if r.get("by file") and f.get("by file")]
            print(f"  {p.name:<20}{spread_text(spread(above), ' MiB', 1)} "
                  f"(by file {spread_text(spread(by_file), ' MiB', 1)})")
        print()
        print("Panel painted against the floor, paired run by run: ratio and difference, median "
              "(range):")
        for p in progs:
            if p.name == FLOOR:
                continue
            later = [r["panel painted"] - f["panel painted"]
                     for r, f in zip(results[p.name], floor)
                     if r.get("panel painted") and f.get("panel painted")]
            print(f"  {p.name:<20}{spread_text(paired(results[p.name], floor, 'panel painted'))}, "
                  f"{spread_text(spread(later), ' ms', 0)}")
    for name, rows in boots.items():
        painted = [r['boot painted'] for r in rows if r.get('boot painted')]
        print()
        print(f"{name}, panel silent: boot screen painted "
              f"{text(median(rows, 'boot painted'), ' ms', 0)} "
              f"({spread_text(spread(painted), ' ms', 0)}; "
              f"first pixels {text(median(rows, 'drawn painted'), ' ms', 0)}), a light frame "
              f"before it in {sum(1 for r in rows if r.get('light frame'))} of {len(rows)} starts "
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
            ("boot page loaded (log)", first.get("boot loaded")),
            ("boot page connected (log)", first.get("boot connected")),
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
