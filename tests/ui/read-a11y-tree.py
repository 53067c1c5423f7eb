#!/usr/bin/python3
"""Prints what assistive tools read of one program over the accessibility bus.

For every object under the program's windows, one line of tab-separated fields: role, name,
value (a number's current value, a text's content, or "checked" for a checked button), the
names of the objects that label it, the name of its parent. Usage: read-a11y-tree.py PID

With --listen, it prints "ready" once it listens, and then, as they come, the value changes that
the program tells of: its object's role, name and new value, until its input is closed.
Usage: read-a11y-tree.py --listen PID
"""
import sys

from gi.repository import GLib
import pyatspi


def value_of(obj):
    try:
        value = obj.queryValue().currentValue
        return str(int(value)) if value == int(value) else str(value)
    except NotImplementedError:
        pass
    if obj.getRole() in (pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_RADIO_BUTTON):
        return "checked" if obj.getState().contains(pyatspi.STATE_CHECKED) else ""
    try:
        text = obj.queryText()
        return text.getText(0, text.characterCount)
    except NotImplementedError:
        return ""


def labels_of(obj):
    names = []
    for relation in obj.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            names += [relation.getTarget(i).name for i in range(relation.getNTargets())]
    return ",".join(names)


def walk(obj):
    for child in obj:
        if child is None:
            continue
        fields = [child.getRoleName(), child.name, value_of(child), labels_of(child), obj.name]
        print("\t".join(field.replace("\t", " ").replace("\n", " ") for field in fields))
        walk(child)


def listen(pid):
    def on_value_changed(event):
        source = event.source
        if source is not None and source.get_process_id() == pid:
            print("\t".join([source.getRoleName(), source.name, value_of(source)]), flush=True)

    pyatspi.Registry.registerEventListener(on_value_changed,
                                           "object:property-change:accessible-value")
    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP,
                      lambda *_: pyatspi.Registry.stop() or False)
    print("ready", flush=True)
    pyatspi.Registry.start()
    return 0


def main():
    if sys.argv[1] == "--listen":
        return listen(int(sys.argv[2]))
    pid = int(sys.argv[1])
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == pid:
            walk(app)
            return 0
    print(f"no program {pid} on the accessibility bus", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
