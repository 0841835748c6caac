"""A notification server of the tests' own: owns org.freedesktop.Notifications on the session
bus, answers GetCapabilities with the capabilities given on the command line (none: "body"
alone, so no body markup), and prints each Notify it gets as one line of JSON
({"summary": ..., "body": ...}) after a line "ready" once it owns the name; ends when its
standard input closes."""

import json
import sys

from gi.repository import Gio, GLib

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
INTERFACE = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
  </interface>
</node>
"""
CAPABILITIES = sys.argv[1:] or ["body"]


def main():
    loop = GLib.MainLoop()
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    info = Gio.DBusNodeInfo.new_for_xml(INTERFACE).interfaces[0]
    sent = [0]

    def call(_connection, _sender, _path, _interface, method, parameters, invocation):
        if method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (CAPABILITIES,)))
        elif method == "Notify":
            _, _, _, summary, body, _, _, _ = parameters.unpack()
            print(json.dumps({"summary": summary, "body": body}), flush=True)
            sent[0] += 1
            invocation.return_value(GLib.Variant("(u)", (sent[0],)))
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("plain", "tramil-tests", "1", "1.2")))
        else:
            invocation.return_value(None)

    bus.register_object(PATH, info, call, None, None)
    owner = Gio.bus_own_name_on_connection(
        bus, NAME, Gio.BusNameOwnerFlags.NONE, lambda *_: print("ready", flush=True),
        lambda *_: loop.quit())
    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP,
                      lambda *_: loop.quit() or False)
    loop.run()
    Gio.bus_unown_name(owner)


if __name__ == "__main__":
    main()
