"""Listens, as a screen reader does, for the AT-SPI events of one process (or of every one)
and prints each as a line of JSON ({"pid", "type", "detail1", "role", "name", "description",
"text", "any"}): focus changes, text changes, children changes, name changes and announcements.
Prints "listening" once registered; ends when its standard input closes.
Usage: atspi_events.py [PID]"""

import json
import sys

import pyatspi
from gi.repository import GLib

EVENTS = ["object:state-changed:focused", "object:text-changed", "object:children-changed",
          "object:property-change:accessible-name", "object:announcement", "focus:",
          "window:activate"]


def main():
    pid = int(sys.argv[1]) if len(sys.argv) > 1 else 0

    def heard(event):
        source = event.source
        try:
            if source is None:
                return
            owner = source.get_process_id()
            if pid and owner != pid:
                return
            role = source.getRoleName()
            name = source.name or ""
            description = source.description or ""
            try:
                text = source.queryText()
                shown = text.getText(0, text.characterCount)
            except Exception:
                shown = ""
        except Exception:
            return
        print(json.dumps({"pid": owner, "type": event.type, "detail1": event.detail1, "role": role,
                          "name": name, "description": description, "text": shown,
                          "any": str(event.any_data) if event.any_data is not None else ""}),
              flush=True)

    for kind in EVENTS:
        pyatspi.Registry.registerEventListener(heard, kind)
    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP,
                      lambda *_: pyatspi.Registry.stop() or False)
    GLib.idle_add(lambda: print("listening", flush=True) or False)
    pyatspi.Registry.start()


if __name__ == "__main__":
    main()
