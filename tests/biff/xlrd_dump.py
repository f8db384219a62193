"""Prints what xlrd reads from Excel workbooks, one JSON object per file, one per line.

Usage: python3 xlrd_dump.py FILE...
A file xlrd cannot read gives {"file": ..., "error": "..."}.
"""
import json
import os
import sys

import xlrd


def font_info(book, index):
    f = book.font_list[index]
    return {"name": f.name, "height": f.height, "bold": bool(f.bold), "italic": bool(f.italic),
            "underline": f.underline_type, "struck": bool(f.struck_out), "colour": f.colour_index}


def xf_info(book, xf_index):
    xf = book.xf_list[xf_index]
    fmt = book.format_map.get(xf.format_key)
    b = xf.border
    return {
        "locked": xf.protection.cell_locked,
        "hidden": xf.protection.formula_hidden,
        "format": fmt.format_str if fmt else None,
        "font": font_info(book, xf.font_index),
        "halign": xf.alignment.hor_align,
        "valign": xf.alignment.vert_align,
        "wrap": xf.alignment.text_wrapped,
        "rotation": xf.alignment.rotation,
        "borders": [b.left_line_style, b.right_line_style, b.top_line_style, b.bottom_line_style,
                    b.left_colour_index, b.right_colour_index, b.top_colour_index,
                    b.bottom_colour_index],
        "fill": [xf.background.fill_pattern, xf.background.pattern_colour_index,
                 xf.background.background_colour_index],
    }


def dump(path):
    book = xlrd.open_workbook(path, formatting_info=True, on_demand=False)
    out = {"file": os.path.basename(path), "biff": book.biff_version, "sheets": []}
    names = []
    for n in book.name_obj_list:
        entry = {"name": n.name, "scope": n.scope, "builtin": bool(n.builtin)}
        try:
            res = n.result
            if res is not None and res.kind == xlrd.oREF:
                entry["area"] = [list(r.coords) for r in res.value]
        except Exception:  # noqa: BLE001 - some names are formulas
            pass
        names.append(entry)
    out["names"] = names
    out["palette"] = {str(k): list(v) for k, v in sorted(book.colour_map.items()) if v is not None}
    for sh in book.sheets():
        s = {"name": sh.name, "rows": sh.nrows, "cols": sh.ncols, "cells": [],
             "frozen": [sh.panes_are_frozen, sh.horz_split_pos, sh.vert_split_pos],
             "visibility": sh.visibility,
             "colwidths": {str(k): v.width for k, v in sorted(sh.colinfo_map.items())},
             "rowheights": {str(k): v.height for k, v in sorted(sh.rowinfo_map.items())
                            if v.has_default_height == 0}}
        for r in range(sh.nrows):
            for c in range(sh.ncols):
                cell = sh.cell(r, c)
                if cell.ctype == xlrd.XL_CELL_EMPTY:
                    continue
                value = cell.value
                if isinstance(value, float):
                    value = round(value, 9)
                s["cells"].append([r, c, cell.ctype, value, xf_info(book, cell.xf_index)])
        out["sheets"].append(s)
    return out


for p in sys.argv[1:]:
    try:
        print(json.dumps(dump(p), sort_keys=True))
    except Exception as e:  # noqa: BLE001 - report and go on with the next file
        print(json.dumps({"file": os.path.basename(p), "error": "%s: %s" % (type(e).__name__, e)}))
