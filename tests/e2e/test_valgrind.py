# SPDX-License-Identifier: GPL-3.0-or-later
"""The real game under valgrind's memcheck with tiles whose pixels point past their colour table
and run-length coded tiles that skip pixels: starting, drawing the board, new games and moves
read no memory the game does not own and use no undefined value."""

import os
import re
import struct

import harness
from harness import TITLE

HERE = os.path.dirname(os.path.abspath(__file__))
BLACK = (0, 0, 0)
SIDE = 8  # every tile is 8 x 8 pixels, stretched to the cell


def bmp(bits, table, pixels, compression=0):
    """A BMP of SIDE x SIDE with the 40-byte header, `table` as its colour table, rows as given."""
    header = struct.pack("<IiiHHIIiiII", 40, SIDE, SIDE, 1, bits, compression, len(pixels), 2835,
                         2835, len(table), 0)
    colours = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in table)
    offset = 14 + len(header) + len(colours)
    return (struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset) + header + colours +
            pixels)


def colour(table, index):
    """The colour an index shows: black past the table."""
    return table[index] if index < len(table) else BLACK


def indexed(bits, table, index_of):
    """An uncompressed tile; index_of(x, y) with y from the top.

    Returns the file and the colours it shows, rows from the top."""
    row_bytes = (SIDE * bits + 31) // 32 * 4
    data = b""
    for y in range(SIDE - 1, -1, -1):
        value = 0
        for x in range(SIDE):
            value = value << bits | index_of(x, y)
        row = value << (row_bytes * 8 - SIDE * bits)
        data += row.to_bytes(row_bytes, "big")
    rows = [[colour(table, index_of(x, y)) for x in range(SIDE)] for y in range(SIDE)]
    return bmp(bits, table, data), rows


def run_length(bits, table, first, second):
    """A run-length coded tile that skips pixels in every way the codes allow. From the bottom:
    row 0 a run over the whole row and its end of line; row 1 a run of 3, then an end of line;
    row 2 skipped by a delta of (2, 1), after which a run of 4 fills row 3 from x = 2; row 4 four
    pixels in absolute mode, one past the table, then a run past the table; then the end of the
    picture. Skipped pixels show index 0."""
    if bits == 8:
        codes = [SIDE, first, 0, 0, 3, second, 0, 0, 0, 2, 2, 1, 4, first, 0, 0,
                 0, 4, second, 200, first, second, 4, 250, 0, 1]
        absolute = [second, 200, first, second]
        run_past = 250
    else:
        pair = first << 4 | second
        codes = [SIDE, pair, 0, 0, 3, second << 4 | second, 0, 0, 0, 2, 2, 1,
                 4, first << 4 | first, 0, 0, 0, 4, second << 4 | 15, first << 4 | second,
                 4, 0xee, 0, 1]
        absolute = [second, 15, first, second]
        run_past = 14
    bottom_up = [[0] * SIDE for _ in range(SIDE)]
    bottom_up[0] = [first if bits == 8 or x % 2 == 0 else second for x in range(SIDE)]
    bottom_up[1][:3] = [second] * 3
    bottom_up[3][2:6] = [first] * 4
    bottom_up[4] = absolute + [run_past] * 4
    rows = [[colour(table, i) for i in bottom_up[SIDE - 1 - y]] for y in range(SIDE)]
    return bmp(bits, table, bytes(codes), compression=1 if bits == 8 else 2), rows


def tiles():
    """A (file, rows) pair for each tile, each tile in colours of its own."""
    made = []
    for n in range(harness.CELLS):
        base = ((n * 15 + 30) % 256, (255 - n * 12) % 256, (n * 53) % 256)
        table = [base, (200, n * 9 % 256, 40), (40, 90, (250 - n * 7) % 256), (250, 250, n * 3)]
        kind = n % 5
        if kind == 0:
            made.append(indexed(8, table[:2], lambda x, y: (x * 37 + y * 11) % 256))
        elif kind == 1:
            made.append(indexed(4, table[:3], lambda x, y: (x + y * 3) % 16))
        elif kind == 2:
            made.append(indexed(1, table[:1], lambda x, y: (x + y) % 2))
        elif kind == 3:
            made.append(run_length(8, table, 1, 2))
        else:
            made.append(run_length(4, table, 3, 1))
    return made


def memcheck_errors(log):
    """The error summary's count, or None when the log has none."""
    found = re.findall(r"ERROR SUMMARY: (\d+) errors", log)
    return int(found[-1]) if found else None


class MemcheckTest(harness.GameTestCase):
    def setUp(self):
        harness.skip_unless_installed(self, harness.missing("valgrind"))
        super().setUp()

    def test_hostile_tiles_read_only_memory_of_their_own(self):
        start = os.path.join(self.tmp, "start")
        skin = os.path.join(start, "skin")
        os.makedirs(skin)
        made = tiles()
        for n, (data, _) in enumerate(made, start=1):
            with open(os.path.join(skin, "%d.bmp" % n), "wb") as f:
                f.write(data)
        self.copy_shipped(start, "sound")
        log = os.path.join(self.tmp, "memcheck.log")
        wrapper = ["valgrind", "--tool=memcheck", "--leak-check=no", "--error-exitcode=99",
                   "--suppressions=" + os.path.join(HERE, "valgrind.supp"),
                   "--log-file=" + log]
        game = self.launch(start, wrapper=wrapper, window_timeout=120)
        self.assert_focus(game.window, "the main window")

        # The solved board shows each tile as decoded: indices past the table black, skipped
        # pixels in the table's first colour.
        def wrong_pixels():
            shot = game.screenshot()
            wrong = []
            for cell, (_, rows) in enumerate(made, start=1):
                ox, oy = harness.cell_origin(cell)
                for y in range(SIDE):
                    for x in range(SIDE):
                        px = ox + (2 * x + 1) * harness.CELL // (2 * SIDE)
                        py = oy + (2 * y + 1) * harness.CELL // (2 * SIDE)
                        seen = game.client_pixel(shot, px, py)
                        if seen != rows[y][x]:
                            wrong.append((cell, x, y, seen, rows[y][x]))
            return wrong

        harness.wait_until(lambda: not wrong_pixels(), 30, interval=0.5)
        wrong = wrong_pixels()

        # New games and moves load and draw the tiles again in other cells.
        for keys in (["F2"], ["Left", "Up", "Right", "Down"], ["F2"], ["Up", "Left"]):
            game.key(*keys)
        game.key("F10")
        status = game.wait_exit(timeout=120)
        with open(log, encoding="utf-8", errors="replace") as f:
            report = f.read()
        self.assertIsNotNone(memcheck_errors(report), "memcheck wrote no summary:\n" + report)
        self.assertEqual(memcheck_errors(report), 0, report)
        self.assertEqual(status, 0, report)
        self.assertEqual(wrong[:5], [], "cell, x, y, shown, expected")
        self.display.wait_window_gone(TITLE)
