# SPDX-License-Identifier: GPL-3.0-or-later
"""A whole game won with real keys and clicks, the record it earns, the record table, a new skin."""

import os

import harness
import solver
from harness import SKIN_A, SKIN_B, TITLE

NAME_DIALOG = "Введите имя"
RECORD_TABLE = "Таблица рекордов"
PLAYER = "Ada O'Hara; 7"
DEFAULT_PLACES = [("Varlek", 29), ("", 50), ("", 75)]


def table_after_win(table, name, moves):
    """The record table after a win: the result enters the first place whose count is not
    smaller, the results from there on move down one place and the last one falls off."""
    for place, (_, count) in enumerate(table):
        if count >= moves:
            return table[:place] + [(name, moves)] + table[place:-1]
    return list(table)


class WinTest(harness.GameTestCase):
    def play(self, game, board, keys, first_index):
        """Plays the keys, every third move as a click on the tile that slides."""
        commands = []
        for i, key in enumerate(keys, start=first_index):
            if i % 3 == 2:
                commands += game.click_commands(solver.source_cell(board, key), i)
            else:
                commands += ["key", key]
            board = solver.apply_move(board, key)
        game.display.xdotool(*commands, timeout=60)
        return board

    def test_won_game_enters_the_record_table_and_a_new_skin_is_taken(self):
        start = self.make_start_folder(SKIN_A)
        other_skin = os.path.join(self.tmp, "skins", "dark") + "/"
        SKIN_B.write(other_skin)
        game = self.launch(start)
        self.assert_focus(game.window, "the main window")

        # Deal until the solution found is short enough to enter the default table.
        board, keys = self.deal_short(game, SKIN_A)

        half = len(keys) // 2
        board = self.play(game, board, keys[:half], 0)
        self.assertEqual(game.wait_board(SKIN_A, board), board, "after %d moves" % half)
        board = self.play(game, board, keys[half:], half)
        self.assertEqual(board, solver.SOLVED)

        # The win covers the board with GAME OVER and asks for the name.
        dialog = self.display.wait_window(NAME_DIALOG)
        self.assert_game_over(game, SKIN_A, [self.display.geometry(dialog)])
        self.assert_focus(dialog, "the name dialog")
        game.type_text(PLAYER)
        game.key("Return")
        self.display.wait_window_gone(NAME_DIALOG)
        self.assert_game_over(game, SKIN_A)

        records = table_after_win(DEFAULT_PLACES, PLAYER, len(keys))
        self.assertIn((PLAYER, len(keys)), records)
        expected = {}
        for n, (name, count) in enumerate(records, start=1):
            expected["Pos%dName" % n] = (1, name)
            expected["Pos%dXod" % n] = (4, count)

        def stored_records():
            values = game.store_values()[1]
            return {k: v for k, v in values.items() if k.startswith("Pos")}

        harness.wait_until(lambda: stored_records() == expected, harness.WAIT_TIMEOUT)
        self.assertEqual(stored_records(), expected)

        # The record table opens over the main window and closes with Escape.
        self.assert_focus(game.window, "the main window after the name dialog")
        game.key("F5")
        table = self.display.wait_window(RECORD_TABLE)
        self.assert_focus(table, "the record table")
        x, y, w, h = self.display.geometry(table)

        def colours():
            shot = game.screenshot()
            return {shot.pixel(px, py) for px in range(x, x + w, 3) for py in range(y, y + h, 3)}

        shown = harness.wait_until(lambda: len(colours()) > 2, harness.WAIT_TIMEOUT)
        self.assertTrue(shown, "the record table shows nothing")
        game.key("Escape")
        self.display.wait_window_gone(RECORD_TABLE)

        # A second skin, typed into the choose-skin dialog, is stored and drawn.
        self.assert_focus(game.window, "the main window after the record table")
        self.choose_skin(game, other_skin)
        self.assertEqual(game.store_values()[1]["SkinPath"], (1, other_skin))
        self.assert_game_over(game, SKIN_B)

        self.assert_focus(game.window, "the main window after the choose-skin dialog")
        board = self.deal(game, SKIN_B, solver.SOLVED)
        self.assertTrue(solver.is_solvable(board))

        game.key("F10")
        self.assertEqual(game.wait_exit(), 0)
        self.display.wait_window_gone(TITLE)
