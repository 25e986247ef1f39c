# SPDX-License-Identifier: GPL-3.0-or-later
"""The side of the game's board, read from game/Board.h: the one place where the Python tests and
scripts learn it. Everything they know of the board's size (cells, rows, pixels, files) is
derived from SIDE."""

import os
import re
import tempfile
import unittest

BOARD_H = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "game",
                       "Board.h")
# The one definition of the side, exactly as the header spells it.
SIDE_PATTERN = re.compile(r"^constexpr int kSide = ([0-9]+);$", re.MULTILINE)
# The largest side a board can have (kMaxSide): a tile number is a byte.
MAX_SIDE = 15


def read_side(path=BOARD_H):
    """kSide from the header at `path`; fails naming the file when the header does not define it
    once as `constexpr int kSide = N;` with N from 2 to MAX_SIDE."""
    with open(path, encoding="utf-8") as f:
        found = SIDE_PATTERN.findall(f.read())
    if len(found) != 1:
        raise RuntimeError("%s: expected one line `constexpr int kSide = N;`, found %d"
                           % (os.path.normpath(path), len(found)))
    side = int(found[0])
    if not 2 <= side <= MAX_SIDE:
        raise RuntimeError("%s: kSide = %d is outside 2 to %d"
                           % (os.path.normpath(path), side, MAX_SIDE))
    return side


SIDE = read_side()
CELLS = SIDE * SIDE


def check_reader(test, reader, name, cases):
    """Runs `reader` on a header named `name` holding each case's text: (what, text, expected),
    where an expected None means the reader must fail naming the file. Shared by the readers of
    the game's sources."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, name)
        for what, text, expected in cases:
            with test.subTest(what):
                with open(path, "w", encoding="utf-8") as f:
                    f.write(text)
                if expected is None:
                    with test.assertRaisesRegex(RuntimeError, re.escape(path)):
                        reader(path)
                else:
                    test.assertEqual(reader(path), expected)


class BoardSideTest(unittest.TestCase):
    def test_reads_the_one_strict_definition_and_refuses_anything_else(self):
        header = ("namespace game {\n\n// The side of the game's board in cells.\n%s\n"
                  "// The largest side a board can have: a tile number is a byte.\n"
                  "constexpr int kMaxSide = 15;\n")
        cases = [
            ("side 4", header % "constexpr int kSide = 4;", 4),
            ("side 5", header % "constexpr int kSide = 5;", 5),
            ("the largest side", header % "constexpr int kSide = 15;", 15),
            ("no definition", header % "", None),
            ("two definitions", header % "constexpr int kSide = 4;\nconstexpr int kSide = 5;", None),
            ("a comment after it", header % "constexpr int kSide = 4;  // cells", None),
            ("indented", header % "  constexpr int kSide = 4;", None),
            ("a name for a number", header % "constexpr int kSide = kMaxSide;", None),
            ("side 1", header % "constexpr int kSide = 1;", None),
            ("side 16", header % "constexpr int kSide = 16;", None),
        ]
        check_reader(self, read_side, "Board.h", cases)


if __name__ == "__main__":
    unittest.main()
