"""The accessibility tree (AT-SPI) of one process, as JSON on standard output: a list of nodes
in document order, each with its depth, role, name, screen extents, whether it is showing, and
the key binding of its first action. Usage: atspi_tree.py PID [ROLE,…]: with roles, only the
top-level windows of those roles ("alert", "dialog"). The web pages' content is left out (the
toolkit's own widgets are what is asked about)."""

import json
import sys

import pyatspi
from gi.repository import Atspi

# A page blocked in a dialog of its own cannot answer for its web process; nothing waits long.
CALL_TIMEOUT_MS = 1000

SKIPPED_ROLES = {"document web", "embedded"}


def node(accessible, depth):
    try:
        extents = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        box = [extents.x, extents.y, extents.width, extents.height]
    except NotImplementedError:
        box = None
    try:
        action = accessible.queryAction()
        binding = action.getKeyBinding(0) if action.nActions > 0 else ""
    except NotImplementedError:
        binding = ""
    states = accessible.getState()
    return {"depth": depth, "role": accessible.getRoleName(), "name": accessible.name or "",
            "extents": box, "showing": states.contains(pyatspi.STATE_SHOWING),
            "binding": binding}


def walk(accessible, depth, limit, out):
    if accessible is None or depth > limit:
        return
    try:
        entry = node(accessible, depth)
        children = accessible.childCount
    except Exception:  # an object of a process that has gone (a web process, for instance)
        return
    out.append(entry)
    if entry["role"] in SKIPPED_ROLES:
        return
    for index in range(children):
        try:
            child = accessible.getChildAtIndex(index)
        except Exception:
            continue
        walk(child, depth + 1, limit, out)


def main():
    pid = int(sys.argv[1])
    roles = set(sys.argv[2].split(",")) if len(sys.argv) > 2 else None
    limit = 20
    Atspi.set_timeout(CALL_TIMEOUT_MS, 10 * CALL_TIMEOUT_MS)
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        application = desktop.getChildAtIndex(index)
        try:
            found = application is not None and application.get_process_id() == pid
        except Exception:  # an application that went away meanwhile
            continue
        if found:
            out = [node(application, 0)]
            for child in range(application.childCount):
                window = application.getChildAtIndex(child)
                try:
                    role = window.getRoleName()
                except Exception:
                    continue
                if roles is None or role in roles:
                    walk(window, 1, limit, out)
            print(json.dumps(out, ensure_ascii=False))
            return 0
    print("[]")
    return 0


if __name__ == "__main__":
    sys.exit(main())
