#!/usr/bin/env python3
"""Where the tree-local memory of one program goes, printed as figures (no assertions):

    bench/memory_breakdown.py BUILD-DIR [--program tramil|chromium|floor] [--top N]
                              [--against tramil|chromium|floor [--other-build FOLDER]]
                              [--rounds N] [--settle SECONDS] [--tray host|xembed]
                              [--env VAR=VALUE]...

It runs itself in a network namespace of its own (it binds loopback ports), and needs root (the
page frames of /proc/PID/pagemap). The program starts as in window_bench.py, on the substitute
panel, with the same window size; `--settle` seconds after its page loaded (3, as the window
benchmark), every resident page of its process tree is counted once and put under what maps it
(a library's file, the heap, anonymous memory, the last three per process), and each process's
pages that no other process of the tree has are counted apart. The biggest names are listed, and
a few groups: the web engine, JavaScriptCore inside it being the same file, Mesa's LLVM, the
speech voices, and the libraries only Tramil's own code brings (curl, simdjson, the tray's,
notifications').

With `--against`, the two programs start one after the other, in alternating order, `--rounds`
times, and what is printed is the first minus the second, round by round: the tree-local total
and each name's share, as the median and the range. `--other-build` runs the second Tramil from
another build (the saving of a change, against the build before it). `--tray xembed` puts an
XEmbed tray (trayer) on the screen instead of a StatusNotifierItem host on the bus, so that the
window process draws the tray icon itself."""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import harness  # noqa: E402
import private_network  # noqa: E402
from proxied_panel import ProxiedPanel  # noqa: E402
import tree_memory  # noqa: E402
import window_bench  # noqa: E402

GROUPS = {
    "web engine (libwebkit2gtk, libjavascriptcoregtk)": ("libwebkit2gtk", "libjavascriptcoregtk"),
    "Mesa's LLVM (libLLVM)": ("libLLVM",),
    "Mesa (GL, EGL, GLX, gallium)": (
        "libGL", "libEGL", "libgallium", "_dri.so", "libglapi", "libGLX", "libgbm"),
    "speech voices (libflite)": ("libflite",),
    "Tramil's own libraries (curl, simdjson, tray, notify, rsvg)": (
        "libcurl", "libsimdjson", "libayatana", "libappindicator", "libdbusmenu", "libnotify",
        "librsvg"),
}
# How long the icon of an XEmbed tray is given to be embedded and drawn.
XEMBED_SETTLE_S = 3


def trayer(stack):
    return subprocess.Popen(
        ["trayer", "--edge", "bottom", "--align", "left", "--widthtype", "pixel", "--width",
         "200", "--heighttype", "pixel", "--height", "32", "--SetDockType", "false"],
        env=stack.env(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL)


def measure(args, program, label):
    """One start of `program`: (tree-local KiB, {name: KiB}, {pid: KiB only it has},
    {pid: comm})."""
    xembed = args.tray == "xembed"
    with window_bench.Started(program, args.root, label, args.helpers, args.recorder,
                              stack_options={"tray": not xembed}) as started:
        tray = trayer(started.stack) if xembed else None
        try:
            if tray:
                time.sleep(XEMBED_SETTLE_S)  # the icon embedded and drawn
            return count(started)
        finally:
            if tray:
                harness._stop_process(tray)


def count(started):
    """Every resident page of the tree of `started`, once: (tree-local KiB, {name: KiB},
    {pid: KiB only it has}, {pid: comm})."""
    pids = started.pids()
    names = {pid: open(f"/proc/{pid}/comm").read().strip() for pid in pids}
    window = started.proc.pid

    # Anonymous memory, heap and stacks are named after the process that has them (the window
    # process by its role, so that Tramil's and the bare window's line up).
    def key(pid, name):
        if not name.startswith("["):
            return name
        return f"{name} {'window' if pid == window else names.get(pid, pid)}"

    by_name, only = tree_memory.tree_local_by_name_kib(pids, key)
    return tree_memory.tree_local_kib(pids), by_name, only, names


def program_named(args, wanted, env=()):
    wanted = {"tramil": "tramil", "chromium": window_bench.CHROMIUM,
              "floor": window_bench.FLOOR}[wanted]
    program, = (p for p in window_bench.programs(args, args.url, args.helpers, args.chromium)
                if p.name == wanted)
    for assignment in env:
        variable, _, value = assignment.partition("=")
        program.env[variable] = value
    return program


def print_one(program, total, by_name, only, names, top):
    print(f"{program.name}: {total / 1024:.1f} MiB tree-local over {len(only)} processes")
    print("pages only one process has:")
    for pid, kib in sorted(only.items(), key=lambda item: -item[1]):
        print(f"  {names[pid]:<24}{kib / 1024:8.1f} MiB")
    print("groups (each page once; a page two names share counts under both):")
    for group, parts in GROUPS.items():
        kib = sum(v for k, v in by_name.items() if any(part in k for part in parts))
        print(f"  {group:<62}{kib / 1024:8.1f} MiB")
    print(f"the {top} biggest:")
    for name, kib in sorted(by_name.items(), key=lambda item: -item[1])[:top]:
        print(f"  {name[-70:]:<72}{kib / 1024:8.1f} MiB")


def spread(values):
    return f"{statistics.median(values) / 1024:7.2f} MiB ({min(values) / 1024:.2f} to " \
           f"{max(values) / 1024:.2f})"


def print_against(first, second, rounds, top):
    """`first` minus `second`, round by round: the tree-local total and each name's share."""
    totals = [a[0] - b[0] for a, b in rounds]
    print(f"{first.name} minus {second.name}, {len(rounds)} alternating rounds, median (range):")
    print(f"  {'tree-local':<72}{spread(totals)}")
    names = set().union(*(set(a[1]) | set(b[1]) for a, b in rounds))
    differences = {name: [a[1].get(name, 0) - b[1].get(name, 0) for a, b in rounds]
                   for name in names}
    shown = sorted(differences.items(), key=lambda item: -abs(statistics.median(item[1])))
    print(f"  the {top} largest differences by name:")
    for name, values in shown[:top]:
        print(f"  {name[-70:]:<72}{spread(values)}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build")
    choices = ("tramil", "chromium", "floor")
    parser.add_argument("--program", choices=choices, default="tramil")
    parser.add_argument("--against", choices=choices,
                        help="also start this program, alternating, and print the differences")
    parser.add_argument("--rounds", type=int, default=1)
    parser.add_argument("--settle", type=float, default=window_bench.SETTLE_S,
                        help="seconds after the page loaded before the pages are counted")
    parser.add_argument("--tray", choices=("host", "xembed"), default="host",
                        help="a StatusNotifierItem host on the bus, or an XEmbed tray (trayer) "
                             "and no host")
    parser.add_argument("--other-build", metavar="FOLDER",
                        help="the build Tramil runs from as --against")
    parser.add_argument("--top", type=int, default=25)
    parser.add_argument("--env", action="append", default=[], metavar="VAR=VALUE",
                        help="in the environment of --program (not of --against)")
    args = parser.parse_args()
    if os.geteuid() != 0:
        sys.exit("memory_breakdown: the page frames need root")
    args.chromium = window_bench.ensure_chromium(
        install="chromium" in (args.program, args.against))
    private_network.enter("memory_breakdown")
    window_bench.SETTLE_S = args.settle
    args.build = os.path.abspath(args.build)
    args.also = []
    args.root = root = tempfile.mkdtemp(prefix="tramil-memory-")
    rounds = []
    try:
        args.helpers = window_bench.build_helpers(os.path.join(root, "helpers"))
        with ProxiedPanel(args.build, root) as panel:
            args.url, args.recorder = panel.url, panel.recorder
            first = program_named(args, args.program, args.env)
            second = program_named(args, args.against) if args.against else None
            if second and args.other_build:
                if not second.tramil:
                    sys.exit("memory_breakdown: --other-build is for --against tramil")
                second.name = f"tramil ({os.path.abspath(args.other_build)})"
                second.argv = [os.path.join(os.path.abspath(args.other_build), "tramil")]
                second.build_dir = os.path.abspath(args.other_build)
            for index in range(args.rounds):
                order = [first, second] if second else [first]
                if index % 2:
                    order.reverse()
                figures = [measure(args, p, 2 * index + i) for i, p in enumerate(order)]
                print(f"round {index + 1}: " + ", ".join(
                    f"{p.name} {f[0] / 1024:.1f} MiB" for p, f in zip(order, figures)),
                    flush=True)
                if index % 2:
                    figures.reverse()
                rounds.append((figures[0], figures[1] if second else None))
    finally:
        shutil.rmtree(root, ignore_errors=True)

    if second:
        print_against(first, second, rounds, args.top)
    else:
        print_one(first, *rounds[-1][0], args.top)
    return 0


if __name__ == "__main__":
    sys.exit(main())
