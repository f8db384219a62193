"""Makes the damaged-file corpus from a sound Excel 5/7 file written by our engine.

Usage: python3 make_damaged.py GOOD.xls OUTDIR [BIFF8.xls]
The sound file's "Book" stream is found in the file by its BOF and patched in place, so the
compound file around it stays sound and the damage reaches the record reader.
"""
import os
import struct
import sys

good_path, out = sys.argv[1], sys.argv[2]
good = open(good_path, "rb").read()
os.makedirs(out, exist_ok=True)


def put(name, data):
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)


start = good.index(b"\x09\x08\x08\x00\x00\x05\x05\x00")


def records():
    pos = start
    while True:
        typ, length = struct.unpack_from("<HH", good, pos)
        if typ == 0 and length == 0:
            return
        yield pos, typ, length
        pos += 4 + length


def patched(changes):
    data = bytearray(good)
    for off, raw in changes:
        data[off:off + len(raw)] = raw
    return bytes(data)


def first(typ, nth=0):
    hits = [r for r in records() if r[1] == typ]
    return hits[nth]


put("empty.xls", b"")
put("not-compound.xls", b"Item,Qty\nPaper,10\n")
put("zip-container.xls", b"PK\x03\x04" + b"\x00" * 600)
put("cut-header.xls", good[:300])
put("cut-half.xls", good[: len(good) // 2])
put("compound-signature-only.xls", good[:8] + b"\xff" * 1024)
bof = first(0x0809)
put("biff4-bof.xls", patched([(bof[0], struct.pack("<H", 0x0409))]))
put("unknown-version.xls", patched([(bof[0] + 4, struct.pack("<H", 0x0300))]))
put("no-globals.xls", patched([(bof[0] + 6, struct.pack("<H", 0x0010))]))
cp = first(0x0042)
put("encrypted.xls", patched([(cp[0], struct.pack("<H", 0x002F))]))
bs = first(0x0085)
put("sheet-outside.xls", patched([(bs[0] + 4, struct.pack("<I", 0x7FFFFFF0))]))
put("sheet-misplaced.xls", patched([(bs[0] + 4, struct.pack("<I", 3))]))
xf = first(0x00E0)
put("record-overrun.xls", patched([(xf[0] + 2, struct.pack("<H", 0xFFFF))]))
label = first(0x0204)
put("label-overrun.xls", patched([(label[0] + 4 + 6, struct.pack("<H", 0x4000))]))
fm = first(0x0006)
put("formula-overrun.xls", patched([(fm[0] + 4 + 20, struct.pack("<H", 0x7000))]))
eof = [r for r in records() if r[1] == 0x000A]
put("globals-without-eof.xls", patched([(eof[0][0], struct.pack("<H", 0x00FC))]))
last = eof[-1]
put("sheet-without-eof.xls", patched([(last[0], b"\x00\x02\x0e\x00")]))
if len(sys.argv) > 3:
    put("excel97-workbook.xls", open(sys.argv[3], "rb").read())
