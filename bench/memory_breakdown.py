#!/usr/bin/env python3
"""Where the tree-local memory of one program goes, printed as figures (no assertions):

    bench/memory_breakdown.py BUILD-DIR [--program tramil|chromium|floor] [--top N]
                              [--env VAR=VALUE]...

It runs itself in a network namespace of its own (it binds loopback ports), and needs root (the
page frames of /proc/PID/pagemap). The program starts as in window_bench.py, on the substitute
panel, with the same window size; 3 s after its page loaded, every resident page of its process
tree is counted once and put under what maps it (a library's file, the heap, anonymous memory),
and each process's pages that no other process of the tree has are counted apart. The biggest
names are listed, and a few groups: the web engine, JavaScriptCore inside it being the same file,
Mesa's LLVM, the speech voices, and the libraries only Tramil's own code brings (curl, simdjson,
the tray's, notifications')."""

import argparse
import os
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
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


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build")
    parser.add_argument("--program", choices=("tramil", "chromium", "floor"), default="tramil")
    parser.add_argument("--top", type=int, default=25)
    parser.add_argument("--env", action="append", default=[], metavar="VAR=VALUE")
    args = parser.parse_args()
    if os.geteuid() != 0:
        sys.exit("memory_breakdown: the page frames need root")
    chromium = window_bench.ensure_chromium(install=args.program == "chromium")
    private_network.enter("memory_breakdown")
    args.build = os.path.abspath(args.build)
    args.also = []
    root = tempfile.mkdtemp(prefix="tramil-memory-")
    try:
        helpers = window_bench.build_helpers(os.path.join(root, "helpers"))
        with ProxiedPanel(args.build, root) as panel:
            wanted = {"tramil": "tramil", "chromium": window_bench.CHROMIUM,
                      "floor": window_bench.FLOOR}[args.program]
            program, = (p for p in window_bench.programs(args, panel.url, helpers, chromium)
                        if p.name == wanted)
            for assignment in args.env:
                variable, _, value = assignment.partition("=")
                program.env[variable] = value
            with window_bench.Started(program, root, 0, helpers, panel.recorder) as started:
                pids = started.pids()
                names = {pid: open(f"/proc/{pid}/comm").read().strip() for pid in pids}
                by_name, only = tree_memory.tree_local_by_name_kib(pids)
                total = started.figures["tree"]
    finally:
        shutil.rmtree(root, ignore_errors=True)

    print(f"{program.name}: {total / 1024:.1f} MiB tree-local over {len(pids)} processes")
    print("pages only one process has:")
    for pid, kib in sorted(only.items(), key=lambda item: -item[1]):
        print(f"  {names[pid]:<24}{kib / 1024:8.1f} MiB")
    print("groups (each page once; a page two names share counts under both):")
    for group, parts in GROUPS.items():
        kib = sum(v for k, v in by_name.items() if any(part in k for part in parts))
        print(f"  {group:<62}{kib / 1024:8.1f} MiB")
    print(f"the {args.top} biggest:")
    for name, kib in sorted(by_name.items(), key=lambda item: -item[1])[:args.top]:
        print(f"  {name[-70:]:<72}{kib / 1024:8.1f} MiB")
    return 0


if __name__ == "__main__":
    sys.exit(main())
