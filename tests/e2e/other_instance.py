"""Stands in for a Tramil of another build already running on the session bus: it owns the
application's name and takes the second start's activation (printing "activated"). With an
identity argument it answers the build interface as builds that have it do; without one it is a
build from before that interface. Prints "ready" once it owns the name; ends on "quit" or when
its standard input closes."""

import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

APPLICATION_ID = "es.tramil.tramil"
INTERFACE = f"""<node><interface name='{APPLICATION_ID}.Build'>
<method name='Identity'><arg type='s' name='identity' direction='out'/></method>
</interface></node>"""


class OtherBuild(Gio.Application):
    def __init__(self, identity, loop):
        super().__init__(application_id=APPLICATION_ID, flags=Gio.ApplicationFlags.DEFAULT_FLAGS)
        self.identity = identity
        self.loop = loop

    def do_dbus_register(self, connection, path):
        if self.identity is not None:
            info = Gio.DBusNodeInfo.new_for_xml(INTERFACE).interfaces[0]
            connection.register_object(path, info, self._call, None, None)
        return Gio.Application.do_dbus_register(self, connection, path)

    def _call(self, connection, sender, path, interface, method, parameters, invocation):
        invocation.return_value(GLib.Variant("(s)", (self.identity,)))

    def _input(self, channel, condition):
        line = sys.stdin.readline()
        if not line or line.strip() == "quit":
            self.loop.quit()
            return False
        return True

    def do_activate(self):
        print("activated", flush=True)


def main():
    identity = sys.argv[1] if len(sys.argv) > 1 else None
    # Its own loop rather than run(), which would activate it once by itself.
    loop = GLib.MainLoop()
    application = OtherBuild(identity, loop)
    application.register(None)
    if application.get_is_remote():
        print("the name is taken", flush=True)
        return 1
    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT,
                      GLib.IO_IN | GLib.IO_HUP, application._input)
    print("ready", flush=True)
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
