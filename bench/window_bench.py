#!/usr/bin/env python3
"""Start-up time and memory of the real application, printed as figures (no assertions).

    bench/window_bench.py BUILD-DIR [RUNS] [IDLE-SECONDS]

For each run, under a virtual display and a private session bus with a fresh HOME:
- boot: time from exec to "pantalla de carga: conectada", then the resident (RSS) and
  proportional (PSS) memory of the application's processes (itself and its web-engine children);
- panel: with a panel already answering on loopback, time from exec to "página: cargada <panel>",
  and the memory once the panel shows; beside it the same for `chromium --app=<panel>` when
  Chromium is installed.
- idle: with the panel shown, the CPU time of the application's processes over IDLE seconds
  (default 120), as a share of one core.
Medians over the runs are printed at the end."""

import http.server
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import harness  # noqa: E402

PAGE = (b"<!doctype html><html lang='es'><head><meta charset='utf-8'>"
        b"<meta name='panel-code' content='bench'><meta name='panel-version' content='1.0'>"
        b"<meta name='panel-run' content='bench'><title>Panel</title></head>"
        b"<body><h1>Panel</h1><p>Cola de subidas.</p></body></html>")


class _PanelPage(http.server.BaseHTTPRequestHandler):
    def do_GET(self):  # noqa: N802
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(PAGE)))
        self.end_headers()
        self.wfile.write(PAGE)

    def log_message(self, *_):
        pass


def start_panel():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), _PanelPage)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    return server, f"http://localhost:{server.server_address[1]}"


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
    """User and system CPU time of the given processes, in seconds."""
    ticks = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            ticks += int(fields[11]) + int(fields[12])
        except (FileNotFoundError, ProcessLookupError, IndexError):
            continue
    return ticks / os.sysconf("SC_CLK_TCK")


def measure_idle(build_dir, root, panel_url, seconds):
    with harness.Stack(build_dir, root, "idle") as stack:
        app = stack.start_app(extra_env={"PANEL_URL": panel_url})
        stack.log.wait_for(f"página: cargada {panel_url}/", timeout=60)
        time.sleep(5)
        pids = descendants(app.pid)
        before = cpu_seconds(pids)
        time.sleep(seconds)
        used = cpu_seconds(pids) - before
        app.stop()
        return used / seconds


def measure_tramil(build_dir, root, name, panel_url, until):
    with harness.Stack(build_dir, root, name) as stack:
        started = time.monotonic()
        app = stack.start_app(extra_env={"PANEL_URL": panel_url})
        stack.log.wait_for(until, timeout=60)
        elapsed = time.monotonic() - started
        time.sleep(2)  # let the page settle before memory is read
        rss, pss = memory_kib(descendants(app.pid))
        app.stop()
        return elapsed, rss, pss


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def measure_chromium(root, name, panel_url):
    chromium = shutil.which("chromium")
    if chromium is None:
        return None
    with harness.Stack(None, root, name) as stack:
        port = free_port()
        argv = [chromium, f"--app={panel_url}/", f"--user-data-dir={stack.dir}/chromium",
                "--no-first-run", "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--disable-gpu", f"--remote-debugging-port={port}"]
        if os.geteuid() == 0:
            argv.append("--no-sandbox")
        started = time.monotonic()
        proc = subprocess.Popen(argv, env=stack.env(), stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            # The page is loaded once the debugging endpoint lists it with its title.
            def loaded():
                try:
                    out = subprocess.run(["curl", "-s", f"http://127.0.0.1:{port}/json/list"],
                                         capture_output=True, text=True, timeout=5).stdout
                except subprocess.TimeoutExpired:
                    return False
                return '"title": "Panel"' in out
            harness.wait_until(loaded, 60, "Chromium's page", interval=0.05)
            elapsed = time.monotonic() - started
            time.sleep(2)
            rss, pss = memory_kib(descendants(proc.pid))
            return elapsed, rss, pss
        finally:
            harness._stop_process(proc, group=True)


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    build_dir = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    idle_seconds = int(sys.argv[3]) if len(sys.argv) > 3 else 120
    root = tempfile.mkdtemp(prefix="tramil-bench-")
    server, panel_url = start_panel()
    results = {"boot": [], "panel": [], "chromium": []}
    try:
        for i in range(runs):
            # Nothing listens on this address: the window stays on the boot page.
            silent = f"http://127.0.0.1:{free_port()}"
            results["boot"].append(measure_tramil(build_dir, root, f"boot-{i}", silent,
                                                  "pantalla de carga: conectada"))
            results["panel"].append(measure_tramil(build_dir, root, f"panel-{i}", panel_url,
                                                   f"página: cargada {panel_url}/"))
            chromium = measure_chromium(root, f"chromium-{i}", panel_url)
            if chromium:
                results["chromium"].append(chromium)
        idle = measure_idle(build_dir, root, panel_url, idle_seconds) if idle_seconds > 0 else None
    finally:
        server.shutdown()
        shutil.rmtree(root, ignore_errors=True)

    def show(label, rows):
        if not rows:
            print(f"{label:<38} (not measured: chromium is not installed)")
            return
        t = statistics.median(r[0] for r in rows)
        rss = statistics.median(r[1] for r in rows) / 1024
        pss = statistics.median(r[2] for r in rows) / 1024
        print(f"{label:<38} {t * 1000:7.0f} ms   RSS {rss:6.0f} MiB   PSS {pss:6.0f} MiB")

    print(f"median of {runs} runs")
    show("tramil: exec → boot page connected", results["boot"])
    show("tramil: exec → panel page loaded", results["panel"])
    show("chromium --app: exec → panel page loaded", results["chromium"])
    if results["panel"] and results["chromium"]:
        ratio_t = statistics.median(r[0] for r in results["panel"]) / statistics.median(
            r[0] for r in results["chromium"])
        ratio_m = statistics.median(r[2] for r in results["panel"]) / statistics.median(
            r[2] for r in results["chromium"])
        print(f"ratio tramil / chromium: time {ratio_t:.2f}×, PSS {ratio_m:.2f}×")
    if idle is not None:
        print(f"tramil idle with the panel shown, {idle_seconds} s: {idle * 100:.2f} % of one core")
    return 0


if __name__ == "__main__":
    sys.exit(main())
