#!/usr/bin/python3
"""A notification service as small as the tests need: owns org.freedesktop.Notifications,
writes every notice it is sent to standard output as "notice ID SUMMARY", and invokes
an action on the newest notice as a click does: on SIGUSR1 the default action the way a
service of version 1.2 does it, the ActivationToken signal with the token named in its
argument first, then ActionInvoked; on SIGUSR2 the action "history" the way an older
service does, with no token. Runs until terminated.

Usage: notification_host.py TOKEN

Debian's python3-dbus and python3-gi; run by the tests with /usr/bin/python3."""
import signal
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"


class Notifications(dbus.service.Object):
    def __init__(self, bus, token):
        super().__init__(bus, PATH)
        self.token = token
        self.last = 0

    @dbus.service.method(NAME, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout):
        self.last = int(replaces) or self.last + 1
        print("notice", self.last, summary, "actions:", ",".join(actions[::2]), flush=True)
        return dbus.UInt32(self.last)

    @dbus.service.method(NAME, out_signature="as")
    def GetCapabilities(self):
        return dbus.Array(["actions", "body"], signature="s")

    @dbus.service.method(NAME, out_signature="ssss")
    def GetServerInformation(self):
        return "test", "tarvimo", "1", "1.2"

    @dbus.service.method(NAME, in_signature="u")
    def CloseNotification(self, notice):
        pass

    @dbus.service.signal(NAME, signature="us")
    def ActivationToken(self, notice, token):
        pass

    @dbus.service.signal(NAME, signature="us")
    def ActionInvoked(self, notice, action):
        pass

    def invoke(self, action, token):
        if self.last:
            if token:
                self.ActivationToken(dbus.UInt32(self.last), token)
            self.ActionInvoked(dbus.UInt32(self.last), action)
            print("invoked", action, "on", self.last, flush=True)
        return True


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    service = Notifications(bus, sys.argv[1])
    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, lambda: service.invoke("default", service.token))
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR2, lambda: service.invoke("history", None))
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, lambda: loop.quit() or False)
    print("ready", flush=True)
    loop.run()
    del name
    return 0


if __name__ == "__main__":
    sys.exit(main())
