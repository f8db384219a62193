"""Prints what xlrd reads of master forms, one JSON object per file, one per line.

Usage: python3 master_facts.py FILE...
"""
import json
import sys

import xlrd


def facts(path):
    book = xlrd.open_workbook(path, formatting_info=True)
    sheet = book.sheet_by_index(0)
    names = {}
    for n in book.name_obj_list:
        try:
            shx, shy, r1, r2, c1, c2 = n.result.value[0].coords
        except (AttributeError, IndexError, TypeError):
            continue
        if True:
            names[n.name] = [r1, c1, r2 - 1, c2 - 1]

    def xf(r, c):
        if r < sheet.nrows and c < sheet.ncols:
            return book.xf_list[sheet.cell_xf_index(r, c)]
        return book.xf_list[15]

    def value(r, c):
        if r < sheet.nrows and c < sheet.ncols:
            return sheet.cell_value(r, c)
        return ""

    out = {"file": path, "names": names}
    if "Product" in names:
        r, c = names["Product"][:2]
        out["marker"] = value(r, c)
        out["product_locked"] = xf(r, c).protection.cell_locked
        out["product_hidden"] = xf(r, c).protection.formula_hidden
    area = names.get("Print_Area")
    open_empty, open_content, locked_empty = [], [], 0
    if area:
        for r in range(area[0], area[2] + 1):
            for c in range(area[1], area[3] + 1):
                empty = value(r, c) == ""
                locked = xf(r, c).protection.cell_locked
                if not locked and empty:
                    open_empty.append([r, c])
                elif not locked:
                    open_content.append([r, c])
                elif empty:
                    locked_empty += 1
    out["open_empty"] = open_empty
    out["open_content"] = open_content
    out["locked_empty"] = locked_empty
    for key in ("SalesTaxPct", "SalesTaxAmt", "Address1", "Address2"):
        if key in names:
            r, c = names[key][:2]
            out[key] = value(r, c)
            out[key + "_locked"] = xf(r, c).protection.cell_locked
    return out


for f in sys.argv[1:]:
    try:
        print(json.dumps(facts(f)))
    except Exception as e:  # one broken file must not hide the others
        print(json.dumps({"file": f, "error": str(e)}))
