# SPDX-License-Identifier: GPL-3.0-or-later
"""Dealing with F2 and moving tiles with real arrow keys and clicks."""

import time

import harness
import solver
from harness import SKIN_A, SKIN_B


def neighbours(cell):
    side = harness.SIDE
    row, col = divmod(cell - 1, side)
    found = []
    for dr, dc in ((-1, 0), (1, 0), (0, -1), (0, 1)):
        if 0 <= row + dr < side and 0 <= col + dc < side:
            found.append(side * (row + dr) + col + dc + 1)
    return found


class PlayTest(harness.GameTestCase):
    def setUp(self):
        super().setUp()
        self.game = self.launch(self.make_start_folder(SKIN_A))
        self.assert_focus(self.game.window, "the main window")

    def press_and_expect(self, board, *keys):
        """Presses the keys and waits for the board that the move rules give."""
        expected = solver.apply_moves(board, keys)
        self.game.key(*keys)
        self.assertEqual(self.game.wait_board(SKIN_A, expected), expected, "after %s" % (keys,))
        return expected

    def test_F2_deals_and_each_arrow_key_makes_its_move(self):
        game = self.game
        self.assertEqual(game.wait_board(SKIN_A, solver.SOLVED), solver.SOLVED)
        # Before the first game the keys change nothing.
        game.key("Right", "Down")
        time.sleep(0.5)
        self.assertEqual(game.read_board(SKIN_A), solver.SOLVED)
        status_before = game.status_pixels()

        board = self.deal(game, SKIN_A)
        self.assertTrue(solver.is_solvable(board))

        # Every key once where it moves a tile, then a key against the border, made visible by
        # an effective move after it.
        for key in ("Left", "Up", "Right", "Down", "Right", "Up"):
            if solver.source_cell(board, key) is not None:
                board = self.press_and_expect(board, key)
        blocked = [k for k in solver.MOVES if solver.source_cell(board, k) is None]
        if not blocked:
            board = self.press_and_expect(board, *["Down"] * (harness.SIDE - 1))
            blocked = ["Down"]
        free = next(k for k in solver.MOVES if solver.source_cell(board, k) is not None)
        board = self.press_and_expect(board, blocked[0], free)

        changed = harness.wait_until(lambda: game.status_pixels() != status_before,
                                     harness.WAIT_TIMEOUT)
        self.assertTrue(changed, "the status line did not change after the deal")

    def test_a_click_moves_only_a_tile_next_to_the_blank(self):
        game = self.game
        board = self.deal(game, SKIN_A)
        for round_ in range(3):
            blank = solver.blank_index(board) + 1
            near = neighbours(blank)
            far = [c for c in range(1, harness.CELLS + 1) if c != blank and c not in near]
            # Clicks on the blank and on a far tile do nothing; the click on a neighbour that
            # follows them shows that they were handled.
            for variant, cell in enumerate((blank, far[round_ % len(far)], near[0])):
                game.click(cell, variant)
            expected = list(board)
            expected[blank - 1], expected[near[0] - 1] = board[near[0] - 1], solver.BLANK
            expected = tuple(expected)
            self.assertEqual(game.wait_board(SKIN_A, expected), expected, "round %d" % round_)
            board = expected

    def test_another_skin_chosen_during_a_game_shows_the_same_board(self):
        game = self.game
        other_skin = self.tmp + "/dark/"
        SKIN_B.write(other_skin)
        board = self.deal(game, SKIN_A)

        self.choose_skin(game, other_skin)
        self.assertEqual(game.wait_board(SKIN_B, board), board)
        self.assertEqual(game.store_values()[1]["SkinPath"], (1, other_skin))

        # Play goes on, drawn from the new folder.
        self.assert_focus(game.window, "the main window after the choose-skin dialog")
        key = next(k for k in solver.MOVES if solver.source_cell(board, k) is not None)
        board = solver.apply_move(board, key)
        game.key(key)
        self.assertEqual(game.wait_board(SKIN_B, board), board)
