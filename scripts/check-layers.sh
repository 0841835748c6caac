#!/usr/bin/env bash
# Fails when an #include in src/ points to a layer that src/layers.txt does not let its layer
# see, when an include climbs out of its folder with "..", when the folders of src/ include
# each other in a cycle, or when a file outside the Linux corners (desktop/gtk, platform/linux)
# names the Linux desktop: its toolkit's headers, X11, Wayland, XDG, DISPLAY, icon themes and
# the like, in code or in comments. Usage: scripts/check-layers.sh [SOURCE-FOLDER] (default:
# src/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/lib/need.sh"
need python3 python3
exec python3 - "${1:-$root/src}" <<'PY'
import os, re, sys

src = os.path.abspath(sys.argv[1])
layers = {}  # folder -> (name, allowed folders)
names = {}
for line in open(os.path.join(src, "layers.txt"), encoding="utf-8"):
    fields = line.split()
    if not fields or fields[0].startswith("#"):
        continue
    name, folder, *deps = fields
    names[name] = folder
    layers[folder] = (name, [d for d in deps if d != "-"])
for folder, (name, deps) in layers.items():
    unknown = [d for d in deps if d not in names]
    if unknown:
        sys.exit(f"layers.txt: {name} names unknown layers {unknown}")


def layer_of(path):
    """The layer folder that holds `path` (relative to src/): the longest matching folder."""
    best = None
    for folder in layers:
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


include = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)

# The only folders whose code may speak of the Linux desktop; the rest reads as if another
# desktop layer could implement it.
LINUX_CORNERS = ("desktop/gtk", "platform/linux")
LINUX_WORDS = [
    ("a toolkit header", re.compile(
        r'^\s*#\s*include\s*<(gtk|gdk|gdk-pixbuf|webkit2|webkit|jsc|X11|wayland|'
        r'libayatana-appindicator)[/.-]', re.M)),
    ("GTK", re.compile(r'\bgtk|webkitgtk|\bgdk', re.I)),
    ("X11", re.compile(r'\bx11\b|\bxlib\b|\bxembed\b', re.I)),
    ("Wayland", re.compile(r'wayland', re.I)),
    ("XDG", re.compile(r'\bxdg|freedesktop|desktop entry', re.I)),
    ("DISPLAY", re.compile(r'\bDISPLAY\b')),
    ("an icon theme", re.compile(r'hicolor|-symbolic\b|symbolic (svg|icon)', re.I)),
    ("a window state of X11", re.compile(r'\biconif(y|ied|ication)\b', re.I)),
    ("the tray of the Linux desktops", re.compile(r'appindicator|statusnotifier', re.I)),
]


def linux_corner(path):
    return any(path == corner or path.startswith(corner + "/") for corner in LINUX_CORNERS)
problems = []
edges = {}  # folder -> {folder: example}
for directory, _, files in os.walk(src):
    for file in sorted(files):
        if not file.endswith((".cpp", ".hpp")):
            continue
        path = os.path.relpath(os.path.join(directory, file), src)
        own = layer_of(path)
        text = open(os.path.join(src, path), encoding="utf-8").read()
        if not linux_corner(path):
            for what, pattern in LINUX_WORDS:
                for match in pattern.finditer(text):
                    line = text.count("\n", 0, match.start()) + 1
                    problems.append(f"{path}:{line}: names {what} («{match.group(0)}»); only "
                                    f"{' and '.join(LINUX_CORNERS)} may")
        for target in include.findall(text):
            where = f"{path}: #include \"{target}\""
            if ".." in target.split("/"):
                problems.append(f"{where} climbs out of its folder")
                continue
            if "/" not in target:
                continue  # generated headers and the files beside it
            other = layer_of(target)
            if other is None:
                problems.append(f"{where} names no layer")
                continue
            if own is None:
                continue  # src/main.cpp sits above every layer
            if other != own and names[layers[other][0]] not in [names[d] for d in layers[own][1]]:
                problems.append(f"{where}: layer {layers[own][0]} may not include "
                                f"layer {layers[other][0]}")
            source_folder, target_folder = os.path.dirname(path), os.path.dirname(target)
            if source_folder != target_folder:
                edges.setdefault(source_folder, {}).setdefault(target_folder, where)

# Cycles between folders, found by a depth-first walk that keeps its path.
state, stack = {}, []


def walk(folder):
    state[folder] = "open"
    stack.append(folder)
    for nxt, example in sorted(edges.get(folder, {}).items()):
        if state.get(nxt) == "open":
            cycle = stack[stack.index(nxt):] + [nxt]
            problems.append("folder cycle " + " → ".join(cycle) + f" (for one: {example})")
        elif nxt not in state:
            walk(nxt)
    stack.pop()
    state[folder] = "done"


for folder in sorted(edges):
    if folder not in state:
        walk(folder)

for problem in problems:
    print(problem, file=sys.stderr)
if problems:
    sys.exit(f"check-layers: {len(problems)} problem(s)")
print(f"check-layers: {len(layers)} layers, no include points up, no folder cycle, "
      "no Linux desktop outside its corners")
PY
