#!/usr/bin/python3
"""A stand-in desktop notification service (org.freedesktop.Notifications) on the session bus.

Each notification shown is written to standard output as one line of JSON
{"id", "app", "summary", "body", "actions", "hints"}; a line "click <id>" on standard input
clicks that notification (ActionInvoked with its "default" action, then NotificationClosed),
as a user's click on the desktop does. Prints {"ready": true} once it owns the name.
"""
import json
import sys

from gi.repository import Gio, GLib

INTERFACE = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  </interface>
</node>
"""
PATH = "/org/freedesktop/Notifications"
NAME = "org.freedesktop.Notifications"

state = {"next": 1, "connection": None}


def emit(line):
    print(json.dumps(line), flush=True)


def on_call(connection, sender, path, interface, method, params, invocation):
    if method == "Notify":
        app, replaces, _icon, summary, body, actions, hints, _timeout = params.unpack()
        nid = replaces or state["next"]
        state["next"] = max(state["next"], nid + 1)
        plain_hints = {key: str(value) for key, value in hints.items()}
        emit({"id": nid, "app": app, "summary": summary, "body": body, "actions": actions, "hints": plain_hints})
        invocation.return_value(GLib.Variant("(u)", (nid,)))
    elif method == "CloseNotification":
        invocation.return_value(None)
    elif method == "GetCapabilities":
        invocation.return_value(GLib.Variant("(as)", (["actions", "body"],)))
    elif method == "GetServerInformation":
        invocation.return_value(GLib.Variant("(ssss)", ("norvu-test", "norvu", "1", "1.2")))


def signal(name, args):
    state["connection"].emit_signal(None, PATH, NAME, name, GLib.Variant("(uu)" if name == "NotificationClosed" else "(us)", args))


def on_input(channel, _condition):
    line = channel.readline()
    if not line:
        loop.quit()
        return False
    parts = line.split()
    if len(parts) == 2 and parts[0] == "click":
        nid = int(parts[1])
        signal("ActionInvoked", (nid, "default"))
        signal("NotificationClosed", (nid, 2))
    return True


def on_bus(connection, _name):
    state["connection"] = connection
    info = Gio.DBusNodeInfo.new_for_xml(INTERFACE).interfaces[0]
    connection.register_object(PATH, info, on_call, None, None)


loop = GLib.MainLoop()
Gio.bus_own_name(
    Gio.BusType.SESSION,
    NAME,
    Gio.BusNameOwnerFlags.NONE,
    on_bus,
    lambda *_: emit({"ready": True}),
    lambda *_: (emit({"error": "could not own " + NAME}), loop.quit()),
)
GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP, on_input)
loop.run()
