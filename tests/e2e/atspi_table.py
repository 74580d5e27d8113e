#!/usr/bin/python3
"""Reads the first table of the application named Tarvimo as a screen reader does, over
the desktop's accessibility bus, and prints it as JSON: cells, column and row
descriptions, and the names of the row headers.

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


def application(name, timeout=20):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == name:
                table = find(app, pyatspi.ROLE_TABLE)
                if table is not None:
                    return table
        time.sleep(0.2)
    raise SystemExit("no table of an application named %s on the accessibility bus" % name)


def main():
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
