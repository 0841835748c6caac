"""Does the first action of an accessible object of one process, as a screen reader or a switch
user would: the first object, in document order, of the given role and name. Prints "done", or
"none" when there is no such object. Usage: atspi_action.py PID ROLE NAME"""

import sys

import pyatspi
from gi.repository import Atspi

CALL_TIMEOUT_MS = 1000


def find(accessible, role, name, depth=0):
    if accessible is None or depth > 12:
        return None
    try:
        if accessible.getRoleName() == role and (accessible.name or "") == name:
            return accessible
        children = accessible.childCount
    except Exception:
        return None
    for index in range(children):
        try:
            found = find(accessible.getChildAtIndex(index), role, name, depth + 1)
        except Exception:
            continue
        if found is not None:
            return found
    return None


def main():
    pid, role, name = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    Atspi.set_timeout(CALL_TIMEOUT_MS, CALL_TIMEOUT_MS)
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        application = desktop.getChildAtIndex(index)
        try:
            if application is None or application.get_process_id() != pid:
                continue
        except Exception:
            continue
        found = find(application, role, name)
        if found is not None:
            found.queryAction().doAction(0)
            print("done")
            return
    print("none")


if __name__ == "__main__":
    main()
