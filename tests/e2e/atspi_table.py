#!/usr/bin/python3
"""Reads the first table of the application named Tarvimo as a screen reader does, over
the desktop's accessibility bus, and prints it as JSON: cells, column and row
descriptions, and the names of the row headers. With "--status": the text of its status
bar instead, as one JSON string.

Runs under Debian's own Python (its pyatspi is no pip package)."""
import json
import sys
import time

import pyatspi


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


def application(name, role=pyatspi.ROLE_TABLE, timeout=20):
    """The first node of that role in the application of that name."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == name:
                node = find(app, role)
                if node is not None:
                    return node
        time.sleep(0.2)
    raise SystemExit("no %s of an application named %s on the accessibility bus" % (role, name))


def main():
    if sys.argv[1:] == ["--status"]:
        print(json.dumps(application("Tarvimo", pyatspi.ROLE_STATUS_BAR).name))
        return
    table = application("Tarvimo")
    cells = table.queryTable()
    print(json.dumps({
        "rows": cells.nRows,
        "columns": cells.nColumns,
        "cells": [[cells.getAccessibleAt(r, c).name for c in range(cells.nColumns)] for r in range(cells.nRows)],
        "columnDescriptions": [cells.getColumnDescription(c) for c in range(cells.nColumns)],
        "rowDescriptions": [cells.getRowDescription(r) for r in range(cells.nRows)],
        "rowHeaders": [cells.getRowHeader(r).name for r in range(cells.nRows)],
    }))


if __name__ == "__main__":
    main()
