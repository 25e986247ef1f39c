# SPDX-License-Identifier: GPL-3.0-or-later
"""A solver for the boards the game deals, at any side, and its own quick tests.

A board is a tuple of side x side tile numbers, cell 1 first, so that its side is the square root
of its length; the highest tile (side x side) is the blank. A move is named after the arrow key
that makes it in the game: the key names the direction in which a tile slides into the blank, so
the blank itself goes the other way.
"""

import heapq
import math
import random
import unittest

from board_side import CELLS, SIDE


def solved(side=SIDE):
    """The solved board of `side`: tiles 1 to side x side in order."""
    return tuple(range(1, side * side + 1))


SOLVED = solved()
BLANK = CELLS

# Where each key takes the blank, as (columns, rows).
MOVES = {
    "Left": (1, 0),
    "Up": (0, 1),
    "Right": (-1, 0),
    "Down": (0, -1),
}
OPPOSITE = {"Left": "Right", "Right": "Left", "Up": "Down", "Down": "Up"}


def side_of(board):
    """The side of a board: the square root of its length."""
    side = math.isqrt(len(board))
    if side < 2 or side * side != len(board):
        raise ValueError("not a square board: %r" % (board,))
    return side


def blank_index(board):
    """The index (cell - 1) of the blank, the board's highest tile."""
    return board.index(len(board))


def source_cell(board, key):
    """The cell (1 to side x side) whose tile the key slides into the blank, or None at the
    border."""
    side = side_of(board)
    e = blank_index(board)
    dx, dy = MOVES[key]
    col, row = e % side + dx, e // side + dy
    if 0 <= col < side and 0 <= row < side:
        return row * side + col + 1
    return None


def apply_move(board, key):
    """The board after one key press; a move against the border leaves it unchanged."""
    s = source_cell(board, key)
    if s is None:
        return tuple(board)
    e = blank_index(board)
    cells = list(board)
    cells[e], cells[s - 1] = cells[s - 1], cells[e]
    return tuple(cells)


def apply_moves(board, keys):
    for key in keys:
        board = apply_move(board, key)
    return board


def is_solvable(board):
    """Whether the moves can take the board to the solved one. Every move swaps the blank with a
    tile, which changes the parity of the board as a permutation and that of the blank's distance
    from its home alike, so the two parities agree exactly on the boards the solved one reaches."""
    side = side_of(board)
    n = len(board)
    inversions = sum(1 for i in range(n) for j in range(i + 1, n) if board[i] > board[j])
    e = blank_index(board)
    distance = (side - 1 - e % side) + (side - 1 - e // side)
    return inversions % 2 == distance % 2


def game_shuffle(rng, steps=None, side=SIDE):
    """A deal as the game makes it: 170 to 229 random key presses from the solved board."""
    if steps is None:
        steps = rng.randrange(150, 210) + 20
    keys = ["Left", "Right", "Up", "Down"]
    board = solved(side)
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
    side = side_of(board)
    blank = len(board)
    total = 0
    rows = [[] for _ in range(side)]
    cols = [[] for _ in range(side)]
    for i, t in enumerate(board):
        if t == blank:
            continue
        g = t - 1
        r, c, gr, gc = i // side, i % side, g // side, g % side
        total += abs(r - gr) + abs(c - gc)
        if r == gr:
            rows[r].append((c, gc))
        if c == gc:
            cols[c].append((r, gr))
    for line in rows + cols:
        line.sort()
        total += _line_conflicts([goal for _, goal in line])
    return total


def _row_conflicts(board, side, row):
    """The linear conflicts of one row of the board."""
    goals = [(t - 1) % side for t in board[row * side:row * side + side]
             if t != len(board) and (t - 1) // side == row]
    return _line_conflicts(goals)


def _column_conflicts(board, side, col):
    """The linear conflicts of one column of the board."""
    goals = [(t - 1) // side for t in board[col::side]
             if t != len(board) and (t - 1) % side == col]
    return _line_conflicts(goals)


def _neighbours(side):
    """For each blank index, the moves from there as (key, index of the tile that slides)."""
    found = []
    for e in range(side * side):
        moves = []
        for key, (dx, dy) in MOVES.items():
            col, row = e % side + dx, e // side + dy
            if 0 <= col < side and 0 <= row < side:
                moves.append((key, row * side + col))
        found.append(moves)
    return found


def _search(start, weight, node_limit):
    """Weighted A*; returns the key list or None when the node limit is reached. The heuristic of
    a next board follows from that of the board before: a move changes the Manhattan distance of
    one tile, and the conflicts only of the two lines across the move that the tile leaves and
    enters (a tile sliding along a row keeps its place among the row's tiles)."""
    side = side_of(start)
    goal = solved(side)
    if start == goal:
        return []
    neighbours = _neighbours(side)
    parents = {start: None}
    costs = {start: 0}
    h = heuristic(start)
    queue = [(weight * h, 0, h, start, blank_index(start))]
    expanded = 0
    while queue:
        _, g, h, board, e = heapq.heappop(queue)
        if g != costs[board]:
            continue
        expanded += 1
        if expanded > node_limit:
            return None
        for key, s in neighbours[e]:
            cells = list(board)
            tile = cells[s]
            cells[e], cells[s] = tile, cells[e]
            nxt = tuple(cells)
            if g + 1 >= costs.get(nxt, 1 << 30):
                continue
            costs[nxt] = g + 1
            parents[nxt] = (board, key)
            if nxt == goal:
                keys = []
                node = nxt
                while parents[node] is not None:
                    node, key = parents[node]
                    keys.append(key)
                return keys[::-1]
            goal_index = tile - 1
            if s // side == e // side:
                axis_goal, old, new = goal_index % side, s % side, e % side
                lines = _column_conflicts
            else:
                axis_goal, old, new = goal_index // side, s // side, e // side
                lines = _row_conflicts
            h_next = (h + abs(new - axis_goal) - abs(old - axis_goal)
                      - lines(board, side, old) - lines(board, side, new)
                      + lines(nxt, side, old) + lines(nxt, side, new))
            heapq.heappush(queue, (g + 1 + weight * h_next, g + 1, h_next, nxt, s))
    raise AssertionError("search space exhausted on a solvable board")


def solve(board, good_enough=0):
    """Key presses that take the board to the solved order.

    Starts with a greedy weight that finds a solution at once and, while the solution is longer
    than good_enough, tries smaller weights within a node budget, keeping the shortest found.
    """
    board = tuple(board)
    side = side_of(board)
    if sorted(board) != list(solved(side)):
        raise ValueError("not a permutation of 1 to %d: %r" % (len(board), board))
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


# The sides the solver's own tests run at: those of the rules' tests and the game's own.
TESTED_SIDES = sorted({3, 4, 5, SIDE})


class SolverTest(unittest.TestCase):
    def check_solves(self, board, good_enough=0):
        keys = solve(board, good_enough)
        self.assertEqual(apply_moves(board, keys), solved(side_of(board)))
        for a, b in zip(keys, keys[1:]):
            self.assertNotEqual(OPPOSITE[a], b, "a move undone at once")
        return keys

    def test_moves_follow_the_key_directions(self):
        # Literal boards of sides 4 and 3, blank in the last cell: Right slides the tile left of
        # it right, Down slides the tile above it down, Left and Up hit the border.
        four, three = solved(4), solved(3)
        cases = [
            ("Right", four, 15, (1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 15)),
            ("Down", four, 12, (1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 16, 13, 14, 15, 12)),
            ("Left", four, None, four),
            ("Up", four, None, four),
            ("Right", three, 8, (1, 2, 3, 4, 5, 6, 7, 9, 8)),
            ("Down", three, 6, (1, 2, 3, 4, 5, 9, 7, 8, 6)),
            ("Left", three, None, three),
            ("Up", three, None, three),
        ]
        for key, board, source, after in cases:
            with self.subTest(key=key, side=side_of(board)):
                self.assertEqual(source_cell(board, key), source)
                self.assertEqual(apply_move(board, key), after)

    def test_solves_boards_near_and_far(self):
        for side in TESTED_SIDES:
            rng = random.Random(20240601)
            goal = solved(side)
            walk60 = goal
            while True:
                walk60 = apply_moves(goal, [rng.choice(list(MOVES)) for _ in range(60)])
                if heuristic(walk60) >= 12:
                    break
            one_away = apply_move(goal, "Right")
            corner = ["Down"] * (side - 1) + ["Right"] * (side - 1)
            cases = [
                ("solved", goal, 0),
                ("one move", one_away, 1),
                ("blank top left", apply_moves(goal, corner), len(corner)),
                ("60 random moves", walk60, None),
                ("a deal", game_shuffle(random.Random(7), side=side), None),
                ("a long deal", game_shuffle(random.Random(11), 229, side), None),
            ]
            for name, board, length in cases:
                with self.subTest(name, side=side):
                    keys = self.check_solves(board)
                    self.assertGreaterEqual(len(keys), heuristic(board))
                    if length is not None:
                        self.assertEqual(len(keys), length)

    def test_deals_are_solved_short_enough_for_the_record_table(self):
        for side in TESTED_SIDES:
            with self.subTest(side=side):
                rng = random.Random(3)
                lengths = [len(self.check_solves(game_shuffle(rng, side=side), 75))
                           for _ in range(8)]
                self.assertLessEqual(max(lengths), 75, lengths)

    def test_rejects_boards_that_cannot_be_solved(self):
        """Boards the moves reach can be solved; two tiles swapped anywhere, wherever the blank
        is, cannot; what is no board of tiles 1 to side x side is refused."""
        for side in TESTED_SIDES:
            rng = random.Random(side)
            goal = solved(side)
            for steps in (0, 1, 2, 7, 40):
                board = apply_moves(goal, [rng.choice(list(MOVES)) for _ in range(steps)])
                tiles = [i for i, t in enumerate(board) if t != len(board)]
                a, b = rng.sample(tiles, 2)
                swapped = list(board)
                swapped[a], swapped[b] = swapped[b], swapped[a]
                with self.subTest(side=side, steps=steps):
                    self.assertTrue(is_solvable(board))
                    self.assertFalse(is_solvable(tuple(swapped)))
                    self.assertRaises(ValueError, solve, tuple(swapped))
            for board in ((2, 1) + goal[2:], (1,) * len(goal), goal[:-1]):
                with self.subTest(side=side, board=board):
                    self.assertRaises(ValueError, solve, board)

    def test_heuristic_is_zero_only_when_solved_and_counts_conflicts(self):
        for side in TESTED_SIDES:
            with self.subTest(side=side):
                goal = solved(side)
                self.assertEqual(heuristic(goal), 0)
                # Tiles 1 and 2 swapped in their own row: Manhattan 2, one conflict adds 2.
                swapped = (2, 1) + goal[2:]
                self.assertEqual(heuristic(swapped), 4)
                # Tiles 1 and side + 1 swapped in their own column: the same.
                column = list(goal)
                column[0], column[side] = column[side], column[0]
                self.assertEqual(heuristic(tuple(column)), 4)


if __name__ == "__main__":
    unittest.main()
