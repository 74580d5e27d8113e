#!/usr/bin/env python3
"""The built window program as a screen reader sees it, on a private session bus with the
desktop's accessibility bus: the grid is a table of the schedule's cells with the
captions as column descriptions and each row's marker state as its row header and row
description; the toolbar, the grid and the status bar carry names and roles, every
toolbar button its hint as its name and its keys in its description; Ctrl+Tab reaches
the toolbar from the grid, and the keys reach the program through the X server; the cycle dialog and the
history window read as named dialogs. A screenshot of the toolbar with the focus goes to
TARVIMO_SHOT_DIR (default: the test's folder, removed at the end). Starts and stops Xvfb,
openbox, the buses and the program itself.

Usage: test_accessibility.py BIN_DIR"""
import json
import os
import subprocess
import sys

from xsession import (HEADER, accessibility_bus, program_session, screenshot, start_desktop, wait_for,
                      wait_for_window, xdotool)

ROWS = (b"#\tSicherung B\xfcro\t/bin/true\t14.12.2030 13:05\t1 Tag\t-v\r\n"
        b"\tBericht \x80\t/bin/echo\t15.12.2030 08:00\t2 Stunden Montag\tx\r\n")
PROBE = [os.path.join("/usr/bin", "python3"), os.path.join(os.path.dirname(os.path.abspath(__file__)), "atspi_table.py")]

TOOLBAR = [("push button", "Programm beenden", "Programm beenden (Strg+Q)"),
           ("push button", "Einstellungen speichern", "Einstellungen speichern (Strg+S)"),
           ("push button", "Eintrag entfernen", "Eintrag entfernen (Strg+Entf)"),
           ("push button", "Eintrag hinzufügen", "Eintrag hinzufügen (Strg+N, Einfg)"),
           ("push button", "Ein Programm sofort ausführen",
            "Ein Programm sofort ausführen (F5)\nStartet das Programm ohne Parameter; „Jetzt ausführen“ "
            "im Zeilenmenü (Umschalt+F5) startet die Zeile mit ihren Parametern."),
           ("check box", "Scheduler deaktivieren", "Scheduler deaktivieren (F9)"),
           ("push button", "Hilfe", "Hilfe (F1)")]
CYCLE_DIALOG = "Eingabedialog Programmzyklus"
HISTORY = "Verlauf \u2013 Tarvimo"


def read_table(env, *args):
    result = subprocess.run(PROBE + list(args), env=env, capture_output=True, text=True, timeout=60)
    assert result.returncode == 0, "probe failed: " + result.stderr[-2000:]
    return json.loads(result.stdout)


def nodes(tree):
    """Every object of a tree the probe printed, depth first."""
    for node in tree:
        yield node
        yield from nodes(node.get("children", []))


def one(tree, role, name=None):
    found = [node for node in nodes(tree) if node["role"] == role and (name is None or node["name"] == name)]
    assert len(found) == 1, "%d objects of role %s named %r" % (len(found), role, name)
    return found[0]


def shown_window(env, name):
    """The application's window of this name once it shows, as the probe read it."""
    def probe():
        return next((window for window in read_table(env, "tree")
                     if window["name"] == name and "showing" in window["states"]), None)
    return wait_for(name, probe, 30)


def focused(env, role, name):
    """Waits until the object of this role and name has the focus; returns the window."""
    def probe():
        main = next(window for window in read_table(env, "tree") if window["name"] == "Tarvimo")
        return main if "focused" in one([main], role, name)["states"] else None
    return wait_for("the focus on %s %r" % (role, name), probe, 20)


def check_grid(env):
    table = read_table(env)
    print(json.dumps(table, ensure_ascii=False))
    assert (table["rows"], table["columns"]) == (2, 5), table
    assert table["cells"] == [["Sicherung Büro", "/bin/true", "14.12.2030 13:05", "1 Tag", "-v"],
                              ["Bericht €", "/bin/echo", "15.12.2030 08:00", "2 Stunden Montag", "x"]]
    assert table["columnDescriptions"] == ["Beschreibung", "Programm", "Ausführung", "Zyklus", "Parameter"]
    assert table["rowDescriptions"] == ["ausgeschaltet", "eingeschaltet"]
    assert table["rowHeaders"] == ["ausgeschaltet", "eingeschaltet"], table
    print("the grid reads as a table")


def check_main_window(env):
    main = focused(env, "table", "Zeitplan")
    toolbar = one([main], "tool bar", "Symbolleiste")
    buttons = [(b["role"], b["name"], b["description"]) for b in toolbar["children"]]
    assert buttons == TOOLBAR, buttons
    assert all("focusable" in b["states"] for b in toolbar["children"]), toolbar
    # The status bar goes by its role; its name is whatever message it shows (test_window.py).
    one([main], "status bar")
    print("toolbar, grid and status bar are named; every button by its hint, its keys described")


def check_keyboard(env, display, work):
    # Tab keeps to the grid's cells; Ctrl+Tab goes on to the toolbar's first button, and
    # Shift+Tab from there back to the grid.
    xdotool(env, "key", "--clearmodifiers", "Tab")
    focused(env, "table", "Zeitplan")
    xdotool(env, "key", "--clearmodifiers", "ctrl+Tab")
    focused(env, "push button", "Programm beenden")
    screenshot(display, work, "tarvimo-toolbar-focus.png")
    xdotool(env, "key", "--clearmodifiers", "shift+Tab")
    focused(env, "table", "Zeitplan")
    # F9 flips the scheduler switch, its name and state with it.
    xdotool(env, "key", "--clearmodifiers", "F9")

    def switched_off():
        main = next(window for window in read_table(env, "tree") if window["name"] == "Tarvimo")
        switch = one([main], "check box")
        return switch if switch["name"] == "Scheduler aktivieren" and "checked" not in switch["states"] else None

    switch = wait_for("the switch off", switched_off, 20)
    assert switch["description"] == "Scheduler aktivieren (F9)", switch
    xdotool(env, "key", "--clearmodifiers", "F9")
    print("Tab reaches the toolbar, F9 switches the scheduler")


def check_dialogs(env):
    # The cycle dialog, from a press on the first row's "Zyklus" cell.
    cell = read_table(env, "cell", "0", "3")
    xdotool(env, "mousemove", str(cell["x"] + cell["width"] // 2), str(cell["y"] + cell["height"] // 2),
            "click", "1")
    dialog = shown_window(env, CYCLE_DIALOG)
    assert dialog["role"] == "dialog", dialog
    assert "focused" in one([dialog], "push button", "OK")["states"], dialog
    one([dialog], "push button", "Abbrechen")
    one([dialog], "panel", "Zykluszeit")
    days = one([dialog], "panel", "An diesen Tagen ausführen")
    assert [box["name"] for box in days["children"] if box["role"] == "check box"] == [
        "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag", "Sonntag"], days
    xdotool(env, "key", "--clearmodifiers", "Escape")
    focused(env, "table", "Zeitplan")
    print("the cycle dialog reads as a dialog")

    xdotool(env, "key", "--clearmodifiers", "ctrl+h")
    history = shown_window(env, HISTORY)
    assert history["role"] == "dialog", history
    one([history], "table", "Starts")
    one([history], "check box", "Nur Fehlschläge")
    one([history], "push button", "Schließen")
    print("the history window reads as a dialog")


def main():
    bin_dir = sys.argv[1]
    with program_session(bin_dir, HEADER + ROWS, "tarvimo-a11y-") as (work, processes):
        env, display = start_desktop(processes)
        program_env = accessibility_bus(processes, env)
        tarvimo = subprocess.Popen([os.path.join(work, "Tarvimo")], env=program_env, cwd=work,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        processes.append(tarvimo)

        check_grid(env)
        win = wait_for_window(env)
        xdotool(env, "windowactivate", "--sync", win)
        check_main_window(env)
        check_keyboard(env, display, work)
        check_dialogs(env)
        tarvimo.kill()
        return 0


if __name__ == "__main__":
    sys.exit(main())
