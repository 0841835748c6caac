"""Servers that hang: owns the names given on the command line on the session bus (by default
the notification server's and the tray watcher's) and never answers a call made to them, so
that every caller waits for its own time limit. Prints "ready" once it owns them all, and a
line "call OBJECT-PATH MEMBER" for each call it leaves unanswered; ends when its standard input
closes."""

import sys

from gi.repository import Gio, GLib

NAMES = sys.argv[1:] or ["org.freedesktop.Notifications", "org.kde.StatusNotifierWatcher"]


def main():
    loop = GLib.MainLoop()
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    owned = set()

    def drop_calls(_connection, message, incoming):
        # Runs on GDBus's own thread; a message the filter does not give back is never handled.
        # Every call is left unanswered, whichever name it was sent to (a proxy sends to the
        # owner's unique name).
        if incoming and message.get_message_type() == Gio.DBusMessageType.METHOD_CALL:
            GLib.idle_add(say, f"call {message.get_path()} {message.get_member()}")
            return None
        return message

    def say(line):
        print(line, flush=True)
        return False

    def acquired(_connection, name):
        owned.add(name)
        if owned == set(NAMES):
            say("ready")

    def lost(_connection, name):
        say(f"lost {name}")
        loop.quit()

    bus.add_filter(drop_calls)
    owners = [Gio.bus_own_name_on_connection(bus, name, Gio.BusNameOwnerFlags.NONE, acquired,
                                             lost) for name in NAMES]
    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP,
                      lambda *_: loop.quit() or False)
    loop.run()
    for owner in owners:
        Gio.bus_unown_name(owner)


if __name__ == "__main__":
    main()
