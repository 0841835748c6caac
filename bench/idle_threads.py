#!/usr/bin/env python3
"""Where the idle CPU of one program goes, thread by thread, on the substitute panel: printed as
figures (no assertions).

    bench/idle_threads.py BUILD-DIR [--idle SECONDS] [--env VAR=VALUE]...
                        [--program tramil|chromium|chromium-work|floor|bare|bare-no-dmabuf]

It runs itself in a network namespace of its own (it binds loopback ports).

The program starts as in window_bench.py (its own virtual display, session bus and HOME, the
panel behind the recording proxy; chromium as `chromium --app` with that script's switches,
chromium-work as its "chromium + work", the page doing Tramil's idle work);
once the panel's page has loaded and settled, every thread of its process tree is read twice,
IDLE seconds apart (default 120): the time it ran (/proc/PID/task/TID/schedstat, in nanoseconds,
finer than the clock ticks of stat) and its context switches, voluntary and not. Threads are
listed under their process, the busiest first; a thread that neither ran nor woke is left out.
Threads that end within the span (the engine's garbage-collector helpers, for one) are missed by
those figures; where a cgroup can be made (as root), a last line gives the whole tree's CPU time
from it, every thread and process included. The figures are per thread, so another program busy
on the machine changes them less than it changes wall-clock ones; still, repeat them."""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import harness  # noqa: E402
from cpu_group import CpuGroup  # noqa: E402
import private_network  # noqa: E402
import processes  # noqa: E402
from proxied_panel import ProxiedPanel, now_ns  # noqa: E402
import window_bench  # noqa: E402

SETTLE_S = 5


def threads(pid):
    """{tid: (name, nanoseconds run, context switches)} of one process."""
    found = {}
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except FileNotFoundError:
        return found
    for tid in tids:
        base = f"/proc/{pid}/task/{tid}"
        try:
            with open(f"{base}/comm") as f:
                name = f.read().strip()
            with open(f"{base}/schedstat") as f:
                ran = int(f.read().split()[0])
            switches = 0
            with open(f"{base}/status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        switches += int(line.split()[1])
        except (FileNotFoundError, ProcessLookupError, IndexError, ValueError):
            continue
        found[int(tid)] = (name, ran, switches)
    return found


def process_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except FileNotFoundError:
        return "?"


def report(pids, names, before, after, seconds):
    total = 0
    for pid in pids:
        rows = []
        for tid, (name, ran, switches) in after.get(pid, {}).items():
            _, ran_before, switches_before = before.get(pid, {}).get(tid, (name, 0, 0))
            ran, switches = ran - ran_before, switches - switches_before
            if ran or switches:
                rows.append((ran, switches, name))
        ran_here = sum(r for r, _, _ in rows)
        total += ran_here
        print(f"{names.get(pid, '?')} ({pid}): {ran_here / 1e6:8.1f} ms "
              f"{ran_here / 1e9 / seconds * 100:6.3f} % of a core")
        for ran, switches, name in sorted(rows, reverse=True):
            print(f"    {name:<18}{ran / 1e6:8.1f} ms {switches / seconds:7.2f} switches/s")
    print(f"whole tree: {total / 1e6:.1f} ms over {seconds:.0f} s = "
          f"{total / 1e9 / seconds * 100:.3f} % of a core")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build")
    parser.add_argument("--idle", type=float, default=120)
    parser.add_argument("--program",
                        choices=("tramil", "chromium", "chromium-work", "floor", "bare",
                                 "bare-no-dmabuf"),
                        default="tramil")
    parser.add_argument("--env", action="append", default=[], metavar="VAR=VALUE")
    args = parser.parse_args()
    chromiums = {"chromium": window_bench.CHROMIUM, "chromium-work": window_bench.CHROMIUM_WORK}
    if args.program in chromiums:  # installed before the private network, which has no way out
        window_bench.ensure_chromium(install=True)
    private_network.enter("idle_threads")
    build = os.path.abspath(args.build)

    root = tempfile.mkdtemp(prefix="tramil-idle-")
    group = CpuGroup(os.path.basename(root))
    try:
        helpers = window_bench.build_helpers(os.path.join(root, "helpers"))
        with ProxiedPanel(build, root) as panel:
            recorder, url = panel.recorder, panel.url
            argv = {"tramil": [os.path.join(build, "tramil")],
                    "bare": [helpers["bare_window"], f"{url}/"],
                    "bare-no-dmabuf": [helpers["bare_window"], f"{url}/", "--no-dmabuf"],
                    "floor": [helpers["bare_window"], f"{url}/", "--no-dmabuf"]}
            if args.program in chromiums:
                chromium = window_bench.ensure_chromium(install=True)
                if not chromium:
                    sys.exit("idle_threads: chromium is not installed and could not be")
                found = window_bench.programs(argparse.Namespace(build=build, also=[]), url,
                                              helpers, chromium)
                chrome, = (p for p in found if p.name == chromiums[args.program])
                argv[args.program] = chrome.argv
            with harness.Stack(build, root, "idle") as stack:
                env = stack.env()
                env["PANEL_URL"] = url
                if args.program == "floor":  # the engine's cheapest settings, as window_bench's
                    env["GDK_GL"] = "disable"
                for assignment in args.env:
                    variable, _, value = assignment.partition("=")
                    env[variable] = value
                start = now_ns()
                command = [a.replace("{profile}", os.path.join(stack.dir, "profile"))
                           for a in argv[args.program]]
                proc = subprocess.Popen(command, env=env, cwd=stack.dir,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, start_new_session=True,
                                        preexec_fn=group.enter)
                try:
                    harness.wait_until(
                        lambda: any(w == "loaded" for _, w in recorder.since(start)),
                        window_bench.RUN_LIMIT_S, "the panel's load event")
                    time.sleep(SETTLE_S)
                    pids = processes.descendants(proc.pid)
                    before = {pid: threads(pid) for pid in pids}
                    group_before = group.ns()
                    began = time.monotonic()
                    time.sleep(args.idle)
                    after = {pid: threads(pid) for pid in pids}
                    group_after = group.ns()
                    seconds = time.monotonic() - began
                    names = {pid: process_name(pid) for pid in pids}
                finally:
                    harness._stop_process(proc, group=True)
        print(f"{args.program}, panel shown, idle {seconds:.0f} s:")
        report(pids, names, before, after, seconds)
        if group_before is not None:
            ran = group_after - group_before
            print(f"whole tree, its cgroup (threads that ended included): {ran / 1e6:.1f} ms = "
                  f"{ran / 1e9 / seconds * 100:.3f} % of a core")
    finally:
        group.remove()
        shutil.rmtree(root, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
