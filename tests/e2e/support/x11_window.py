#!/usr/bin/python3
"""Looks at and acts on a program's top-level window on the X display, as a window manager would.

  x11_window.py state PID        {"mapped": bool, "x", "y", "width", "height"} of its window
  x11_window.py close PID        sends WM_DELETE_WINDOW: the close request a window manager sends
                                 for its close button or Alt+F4
  x11_window.py move PID X Y     moves the window (also while it is unmapped)
Prints one JSON object; exits 1 with {"error": ...} when the window cannot be found.
"""

import json
import sys

from Xlib import X, display
from Xlib.protocol import event


def windows_of(d, pid):
    """The program's top-level windows that take part in the close protocol."""
    net_wm_pid = d.intern_atom("_NET_WM_PID")
    delete = d.intern_atom("WM_DELETE_WINDOW")
    leader = d.intern_atom("WM_CLIENT_LEADER")
    found = []
    stack = [d.screen().root]
    while stack:
        window = stack.pop()
        stack.extend(window.query_tree().children)
        prop = window.get_full_property(net_wm_pid, X.AnyPropertyType)
        if not prop or pid not in prop.value:
            continue
        # The toolkit's hidden group leader names itself as leader; it is never the real window.
        lead = window.get_full_property(leader, X.AnyPropertyType)
        if lead and window.id in lead.value:
            continue
        # Tooltips and menus are override-redirect popups of the same process, never the window.
        if window.get_attributes().override_redirect:
            continue
        if delete in (window.get_wm_protocols() or []):
            found.append(window)
    return found


def main():
    command, pid = sys.argv[1], int(sys.argv[2])
    d = display.Display()
    windows = windows_of(d, pid)
    if len(windows) != 1:
        print(json.dumps({"error": f"{len(windows)} top-level windows for pid {pid}"}))
        sys.exit(1)
    window = windows[0]
    if command == "state":
        geometry = window.get_geometry()
        origin = window.translate_coords(d.screen().root, 0, 0)
        attributes = window.get_attributes()
        print(json.dumps({
            "mapped": attributes.map_state == X.IsViewable,
            "x": -origin.x, "y": -origin.y, "width": geometry.width, "height": geometry.height,
        }))
    elif command == "close":
        protocols = d.intern_atom("WM_PROTOCOLS")
        delete = d.intern_atom("WM_DELETE_WINDOW")
        message = event.ClientMessage(window=window, client_type=protocols,
                                      data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(message, event_mask=X.NoEventMask)
        d.sync()
        print(json.dumps({"sent": True}))
    elif command == "move":
        window.configure(x=int(sys.argv[3]), y=int(sys.argv[4]))
        d.sync()
        print(json.dumps({"moved": True}))
    else:
        print(json.dumps({"error": f"unknown command {command}"}))
        sys.exit(2)


if __name__ == "__main__":
    main()
