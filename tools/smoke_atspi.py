#!/usr/bin/python3
"""What a screen reader sees of a program, through AT-SPI.

Usage: smoke_atspi.py PROGRAM [WINDOW]
Prints one line for each element of the program's windows (or of the window
named WINDOW only), depth first: role, name, description, x, y, width and
height on the screen, and whether it has the keyboard focus or is selected
("focused", "selected", both joined by a comma, or nothing), tab-separated. Line breaks and tabs inside texts are
printed as \\n and \\t, so that one element is always one line.
"""
import sys

import pyatspi


def text(value):
    return (value or "").replace("\\", "\\\\").replace("\n", "\\n").replace("\r", "\\r").replace("\t", "\\t")


def walk(node, out):
    try:
        box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        place = (box.x, box.y, box.width, box.height)
    except NotImplementedError:
        place = (-1, -1, -1, -1)
    states = node.getState()
    marks = [mark for mark, state in (("focused", pyatspi.STATE_FOCUSED), ("selected", pyatspi.STATE_SELECTED))
             if states.contains(state)]
    out.append("\t".join([node.getRoleName(), text(node.name), text(node.description)] + [str(v) for v in place]
                         + [",".join(marks)]))
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is not None:
            walk(child, out)


def main():
    program = sys.argv[1]
    window = sys.argv[2] if len(sys.argv) > 2 else None
    out = []
    for app in pyatspi.Registry.getDesktop(0):
        if app is None or app.name != program:
            continue
        for index in range(app.childCount):
            child = app.getChildAtIndex(index)
            if child is not None and (window is None or child.name == window):
                walk(child, out)
    if not out:
        return 1
    print("\n".join(out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
