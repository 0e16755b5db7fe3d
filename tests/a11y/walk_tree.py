#!/usr/bin/python3
"""An assistive client that reads one program over the accessibility bus
(AT-SPI) as hard as a screen reader would while the program changes under it.

It finds the application by process id, turns off the client-side cache so
that every question reaches the program, listens to the events a screen
reader listens to (focus, state, children, names, text) and, for each, reads
the object that sent it and its neighbours; between events it walks the
whole tree again and again: name, role, states, parent, index in the parent,
relations, text, value, children, and one past the last child (as a reader
asks with a count that is no longer true). Objects that go away while being
read are expected and skipped. It runs until the program exits, then prints
how much it read.

Usage: walk_tree.py PID
"""

import sys
import warnings
import time

import gi

gi.require_version("Atspi", "2.0")
warnings.simplefilter("ignore", DeprecationWarning)
from gi.repository import Atspi, GLib  # noqa: E402

pid = int(sys.argv[1])
reads = 0
events = 0
app = None


def read(accessible, depth=0, whole=False):
    """Reads one object the way a screen reader does; whole walks below it."""
    global reads
    if accessible is None or depth > 60:
        return
    try:
        accessible.get_name()
        accessible.get_role()
        accessible.get_description()
        accessible.get_state_set()
        parent = accessible.get_parent()
        accessible.get_index_in_parent()
        if parent is not None:
            parent.get_name()
        for relation in accessible.get_relation_set() or []:
            for i in range(relation.get_n_targets()):
                target = relation.get_target(i)
                if target is not None:
                    target.get_name()
        text = accessible.get_text_iface()
        if text is not None:
            count = text.get_character_count()
            text.get_text(0, min(count, 200))
            text.get_caret_offset()
        value = accessible.get_value_iface()
        if value is not None:
            value.get_current_value()
        component = accessible.get_component_iface()
        if component is not None:
            component.get_extents(Atspi.CoordType.SCREEN)
        reads += 1
        count = accessible.get_child_count()
        # A reader that counted the children a moment ago asks for the last
        # one after it has gone: one past the end must answer nothing.
        accessible.get_child_at_index(count)
        for i in range(min(count, 400)):
            child = accessible.get_child_at_index(i)
            if whole:
                read(child, depth + 1, True)
            elif child is not None:
                child.get_name()
    except GLib.Error:
        pass  # the object went away while it was read


def find_app():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        try:
            candidate = desktop.get_child_at_index(i)
            if candidate is not None and candidate.get_process_id() == pid:
                # Every question reaches the program: nothing is answered
                # from the client's cache.
                candidate.set_cache_mask(Atspi.Cache.NONE)
                return candidate
        except GLib.Error:
            continue
    return None


def on_event(event):
    global events
    events += 1
    read(event.source)


def alive():
    try:
        import os
        os.kill(pid, 0)
        return True
    except OSError:
        return False


def walk():
    global app
    if not alive():
        loop.quit()
        return False
    if app is None:
        app = find_app()
    if app is not None:
        read(app, whole=True)
        # Questions about focus and position, as a reader's review mode asks.
        try:
            for i in range(app.get_child_count()):
                window = app.get_child_at_index(i)
                component = window.get_component_iface() if window is not None else None
                if component is not None:
                    extents = component.get_extents(Atspi.CoordType.WINDOW)
                    for x, y in ((10, 10), (extents.width // 2, extents.height // 2), (extents.width - 20, 60)):
                        hit = component.get_accessible_at_point(x, y, Atspi.CoordType.WINDOW)
                        read(hit)
        except GLib.Error:
            pass
    return True


Atspi.init()
listener = Atspi.EventListener.new(on_event)
for kind in ("focus:", "object:state-changed", "object:children-changed", "object:property-change",
             "object:text-changed", "object:text-caret-moved", "object:selection-changed",
             "object:active-descendant-changed", "window:activate", "object:visible-data-changed"):
    listener.register(kind)

loop = GLib.MainLoop()
started = time.monotonic()
GLib.timeout_add(5, walk)
loop.run()
print(f"walk_tree: {reads} objects read, {events} events, {time.monotonic() - started:.0f} s", flush=True)
