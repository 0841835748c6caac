"""The accessibility tree (AT-SPI) of one process, as JSON on standard output: a list of nodes
in document order, each with its depth, role, name, screen extents, whether it is showing, and
its text, whether it has the focus, and the key binding of its first action. Usage:
atspi_tree.py [--web] PID [ROLE,…]:
with roles, only the top-level windows of those roles ("alert", "dialog"); the web pages' content
only with --web."""

import json
import sys

import pyatspi
from gi.repository import Atspi

# A page blocked in a dialog of its own cannot answer for its web process; nothing waits long.
CALL_TIMEOUT_MS = 1000

SKIPPED_ROLES = set() if "--web" in sys.argv else {"document web", "embedded"}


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
    try:
        text = accessible.queryText()
        shown_text = text.getText(0, text.characterCount)
    except NotImplementedError:
        shown_text = ""
    states = accessible.getState()
    return {"depth": depth, "role": accessible.getRoleName(), "name": accessible.name or "",
            "text": shown_text, "extents": box,
            "showing": states.contains(pyatspi.STATE_SHOWING),
            "focused": states.contains(pyatspi.STATE_FOCUSED), "binding": binding}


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
    arguments = [a for a in sys.argv[1:] if a != "--web"]
    pid = int(arguments[0])
    roles = set(arguments[1].split(",")) if len(arguments) > 1 else None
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
