#!/usr/bin/python3
"""A reader that connects afresh (a screen reader starting, a second assistive tool), as its own
process: on the accessibility bus of the session in its environment, it finds the program with the
process id it is given and asks it for its whole tree at once, as a reader's library does on first
meeting a program; then it leaves. The program reads every node it knows of anew to answer.

    new_reader.py PID
"""

import sys

from gi.repository import Gio, GLib

TIMEOUT_MS = 30000


def call(bus, name, path, interface, method, parameters=None):
    return bus.call_sync(name, path, interface, method, parameters, None, Gio.DBusCallFlags.NONE, TIMEOUT_MS,
                         None).unpack()


def main():
    pid = int(sys.argv[1])
    session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    address = call(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress")[0]
    bus = Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None, None)
    programs = call(bus, "org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root", "org.a11y.atspi.Accessible",
                    "GetChildren")[0]
    for name, _ in programs:
        owner = call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                     "GetConnectionUnixProcessID", GLib.Variant("(s)", (name,)))[0]
        if owner == pid:
            nodes = call(bus, name, "/org/a11y/atspi/cache", "org.a11y.atspi.Cache", "GetItems")[0]
            print(f"read {len(nodes)} nodes")
            return 0
    print(f"no program with process id {pid} on the accessibility bus", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
