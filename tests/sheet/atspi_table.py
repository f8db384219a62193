"""Reads the spreadsheet control of a running program through the AT-SPI bus, as a screen
reader would: finds the application by name, its table, and prints the table's size and the
names of a few cells.

Usage: python3 atspi_table.py APPNAME ROW,COL...
"""
import sys
import time

import pyatspi


def find_table(acc, depth=0):
    if acc is None or depth > 12:
        return None
    if acc.getRole() == pyatspi.ROLE_TABLE:
        return acc
    for i in range(acc.childCount):
        found = find_table(acc.getChildAtIndex(i), depth + 1)
        if found:
            return found
    return None


def main():
    app_name = sys.argv[1]
    deadline = time.time() + 20
    table = None
    while table is None and time.time() < deadline:
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == app_name:
                table = find_table(app)
        if table is None:
            time.sleep(0.3)
    if table is None:
        print("no table")
        return 2
    t = table.queryTable()
    print("table %s rows>=%d cols>=%d" % (table.name, t.nRows, t.nColumns))
    for pair in sys.argv[2:]:
        r, c = (int(x) for x in pair.split(","))
        cell = t.getAccessibleAt(r, c)
        print("cell %d,%d %s %r" % (r, c, cell.getRoleName(), cell.name))
    print("column 2 %s" % t.getColumnDescription(2))
    return 0


sys.exit(main())
