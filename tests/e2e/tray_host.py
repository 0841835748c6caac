"""A stand-in for a desktop's tray on the session bus: org.kde.StatusNotifierWatcher at
/StatusNotifierWatcher, which takes item registrations and says whether a host (the part that
draws the icons) is registered. Prints "ready" once it owns its name. Lines on standard input:
"host on" and "host off" register and unregister the host, with the watcher's signals and a
PropertiesChanged; "quit" gives up the name and ends. Started with "--no-host", it begins as a
watcher without a host."""

import sys

from gi.repository import Gio, GLib

NAME = "org.kde.StatusNotifierWatcher"
PATH = "/StatusNotifierWatcher"
INTERFACE = NAME
XML = f"""<node><interface name="{INTERFACE}">
  <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
  <signal name="StatusNotifierHostRegistered"/>
  <signal name="StatusNotifierHostUnregistered"/>
</interface></node>"""


class Watcher:
    def __init__(self, host):
        self.host = host
        self.items = []
        self.loop = GLib.MainLoop()
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        info = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]
        self.bus.register_object(PATH, info, self.call, self.get, None)
        self.owner = Gio.bus_own_name_on_connection(self.bus, NAME, Gio.BusNameOwnerFlags.NONE,
                                                    self.acquired, self.lost)
        GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, self.command)

    def acquired(self, *_):
        print("ready", flush=True)

    def lost(self, *_):
        print("lost", flush=True)
        self.loop.quit()

    def call(self, connection, sender, path, interface, method, parameters, invocation):
        if method == "RegisterStatusNotifierItem":
            service = parameters.unpack()[0]
            item = service if service.startswith(":") or "." in service else sender + service
            self.items.append(item)
            self.emit("StatusNotifierItemRegistered", GLib.Variant("(s)", (item,)))
        elif method == "RegisterStatusNotifierHost":
            self.set_host(True)
        invocation.return_value(None)

    def get(self, connection, sender, path, interface, name):
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", self.items)
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", self.host)
        return GLib.Variant("i", 0)

    def emit(self, signal, parameters=None):
        self.bus.emit_signal(None, PATH, INTERFACE, signal, parameters)

    def set_host(self, host):
        if host == self.host:
            return
        self.host = host
        self.emit("StatusNotifierHostRegistered" if host else "StatusNotifierHostUnregistered")
        changed = GLib.Variant("(sa{sv}as)", (INTERFACE, {
            "IsStatusNotifierHostRegistered": GLib.Variant("b", host)}, []))
        self.bus.emit_signal(None, PATH, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                             changed)
        self.bus.flush_sync(None)
        print(f"host {'on' if host else 'off'}", flush=True)

    def command(self, fd, condition):
        line = sys.stdin.readline() if condition & GLib.IO_IN else ""
        word = line.strip()
        if word == "host on":
            self.set_host(True)
        elif word == "host off":
            self.set_host(False)
        elif word == "quit" or not line:
            Gio.bus_unown_name(self.owner)
            self.bus.flush_sync(None)
            self.loop.quit()
            return False
        return True


def main():
    watcher = Watcher(host="--no-host" not in sys.argv[1:])
    watcher.loop.run()


if __name__ == "__main__":
    main()
