"""Prints the named accessible objects of a program, one a line, tab-separated:
role, name, x, y, width, height, states (s showing, e enabled, c checked, l selected), value,
the name of the combo box the object belongs to (its list's items), if any, and the text a
label shows.
Objects that are not showing are printed, but not what lies inside them.
Run with the test's session bus in DBUS_SESSION_BUS_ADDRESS; arguments: the program's name and,
optionally, the combo box whose list items to print (the items of other combo boxes are
passed over: their lists hold many objects)."""
import os
import sys

import pyatspi
from gi.repository import Atspi


def clean(text):
    return (text or "").replace("\t", " ").replace("\n", " ")


def walk(node, out, depth, combo):
    if node is None or depth > 40:
        return
    try:
        name = node.name
        role = node.getRoleName()
        states = node.getState()
    except Exception:
        return
    # Objects of widgets that are gone (a drop-down list's old items) may linger in the tree.
    if states.contains(pyatspi.STATE_DEFUNCT):
        return
    if name:
        try:
            e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            rect = (e.x, e.y, e.width, e.height)
        except Exception:
            rect = (0, 0, 0, 0)
        flags = ""
        flags += "s" if states.contains(pyatspi.STATE_SHOWING) else ""
        flags += "e" if states.contains(pyatspi.STATE_ENABLED) else ""
        flags += "c" if states.contains(pyatspi.STATE_CHECKED) else ""
        flags += "l" if states.contains(pyatspi.STATE_SELECTED) else ""
        value = ""
        try:
            value = str(node.queryValue().currentValue)
        except Exception:
            pass
        text = ""
        if role == "label":
            try:
                text = node.queryText().getText(0, -1)
            except Exception:
                pass
        out.append("\t".join([clean(role), clean(name), *map(str, rect), flags, value, combo,
                              clean(text)]))
    if role == "combo box":
        combo = clean(name)
        if combo != WANTED_COMBO:
            return
    elif depth > 2 and not states.contains(pyatspi.STATE_SHOWING):
        return
    try:
        count = node.childCount
    except Exception:
        return
    for i in range(count):
        try:
            walk(node.getChildAtIndex(i), out, depth + 1, combo)
        except Exception:
            pass


WANTED_COMBO = sys.argv[2] if len(sys.argv) > 2 else None


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else ""
    out = []
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and (app.name or "") == program:
            # Ask the program itself: what a cache keeps may be from before the last change.
            app.set_cache_mask(Atspi.Cache.NONE)
            app.clear_cache()
            walk(app, out, 0, "")
    sys.stdout.write("\n".join(out) + "\n")
    sys.stdout.flush()
    # The bindings may trip over their own clean-up at exit; what was printed is complete.
    os._exit(0)


main()
