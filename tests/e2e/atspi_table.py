#!/usr/bin/python3
"""Reads the application named Tarvimo as a screen reader does, over the desktop's
accessibility bus, and prints it as JSON.

  atspi_table.py              the first table: cells, column and row descriptions, and
                              the names of the row headers
  atspi_table.py tree         every window of the application: each object's role, name,
                              description and states, its children below it (a table's
                              cells left out)
  atspi_table.py cell ROW COL where a cell of the first table lies on the screen
  atspi_table.py --status     the text of its status bar, as one JSON string

Runs under Debian's own Python (its pyatspi is no pip package)."""
import json
import sys
import time

import pyatspi

# The states a test looks at; the others (showing, visible, enabled...) would only be noise.
STATES = {pyatspi.STATE_FOCUSABLE: "focusable", pyatspi.STATE_FOCUSED: "focused",
          pyatspi.STATE_CHECKED: "checked", pyatspi.STATE_SHOWING: "showing"}


def find(node, role):
    if node is None:
        return None
    if node.getRole() == role:
        return node
    for i in range(node.childCount):
        found = find(node.getChildAtIndex(i), role)
        if found is not None:
            return found
    return None


def application(name, ready, timeout=20):
    """The application once ready(app) is true of it."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == name and ready(app):
                return app
        time.sleep(0.2)
    raise SystemExit("no application named %s on the accessibility bus" % name)


def first_table():
    return find(application("Tarvimo", lambda app: find(app, pyatspi.ROLE_TABLE) is not None),
                pyatspi.ROLE_TABLE)


def describe(node):
    states = node.getState()
    entry = {"role": node.getRoleName(), "name": node.name, "description": node.description,
             "states": sorted(word for state, word in STATES.items() if states.contains(state))}
    if node.getRole() != pyatspi.ROLE_TABLE:
        children = [node.getChildAtIndex(i) for i in range(node.childCount)]
        entry["children"] = [describe(child) for child in children if child is not None]
    return entry


def table():
    cells = first_table().queryTable()
    return {
        "rows": cells.nRows,
        "columns": cells.nColumns,
        "cells": [[cells.getAccessibleAt(r, c).name for c in range(cells.nColumns)] for r in range(cells.nRows)],
        "columnDescriptions": [cells.getColumnDescription(c) for c in range(cells.nColumns)],
        "rowDescriptions": [cells.getRowDescription(r) for r in range(cells.nRows)],
        "rowHeaders": [cells.getRowHeader(r).name for r in range(cells.nRows)],
    }


def cell(row, col):
    extents = first_table().queryTable().getAccessibleAt(row, col).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return {"x": extents.x, "y": extents.y, "width": extents.width, "height": extents.height}


def main():
    if sys.argv[1:] == ["--status"]:
        bar = application("Tarvimo", lambda app: find(app, pyatspi.ROLE_STATUS_BAR) is not None)
        result = find(bar, pyatspi.ROLE_STATUS_BAR).name
    elif sys.argv[1:2] == ["tree"]:
        app = application("Tarvimo", lambda app: app.childCount > 0)
        result = [describe(app.getChildAtIndex(i)) for i in range(app.childCount)]
    elif sys.argv[1:2] == ["cell"]:
        result = cell(int(sys.argv[2]), int(sys.argv[3]))
    else:
        result = table()
    print(json.dumps(result, ensure_ascii=False))


if __name__ == "__main__":
    main()
