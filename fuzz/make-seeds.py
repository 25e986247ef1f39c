#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes starting inputs for the fuzz targets into OUTDIR/picture and OUTDIR/store.

Pictures: one kind byte (0 a tile, 1 a JPEG, 2 an icon, 3 a bitmap for the skin maker) and the
file: BMPs of every layout the decoder reads, the end-of-game JPEG, icons of 32 and 8 bits.
Stores: small settings files with the program's tables and values of every type.
"""

import os
import sqlite3
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def bmp(width, height, bits, pixels, table=(), compression=0, masks=None, core=False):
    if core:
        header = struct.pack("<IHHHH", 12, width, height, 1, bits)
        colours = b"".join(struct.pack("<BBB", b, g, r) for r, g, b in table)
    else:
        size = 124 if masks else 40
        header = struct.pack("<IiiHHIIiiII", size, width, height, 1, bits, compression,
                             len(pixels), 2835, 2835, len(table), 0)
        if masks:
            header += struct.pack("<IIII", *masks) + b"\0" * (size - 56)
        colours = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in table)
    offset = 14 + len(header) + len(colours)
    return struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset) + header + colours \
        + pixels


def rows(width, height, bits, value):
    row = (width * bits + 31) // 32 * 4
    return bytes(value(i) & 0xff for i in range(row * height))


def icon(width, height, bits, pixels, table=()):
    dib = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, bits, 0, 0, 0, 0, len(table), 0)
    dib += b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in table)
    mask = bytes(((width + 31) // 32 * 4) * height)
    data = dib + pixels + mask
    entry = struct.pack("<BBBBHHII", width, height, len(table), 0, 1, bits, len(data), 22)
    return struct.pack("<HHH", 0, 1, 1) + entry + data


def pictures():
    three = [(200, 0, 0), (0, 200, 0), (0, 0, 200)]
    yield "bmp24", 0, bmp(5, 4, 24, rows(5, 4, 24, lambda i: i * 7))
    yield "bmp32", 0, bmp(3, -2, 32, rows(3, 2, 32, lambda i: i * 13))
    yield "bmp8", 0, bmp(7, 3, 8, rows(7, 3, 8, lambda i: i), three)
    yield "bmp4", 0, bmp(9, 2, 4, rows(9, 2, 4, lambda i: i * 17), three)
    yield "bmp1", 0, bmp(17, 3, 1, rows(17, 3, 1, lambda i: i * 37), three[:1])
    yield "core8", 0, bmp(4, 4, 8, rows(4, 4, 8, lambda i: i), three, core=True)
    yield "rle8", 0, bmp(6, 4, 8, bytes([2, 1, 0, 2, 2, 1, 2, 2, 0, 0, 0, 3, 3, 1, 9, 0, 0, 1]),
                        three, compression=1)
    yield "rle4", 0, bmp(5, 3, 4, bytes([3, 0x12, 0, 0, 0, 3, 0x3f, 0x10, 0, 2, 1, 1, 1, 0x33,
                                         0, 1]), three, compression=2)
    yield "bmp16", 0, bmp(3, 2, 16, rows(3, 2, 16, lambda i: i * 29), compression=3,
                          masks=(0xf800, 0x07e0, 0x001f, 0))
    yield "bmp32alpha", 3, bmp(2, 2, 32, rows(2, 2, 32, lambda i: i * 41), compression=3,
                               masks=(0xff0000, 0xff00, 0xff, 0xff000000))
    with open(os.path.join(HERE, "..", "assets", "gameover.jpg"), "rb") as f:
        yield "gameover", 1, f.read()
    yield "icon32", 2, icon(4, 4, 32, rows(4, 4, 32, lambda i: i * 11))
    yield "icon8", 2, icon(4, 4, 8, rows(4, 4, 8, lambda i: i * 3), three)


def stores(folder):
    values = {
        "full": [("InstDir", 1, "/start/"), ("SkinPath", 1, "/start/skin/"),
                 ("Pos1Name", 1, "Varlek"), ("Pos1Xod", 4, 29), ("Pos2Name", 1, ""),
                 ("Pos2Xod", 4, 50), ("Pos3Name", 1, ""), ("Pos3Xod", 4, 75)],
        "odd": [("InstDir", 4, 7), ("SkinPath", 3, b"\x01\x02"), ("Pos1Name", 2, b"a\0b"),
                ("Pos1Xod", 4, b"\x01\x02\x03"), ("Pos2Xod", 4, b"\x01\x02\x03\x04\x05"),
                ("Pos3Xod", 1, "75"), ("Pos3Name", 1, None)],
        "empty": [],
    }
    for name, rows_ in values.items():
        path = os.path.join(folder, name)
        if os.path.exists(path):
            os.remove(path)
        db = sqlite3.connect(path)
        db.execute("PRAGMA page_size=512")
        db.execute("CREATE TABLE key(path TEXT PRIMARY KEY)")
        db.execute("CREATE TABLE value(key TEXT NOT NULL REFERENCES key(path) ON DELETE CASCADE, "
                   "name TEXT NOT NULL, type INTEGER NOT NULL, data, PRIMARY KEY(key, name))")
        db.execute("INSERT INTO key VALUES('Software\\Tolvex')")
        db.executemany("INSERT INTO value VALUES('Software\\Tolvex', ?, ?, ?)", rows_)
        db.commit()
        db.execute("VACUUM")
        db.close()


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make-seeds.py OUTDIR")
    out = sys.argv[1]
    os.makedirs(os.path.join(out, "picture"), exist_ok=True)
    os.makedirs(os.path.join(out, "store"), exist_ok=True)
    for name, kind, data in pictures():
        with open(os.path.join(out, "picture", name), "wb") as f:
            f.write(bytes([kind]) + data)
    stores(os.path.join(out, "store"))


if __name__ == "__main__":
    main()
