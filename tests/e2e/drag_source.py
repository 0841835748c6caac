"""A small window of the tests' own that a drag can start from: it offers one address (or a
file) as a link drag from a browser or a file manager would, on the targets text/uri-list,
_NETSCAPE_URL and text/plain, or (with "text") as plain text only. Run with Debian's Python (GTK
through python3-gi): drag_source.py X Y ADDRESS [text]. Says "ready" once on screen, then
"given TARGET" each time the drop site takes the data, and "ended" when a drag ends; ends on
"quit" or when its input closes."""

import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import GLib, Gdk, Gtk  # noqa: E402


def say(text):
    print(text, flush=True)


def main():
    x, y, address = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    names = ("text/plain",) if sys.argv[4:] == ["text"] else (
        "text/uri-list", "_NETSCAPE_URL", "text/plain")
    window = Gtk.Window(title="origen del arrastre")
    window.set_default_size(120, 80)
    window.move(x, y)
    box = Gtk.EventBox()
    box.add(Gtk.Label(label="arrastra"))
    window.add(box)
    targets = [Gtk.TargetEntry.new(name, 0, i)
               for i, name in enumerate(names)]
    box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, targets, Gdk.DragAction.COPY |
                        Gdk.DragAction.LINK | Gdk.DragAction.MOVE)

    def data_get(_widget, _context, selection, info, _time):
        name = targets[info].target
        if name == "text/uri-list":
            selection.set_uris([address])
        elif name == "_NETSCAPE_URL":
            selection.set(selection.get_target(), 8, (address + "\nenlace").encode())
        else:
            selection.set_text(address, -1)
        say(f"given {name}")

    box.connect("drag-data-get", data_get)
    box.connect("drag-end", lambda *_: say("ended"))
    window.connect("map-event", lambda *_: say("ready"))

    def command(source, _condition):
        line = source.readline()
        if not line or line.strip() == "quit":
            Gtk.main_quit()
            return False
        return True

    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, command)
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
