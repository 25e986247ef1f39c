# SPDX-License-Identifier: GPL-3.0-or-later
"""A 15-puzzle solver for the boards the game deals, and its own quick tests.

A board is a tuple of sixteen tile numbers, cell 1 first; tile 16 is the blank. A move is named
after the arrow key that makes it in the game: the key names the direction in which a tile slides
into the blank, so the blank itself goes the other way.
"""

import heapq
import random
import unittest

SOLVED = tuple(range(1, 17))
BLANK = 16

# Blank displacement of each key, as (cell offset, test that the blank may go there).
MOVES = {
    "Left": (1, lambda e: e % 4 != 3),
    "Up": (4, lambda e: e < 12),
    "Right": (-1, lambda e: e % 4 != 0),
    "Down": (-4, lambda e: e >= 4),
}
OPPOSITE = {"Left": "Right", "Right": "Left", "Up": "Down", "Down": "Up"}


def blank_index(board):
    return board.index(BLANK)


def source_cell(board, key):
    """The cell (1 to 16) whose tile the key slides into the blank, or None at the border."""
    e = blank_index(board)
    offset, allowed = MOVES[key]
    return e + offset + 1 if allowed(e) else None


def apply_move(board, key):
    """The board after one key press; a move against the border leaves it unchanged."""
    s = source_cell(board, key)
    if s is None:
        return tuple(board)
    e = blank_index(board)
    cells = list(board)
    cells[e], cells[s - 1] = cells[s - 1], BLANK
    return tuple(cells)


def apply_moves(board, keys):
    for key in keys:
        board = apply_move(board, key)
    return board


def is_solvable(board):
    tiles = [t for t in board if t != BLANK]
    inversions = sum(1 for i in range(15) for j in range(i + 1, 15) if tiles[i] > tiles[j])
    blank_row_from_bottom = 4 - blank_index(board) // 4
    return (inversions + blank_row_from_bottom) % 2 == 1


def game_shuffle(rng, steps=None):
    """A deal as the game makes it: 170 to 229 random key presses from the solved board."""
    if steps is None:
        steps = rng.randrange(150, 210) + 20
    keys = ["Left", "Right", "Up", "Down"]
    board = SOLVED
    for _ in range(steps):
        board = apply_move(board, keys[rng.randrange(4)])
    return board


def _line_conflicts(tiles_goal_pos):
    """Extra cost of one row or column: tiles in their goal line that must pass each other.

    tiles_goal_pos lists, in cell order along the line, the goal position along the line of each
    tile that belongs to it. Each tile removed from the longest increasing subsequence costs two.
    """
    n = len(tiles_goal_pos)
    if n < 2:
        return 0
    best = [1] * n
    for i in range(n):
        for j in range(i):
            if tiles_goal_pos[j] < tiles_goal_pos[i] and best[j] + 1 > best[i]:
                best[i] = best[j] + 1
    return 2 * (n - max(best))


def heuristic(board):
    """Manhattan distance plus linear conflicts: a lower bound of the moves still needed."""
    total = 0
    rows = [[] for _ in range(4)]
    cols = [[] for _ in range(4)]
    for i, t in enumerate(board):
        if t == BLANK:
            continue
        g = t - 1
        r, c, gr, gc = i // 4, i % 4, g // 4, g % 4
        total += abs(r - gr) + abs(c - gc)
        if r == gr:
            rows[r].append((c, gc))
        if c == gc:
            cols[c].append((r, gr))
    for line in rows + cols:
        line.sort()
        total += _line_conflicts([goal for _, goal in line])
    return total


def _search(start, weight, node_limit):
    """Weighted A*; returns the key list or None when the node limit is reached."""
    if start == SOLVED:
        return []
    parents = {start: None}
    costs = {start: 0}
    queue = [(weight * heuristic(start), 0, start)]
    expanded = 0
    while queue:
        _, g, board = heapq.heappop(queue)
        if g != costs[board]:
            continue
        expanded += 1
        if expanded > node_limit:
            return None
        for key in MOVES:
            nxt = apply_move(board, key)
            if nxt == board:
                continue
            if g + 1 >= costs.get(nxt, 1 << 30):
                continue
            costs[nxt] = g + 1
            parents[nxt] = (board, key)
            if nxt == SOLVED:
                keys = []
                node = nxt
                while parents[node] is not None:
                    node, key = parents[node]
                    keys.append(key)
                return keys[::-1]
            heapq.heappush(queue, (g + 1 + weight * heuristic(nxt), g + 1, nxt))
    raise AssertionError("search space exhausted on a solvable board")


def solve(board, good_enough=0):
    """Key presses that take the board to the solved order.

    Starts with a greedy weight that finds a solution at once and, while the solution is longer
    than good_enough, tries smaller weights within a node budget, keeping the shortest found.
    """
    board = tuple(board)
    if sorted(board) != list(SOLVED):
        raise ValueError("not a permutation of 1 to 16: %r" % (board,))
    if not is_solvable(board):
        raise ValueError("board cannot be solved: %r" % (board,))
    best = _search(board, 3.0, 1 << 30)
    for weight in (2.0, 1.5, 1.25):
        if len(best) <= good_enough:
            break
        found = _search(board, weight, 40000)
        if found is not None and len(found) < len(best):
            best = found
    return best


class SolverTest(unittest.TestCase):
    def check_solves(self, board, good_enough=0):
        keys = solve(board, good_enough)
        self.assertEqual(apply_moves(board, keys), SOLVED)
        for a, b in zip(keys, keys[1:]):
            self.assertNotEqual(OPPOSITE[a], b, "a move undone at once")
        return keys

    def test_moves_follow_the_key_directions(self):
        # Blank in cell 16: Right slides cell 15's tile right, Down slides cell 12's tile down,
        # Left and Up hit the border.
        cases = [
            ("Right", 15, (1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 15)),
            ("Down", 12, (1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 16, 13, 14, 15, 12)),
            ("Left", None, SOLVED),
            ("Up", None, SOLVED),
        ]
        for key, source, after in cases:
            with self.subTest(key=key):
                self.assertEqual(source_cell(SOLVED, key), source)
                self.assertEqual(apply_move(SOLVED, key), after)

    def test_solves_boards_near_and_far(self):
        rng = random.Random(20240601)
        walk60 = SOLVED
        while True:
            walk60 = apply_moves(SOLVED, [rng.choice(list(MOVES)) for _ in range(60)])
            if heuristic(walk60) >= 12:
                break
        one_away = apply_move(SOLVED, "Right")
        cases = [
            ("solved", SOLVED, 0),
            ("one move", one_away, 1),
            ("blank top left", apply_moves(SOLVED, ["Down"] * 3 + ["Right"] * 3), 6),
            ("60 random moves", walk60, None),
            ("a deal", game_shuffle(random.Random(7)), None),
            ("a long deal", game_shuffle(random.Random(11), 229), None),
        ]
        for name, board, length in cases:
            with self.subTest(name):
                keys = self.check_solves(board)
                self.assertGreaterEqual(len(keys), heuristic(board))
                if length is not None:
                    self.assertEqual(len(keys), length)

    def test_deals_are_solved_short_enough_for_the_record_table(self):
        rng = random.Random(3)
        lengths = [len(self.check_solves(game_shuffle(rng), 75)) for _ in range(8)]
        self.assertLessEqual(max(lengths), 75, lengths)

    def test_rejects_boards_that_cannot_be_solved(self):
        swapped = (2, 1) + SOLVED[2:]
        for board in (swapped, (1,) * 16):
            with self.subTest(board=board):
                self.assertRaises(ValueError, solve, board)

    def test_heuristic_is_zero_only_when_solved_and_counts_conflicts(self):
        self.assertEqual(heuristic(SOLVED), 0)
        # Tiles 1 and 2 swapped in their own row: Manhattan 2, one conflict adds 2.
        swapped = (2, 1) + SOLVED[2:]
        self.assertEqual(heuristic(swapped), 4)


if __name__ == "__main__":
    unittest.main()
