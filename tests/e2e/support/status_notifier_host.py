#!/usr/bin/python3
"""A stand-in for a desktop panel's tray: the org.kde.StatusNotifierWatcher service with one host.

Started by the tray suites on their private session bus. It records every item that registers and
lets the test look at an item and use it the way a panel does, over D-Bus:

  stdout, one JSON object a line:
    {"event": "ready"}                                   the watcher name is owned
    {"event": "registered", "service": S, "sender": U}   RegisterStatusNotifierItem(S) from U
    {"id": N, "ok": true, "value": V} / {"id": N, "ok": false, "error": E}   answers
  stdin, one JSON object a line, {"id": N, "op": OP, ...}:
    item      the last registered item's properties (GetAll)
    menu      its menu layout (com.canonical.dbusmenu GetLayout) as [{id, label, enabled, visible}]
    click     {"item": ID}: the menu's Event(ID, "clicked")
    activate  the item's Activate(0, 0), a left click on the icon
Ends when stdin closes.
"""

import hashlib
import json
import os
import sys

from gi.repository import Gio, GLib

WATCHER = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
ITEM_INTERFACE = "org.kde.StatusNotifierItem"
MENU_INTERFACE = "com.canonical.dbusmenu"
CALL_TIMEOUT_MS = 10_000

WATCHER_XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""


def say(obj):
    sys.stdout.write(json.dumps(obj, ensure_ascii=False) + "\n")
    sys.stdout.flush()


class Host:
    def __init__(self, bus):
        self.bus = bus
        self.items = []  # (bus name, object path) in registration order

    # --- the watcher side -------------------------------------------------------------------
    def on_call(self, conn, sender, path, interface, method, params, invocation):
        if method == "RegisterStatusNotifierItem":
            (service,) = params.unpack()
            # A path alone means "this object on the caller's connection".
            item = (sender, service) if service.startswith("/") else (service, "/StatusNotifierItem")
            self.items.append(item)
            invocation.return_value(None)
            say({"event": "registered", "service": service, "sender": sender})
            conn.emit_signal(None, WATCHER_PATH, WATCHER, "StatusNotifierItemRegistered",
                             GLib.Variant("(s)", (f"{item[0]}{item[1]}",)))
        else:
            invocation.return_value(None)

    def on_get(self, conn, sender, path, interface, name):
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", [f"{n}{p}" for n, p in self.items])
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        if name == "ProtocolVersion":
            return GLib.Variant("i", 0)
        return None

    # --- the panel side ---------------------------------------------------------------------
    def call(self, name, path, interface, method, args, reply_type):
        reply = self.bus.call_sync(name, path, interface, method, args,
                                   GLib.VariantType(reply_type) if reply_type else None,
                                   Gio.DBusCallFlags.NONE, CALL_TIMEOUT_MS, None)
        return reply.unpack() if reply is not None else None

    def last_item(self):
        if not self.items:
            raise RuntimeError("no item has registered")
        return self.items[-1]

    def item_properties(self):
        name, path = self.last_item()
        (props,) = self.call(name, path, "org.freedesktop.DBus.Properties", "GetAll",
                             GLib.Variant("(s)", (ITEM_INTERFACE,)), "(a{sv})")
        out = {k: v for k, v in props.items() if k not in ("IconPixmap", "ToolTip")}
        # Pixmaps as their sizes and the SHA-256 of their bytes, so the test can check the pixels.
        out["IconPixmap"] = [
            {"width": w, "height": h, "length": len(data), "sha256": hashlib.sha256(bytes(data)).hexdigest()}
            for w, h, data in props.get("IconPixmap", [])
        ]
        if "ToolTip" in props:
            icon_name, icon_pixmap, title, description = props["ToolTip"]
            out["ToolTip"] = {"iconName": icon_name, "title": title, "description": description}
        out["service"] = name
        return out

    def menu_name_path(self):
        name, path = self.last_item()
        (menu,) = self.call(name, path, "org.freedesktop.DBus.Properties", "Get",
                            GLib.Variant("(ss)", (ITEM_INTERFACE, "Menu")), "(v)")
        return name, menu

    def menu_layout(self):
        name, menu = self.menu_name_path()
        _revision, (_root_id, _root_props, children) = self.call(
            name, menu, MENU_INTERFACE, "GetLayout", GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
        items = []
        for child in children:
            item_id, props, _sub = child
            items.append({
                "id": item_id,
                "label": props.get("label"),
                # Absent means the protocol's defaults: enabled and visible.
                "enabled": props.get("enabled", True),
                "visible": props.get("visible", True),
                "shortcut": props.get("shortcut"),
            })
        return items

    def click(self, item_id):
        name, menu = self.menu_name_path()
        self.call(name, menu, MENU_INTERFACE, "Event",
                  GLib.Variant("(isvu)", (item_id, "clicked", GLib.Variant("i", 0), 0)), None)
        return None

    def activate(self):
        name, path = self.last_item()
        self.call(name, path, ITEM_INTERFACE, "Activate", GLib.Variant("(ii)", (0, 0)), None)
        return None

    def answer(self, request):
        op = request.get("op")
        if op == "item":
            return self.item_properties()
        if op == "menu":
            return self.menu_layout()
        if op == "click":
            return self.click(int(request["item"]))
        if op == "activate":
            return self.activate()
        raise RuntimeError(f"unknown op {op!r}")


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    host = Host(bus)
    node = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML)
    bus.register_object(WATCHER_PATH, node.interfaces[0], host.on_call, host.on_get, None)
    loop = GLib.MainLoop()

    def acquired(_conn, _name):
        say({"event": "ready"})

    def lost(_conn, name):
        say({"event": "lost", "name": name})
        loop.quit()

    Gio.bus_own_name_on_connection(bus, WATCHER, Gio.BusNameOwnerFlags.DO_NOT_QUEUE, acquired, lost)

    pending = bytearray()

    def serve(line):
        try:
            request = json.loads(line)
        except ValueError as error:
            say({"id": None, "ok": False, "error": f"bad request: {error}"})
            return
        try:
            say({"id": request.get("id"), "ok": True, "value": host.answer(request)})
        except Exception as error:  # the test sees what went wrong instead of a hang
            say({"id": request.get("id"), "ok": False, "error": str(error)})

    def on_stdin(channel, condition):
        # Read the descriptor directly: a buffered reader could hold a second request back.
        data = os.read(sys.stdin.fileno(), 65536)
        if not data:
            loop.quit()
            return False
        pending.extend(data)
        while b"\n" in pending:
            line, _, rest = bytes(pending).partition(b"\n")
            pending[:] = rest
            if line.strip():
                serve(line.decode("utf-8"))
        return True

    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT,
                      GLib.IOCondition.IN | GLib.IOCondition.HUP, on_stdin)
    loop.run()


if __name__ == "__main__":
    main()
