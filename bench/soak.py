#!/usr/bin/env python3
"""Soak: the real application (BUILD/tramil) under Xvfb and dbus-run-session against a fake panel
that cycles through healthy / refusing / hanging / 503 / garbage / huge / new version / frozen
page, for the minutes given, ending with a healthy phase. Every few seconds it samples threads,
descriptors, resident memory, CPU and zombies of the application's whole process tree; at the end
it prints a summary table and a verdict: no crash, no growth between the first and the last
quarter, no zombie that outlives a sample, the panel shown again at the end.

    python3 bench/soak.py build --minutes 10

It binds a fixed loopback port, so it runs itself in a network namespace of its own. Not part of
the test command."""

import argparse
import http.server
import json
import os
import random
import statistics
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

import harness  # noqa: E402
import private_network  # noqa: E402
import processes  # noqa: E402
from pages import LoopbackServer  # noqa: E402

PORT = 34611
PANEL = f"http://127.0.0.1:{PORT}"
PHASES = ["healthy", "refusing", "hanging", "503", "garbage", "huge", "new version",
          "frozen page"]
# The frozen page comes with a new version, so that the version check (every 15 s) reloads the
# window onto it; then it needs three watchdog checks (5 s apart, 2 s answers) for a restart.
FROZEN_PHASE_S = 50
# A frozen page busy-loops this long, then lets go: once the watchdog has given up (after two
# restarts in a chain) the page must still be able to come back.
FREEZE_MS = 45000
HUGE_BYTES = 80 << 20
FINAL_HEALTHY_S = 60
BEACON_EVERY_MS = 2000
MIB = 1 << 20

# Growth allowed between the medians of the first and the last quarter of the samples.
ALLOWED_GROWTH = {"threads": 3, "fds": 8, "rss": 40 * MIB}


class FakePanel:
    """The panel's endpoints as one phase or another answers them; the page it serves reports
    back (a beacon every two seconds from its animation frames) while it is shown and painting."""

    def __init__(self, port):
        self.port = port
        self.phase = "healthy"
        self.code = 1
        self.lock = threading.Lock()
        self.server = None
        self.last_beacon = None
        self.requests = {}
        self.library = self._new_library()
        self.huge_chunk = (b'{"library":[{"videos":[{"file":"' + b"x" * (MIB - 40) + b'"')

    # The phases.

    def set_phase(self, phase):
        with self.lock:
            self.phase = phase
            if phase in ("new version", "frozen page"):
                self.code += 1
        if phase == "refusing":
            self._stop_listening()
        else:
            self._listen()

    def _listen(self):
        if self.server:
            return
        panel = self

        class Handler(PanelHandler):
            owner = panel

        self.server = LoopbackServer("127.0.0.1", self.port, Handler).start()

    def _stop_listening(self):
        if self.server:
            self.server.stop()
            self.server = None

    def stop(self):
        self._stop_listening()

    # What a healthy panel answers.

    def _new_library(self):
        networks = ["youtube", "instagram", "tiktok"]
        return [{"videos": [{"file": f"canal{c}/video{v}.mp4", "slug": f"video-{c}-{v}",
                             "meta": {"title": f"Vídeo {v} del canal {c} 😀"},
                             "status": {n: {"state": "queued"} for n in networks}}
                            for v in range(40)]} for c in range(3)]

    def state_document(self):
        """The library, with a few uploads moving on at every request."""
        with self.lock:
            for channel in self.library:
                for video in channel["videos"]:
                    for status in video["status"].values():
                        if random.random() < 0.05:
                            status["state"] = {"queued": "uploading",
                                               "uploading": random.choice(["published", "failed"]),
                                               "published": "queued", "failed": "queued"
                                               }[status["state"]]
                            if status["state"] == "failed":
                                status["error"] = "cuota superada"
                            else:
                                status.pop("error", None)
            return json.dumps({"library": self.library}, ensure_ascii=False).encode()

    def version_record(self):
        return json.dumps({"code": f"c0de{self.code:04d}", "version": f"1.{self.code}.0",
                           "run": "run-1", "settled": True}).encode()

    def root_page(self, frozen):
        code = f"c0de{self.code:04d}"
        freeze = (f"<script>addEventListener('load', () => setTimeout(() => {{ const end = "
                  f"Date.now() + {FREEZE_MS}; while (Date.now() < end) {{}} }}, 1000));</script>"
                  if frozen else "")
        return f"""<!doctype html>
<html lang="es"><head><meta charset="utf-8"><title>Panel</title>
<meta name="panel-code" content="{code}"><meta name="panel-version" content="1.{self.code}.0">
<meta name="panel-run" content="run-1">
<style>body {{ background: #123; color: #eee; font: 16px sans-serif; }}</style></head>
<body><h1>Panel de prueba</h1>
<script>
// Animation frames come only while the page is shown and painting; nothing on it moves, so that
// the figures are the application's and not those of an animation.
let last = 0;
const tick = (t) => {{
  if (t - last > {BEACON_EVERY_MS}) {{
    last = t;
    fetch('/beacon', {{ method: 'POST' }}).catch(() => {{}});
  }}
  requestAnimationFrame(tick);
}};
requestAnimationFrame(tick);
</script>{freeze}</body></html>""".encode()

    def count(self, phase, path):
        with self.lock:
            key = (phase, path)
            self.requests[key] = self.requests.get(key, 0) + 1


class PanelHandler(http.server.BaseHTTPRequestHandler):
    """One connection per request, so that a panel that stops listening is refused at once."""

    owner = None
    protocol_version = "HTTP/1.0"

    def log_message(self, *_):
        pass

    def answer(self, status, body, kind="application/json"):
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        if self.path == "/beacon":
            self.owner.last_beacon = time.monotonic()
            self.send_response(204)
            self.send_header("Content-Length", "0")
            self.end_headers()
        else:
            self.answer(404, b"{}")

    def do_GET(self):
        panel = self.owner
        phase = panel.phase
        path = self.path.split("?")[0]
        panel.count(phase, path)
        try:
            self.route(panel, phase, path)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def route(self, panel, phase, path):
        if phase == "hanging":
            deadline = time.monotonic() + 60
            while panel.phase == "hanging" and time.monotonic() < deadline:
                time.sleep(0.2)
            self.close_connection = True
            return
        if phase == "503":
            self.answer(503, b"Service Unavailable", "text/plain")
            return
        if phase == "garbage":
            body = bytes(random.getrandbits(8) for _ in range(2048))
            self.answer(200, body, "text/html" if path == "/" else "application/json")
            return
        if path == "/":
            self.answer(200, panel.root_page(phase == "frozen page"), "text/html; charset=utf-8")
        elif path == "/api/state" and phase == "huge":
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(HUGE_BYTES))
            self.end_headers()
            sent = 0
            while sent < HUGE_BYTES:
                chunk = panel.huge_chunk[:HUGE_BYTES - sent]
                self.wfile.write(chunk)
                sent += len(chunk)
        elif path == "/api/state":
            self.answer(200, panel.state_document())
        elif path == "/api/version":
            self.answer(200, panel.version_record())
        else:
            self.answer(404, b"{}")


class Sampler:
    """The process tree's figures every `interval` seconds, with CPU as a share of one core over
    the interval (per process, so that processes that come and go do not skew it)."""

    def __init__(self, pid, interval):
        self.pid = pid
        self.interval = interval
        self.samples = []
        self.cpu_seen = {}
        self.zombies_seen = set()
        self.lasting_zombies = set()

    def sample(self, at, phase, index):
        figures = processes.tree_figures(self.pid)
        cpu_now = {}
        zombies = set()
        for member in processes.descendants(self.pid):
            identity = processes.identity(member)
            state = processes.state(member)
            if state == "Z":
                zombies.add(identity)
            elif state is not None:
                cpu_now[identity] = process_cpu(member)
        # A process first seen now started within the interval: all its time counts.
        used = sum(cpu - self.cpu_seen.get(identity, 0.0) for identity, cpu in cpu_now.items())
        elapsed = at - self.samples[-1]["at"] if self.samples else None
        figures["cpu_share"] = (100.0 * used / elapsed) if elapsed else None
        self.cpu_seen = cpu_now
        # A zombie that two samples in a row see is one nobody reaps.
        self.lasting_zombies |= zombies & self.zombies_seen
        self.zombies_seen = zombies
        fields = processes._stat_fields(self.pid)
        figures["rss_app"] = int(fields[21]) * processes.PAGE_SIZE if fields else 0
        figures.update(at=at, phase=phase, index=index)
        self.samples.append(figures)
        return figures


def process_cpu(pid):
    fields = processes._stat_fields(pid)
    if not fields:
        return 0.0
    return (int(fields[11]) + int(fields[12])) / processes.CLOCK_TICKS


def schedule(minutes, phase_s):
    """(phase, seconds) in order: the cycle as often as it fits, then a healthy phase."""
    total = minutes * 60 - FINAL_HEALTHY_S
    plan, used, i = [], 0, 0
    while True:
        phase = PHASES[i % len(PHASES)]
        length = FROZEN_PHASE_S if phase == "frozen page" else phase_s
        if used + length > total:
            break
        plan.append((phase, length))
        used += length
        i += 1
    plan.append(("healthy", FINAL_HEALTHY_S))
    return plan


def quarter_medians(samples, key):
    values = [s[key] for s in samples if s.get(key) is not None]
    quarter = max(1, len(values) // 4)
    return statistics.median(values[:quarter]), statistics.median(values[-quarter:])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", help="the build folder (holds tramil)")
    parser.add_argument("--minutes", type=float, default=10)
    parser.add_argument("--phase-seconds", type=int, default=30)
    parser.add_argument("--interval", type=float, default=5)
    parser.add_argument("--env", action="append", default=[], metavar="NAME=VALUE",
                        help="one more variable for the application's environment")
    args = parser.parse_args()
    private_network.enter("soak")
    extra_env = dict(item.split("=", 1) for item in args.env)

    build = os.path.abspath(args.build)
    plan = schedule(args.minutes, args.phase_seconds)
    root = harness.new_root()
    print(f"soak: {root}, {len(plan)} phases, {sum(s for _, s in plan)} s", flush=True)
    panel = FakePanel(PORT)
    panel.set_phase("healthy")
    crashed = None
    with harness.Stack(build, root, "soak") as stack:
        app = stack.start_app("soak", dict(extra_env, PANEL_URL=PANEL))
        sampler = Sampler(app.pid, args.interval)
        started = time.monotonic()
        final_started = None
        try:
            for index, (phase, seconds) in enumerate(plan):
                panel.set_phase(phase)
                phase_start = time.monotonic()
                if phase == "healthy" and (phase, seconds) == plan[-1]:
                    final_started = phase_start
                print(f"{phase_start - started:7.0f} s  {phase}", flush=True)
                while time.monotonic() - phase_start < seconds:
                    time.sleep(min(args.interval, seconds - (time.monotonic() - phase_start)))
                    if not app.alive():
                        crashed = f"the application ended with status {app.proc.returncode}"
                        break
                    sampler.sample(time.monotonic() - started, phase, index)
                if crashed:
                    break
            shown = (not crashed and panel.last_beacon is not None and final_started is not None
                     and panel.last_beacon > final_started
                     and time.monotonic() - panel.last_beacon < 10)
            windows = app.windows(visible_only=True) if app.alive() else []
        finally:
            panel.stop()
        messages = stack.log.messages()

    report(sampler, messages, crashed, shown, windows, plan)


def report(sampler, messages, crashed, shown, windows, plan):
    samples = sampler.samples
    print()
    print(f"{'':12}{'first':>10}{'last':>10}{'min':>10}{'max':>10}   (medians of the first and "
          f"last quarter; {len(samples)} samples)")
    rows = [("processes", "processes", 1, "{:.0f}"), ("threads", "threads", 1, "{:.0f}"),
            ("fds", "fds", 1, "{:.0f}"), ("rss MiB", "rss", MIB, "{:.1f}"),
            ("  of tramil", "rss_app", MIB, "{:.1f}"),
            ("cpu %", "cpu_share", 1, "{:.1f}"), ("zombies", "zombies", 1, "{:.0f}")]
    growth = {}
    for label, key, unit, form in rows:
        values = [s[key] for s in samples if s.get(key) is not None]
        if not values:
            continue
        first, last = quarter_medians(samples, key)
        cells = [form.format(v / unit) for v in (first, last, min(values), max(values))]
        print(f"{label:12}" + "".join(f"{c:>10}" for c in cells))
        growth[key] = last - first
    print()
    per_phase = {}
    for s in samples:
        per_phase.setdefault(s["phase"], []).append(s)
    print(f"{'phase':14}{'samples':>8}{'rss MiB max':>13}{'cpu % mean':>12}{'threads max':>13}")
    for phase in PHASES:
        group = per_phase.get(phase, [])
        if not group:
            continue
        cpu = [s["cpu_share"] for s in group if s["cpu_share"] is not None]
        print(f"{phase:14}{len(group):>8}{max(s['rss'] for s in group) / MIB:>13.1f}"
              f"{(statistics.mean(cpu) if cpu else 0):>12.1f}"
              f"{max(s['threads'] for s in group):>13}")
    print()
    print(f"{'at s':>6}  {'phase':14}{'rss MiB':>9}{'of tramil':>11}{'cpu %':>8}{'threads':>9}"
          f"{'fds':>6}   (each phase as it came: medians of its samples)")
    occurrences = {}
    for s in samples:
        occurrences.setdefault(s["index"], []).append(s)
    for group in occurrences.values():
        cpu = [s["cpu_share"] for s in group if s["cpu_share"] is not None]
        print(f"{group[0]['at']:>6.0f}  {group[0]['phase']:14}"
              f"{statistics.median(s['rss'] for s in group) / MIB:>9.1f}"
              f"{statistics.median(s['rss_app'] for s in group) / MIB:>11.1f}"
              f"{(statistics.median(cpu) if cpu else 0):>8.1f}"
              f"{statistics.median(s['threads'] for s in group):>9.0f}"
              f"{statistics.median(s['fds'] for s in group):>6.0f}")
    restarts = [m for m in messages if "la app se abre de nuevo" in m]
    gave_up = [m for m in messages if m.startswith("ventana: sigue sin pintar")]
    faults = [m for m in messages if m.startswith("fallo interno")]
    starts = [m for m in messages if m.startswith("arranca Tramil")]
    print()
    print(f"log: {len(messages)} lines, {len(starts)} starts, {len(restarts)} watchdog restarts, "
          f"{len(gave_up)} give-ups, {len(faults)} internal faults")
    for m in faults[:5]:
        print(f"  {m[:200]}")

    checks = [
        ("no crash", crashed is None, crashed or "the application ran throughout"),
        ("no internal fault", not faults, f"{len(faults)} lines"),
        ("no zombie outlives a sample", not sampler.lasting_zombies,
         f"lasting: {sorted(p for p, _ in sampler.lasting_zombies)}"),
    ]
    for key in ("threads", "fds", "rss"):
        if key in growth:
            unit = MIB if key == "rss" else 1
            allowed = ALLOWED_GROWTH[key]
            checks.append((f"no {key} growth", growth[key] <= allowed,
                           f"{growth[key] / unit:+.1f} (allowed {allowed / unit:+.0f})"))
    if plan[-1][0] == "healthy":
        checks.append(("panel shown at the end", bool(shown) and bool(windows),
                       "its page reports while painting" if shown else "no report from the page"))
    print()
    for name, ok, detail in checks:
        print(f"{'ok  ' if ok else 'FAIL'} {name}: {detail}")
    verdict = all(ok for _, ok, _ in checks)
    print(f"\nverdict: {'PASS' if verdict else 'FAIL'}")
    sys.exit(0 if verdict else 1)


if __name__ == "__main__":
    main()
