#!/usr/bin/env python3
"""The built window program as a screen reader sees it: on a private session bus with the
desktop's accessibility bus, the grid is a table of the schedule's cells with the
captions as column descriptions and each row's marker state as its row header and row
description. Starts and stops Xvfb, openbox, the buses and the program itself.

Usage: test_accessibility.py BIN_DIR"""
import json
import os
import subprocess
import sys

from xsession import HEADER, accessibility_bus, program_session, start_desktop

ROWS = (b"#\tSicherung B\xfcro\t/bin/true\t14.12.2030 13:05\t1 Tag\t-v\r\n"
        b"\tBericht \x80\t/bin/echo\t15.12.2030 08:00\t2 Stunden Montag\tx\r\n")
PROBE = [os.path.join("/usr/bin", "python3"), os.path.join(os.path.dirname(os.path.abspath(__file__)), "atspi_table.py")]


def read_table(env, *args):
    result = subprocess.run(PROBE + list(args), env=env, capture_output=True, text=True, timeout=60)
    assert result.returncode == 0, "probe failed: " + result.stderr[-2000:]
    return json.loads(result.stdout)


def main():
    bin_dir = sys.argv[1]
    with program_session(bin_dir, HEADER + ROWS, "tarvimo-a11y-") as (work, processes):
        env, _ = start_desktop(processes)
        program_env = accessibility_bus(processes, env)
        tarvimo = subprocess.Popen([os.path.join(work, "Tarvimo")], env=program_env, cwd=work,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        processes.append(tarvimo)

        table = read_table(env)
        print(json.dumps(table, ensure_ascii=False))
        assert (table["rows"], table["columns"]) == (2, 5), table
        assert table["cells"] == [["Sicherung Büro", "/bin/true", "14.12.2030 13:05", "1 Tag", "-v"],
                                  ["Bericht €", "/bin/echo", "15.12.2030 08:00", "2 Stunden Montag", "x"]]
        assert table["columnDescriptions"] == ["Beschreibung", "Programm", "Ausführung", "Zyklus", "Parameter"]
        assert table["rowDescriptions"] == ["ausgeschaltet", "eingeschaltet"]
        assert table["rowHeaders"] == ["ausgeschaltet", "eingeschaltet"], table
        print("the grid reads as a table")
        tarvimo.kill()
        return 0


if __name__ == "__main__":
    sys.exit(main())
