# SPDX-License-Identifier: GPL-3.0-or-later
"""Two copies of the game running at once on one store: each wins in turn while both stay open,
and the store ends up with both records."""

import sqlite3

import harness
import solver
from harness import SKIN_A, TITLE
from test_win import table_after_win

NAME_DIALOG = "Введите имя"
# Records that any won game beats, so that both wins enter the table whatever their length.
EARLIER = [("Early", 500), ("Middle", 600), ("Late", 700)]


class TwoGamesTest(harness.GameTestCase):
    def launch_at(self, start, x, y):
        """Starts a game and moves its window to (x, y), so that two games can be seen side by
        side; the game's window is the one of that name that was not there before."""
        known = set(self.display.find_windows(TITLE))
        game = self.launch(start)
        window = harness.wait_until(
            lambda: (harness.ended(game.process)
                     or next(iter(set(self.display.find_windows(TITLE)) - known), None)),
            harness.START_TIMEOUT)
        self.assertIsInstance(window, int, "the second game's window did not appear: %s"
                              % (window or "none within %g s" % harness.START_TIMEOUT))
        game.window = window
        self.display.xdotool("windowmove", "--sync", str(window), str(x), str(y))
        harness.wait_until(lambda: self.display.geometry(window)[:2] == (x, y),
                           harness.WAIT_TIMEOUT)
        gx, gy, width, height = self.display.geometry(window)
        self.assertEqual((gx, gy), (x, y), "the window did not move")
        game.window_geometry = (gx, gy, width, height)
        game.menu_height = height - harness.CLIENT_HEIGHT
        game.origin = (gx, gy + game.menu_height)
        return game

    def focus(self, game):
        self.display.xdotool("windowfocus", "--sync", str(game.window))
        self.assert_focus(game.window, "the game's main window")

    def win(self, game, name):
        """Deals, solves with key presses, types the name into the record dialog; returns the
        number of moves."""
        self.focus(game)
        board = self.deal(game, SKIN_A)
        keys = solver.solve(board, good_enough=60)
        self.assertGreaterEqual(len(keys), 1)
        self.display.xdotool("key", "--delay", "20", *keys, timeout=60)
        dialog = self.display.wait_window(NAME_DIALOG)
        self.assert_focus(dialog, "the name dialog")
        game.type_text(name)
        game.key("Return")
        self.display.wait_window_gone(NAME_DIALOG)
        self.assert_game_over(game, SKIN_A)
        return len(keys)

    def stored_table(self, game):
        values = game.store_values()[1]
        return [(values["Pos%dName" % n][1], values["Pos%dXod" % n][1]) for n in (1, 2, 3)]

    def test_both_games_record_into_one_store(self):
        start = self.make_start_folder(SKIN_A)
        first = self.launch_at(start, 40, 120)
        second = self.launch_at(start, 560, 120)
        self.assertEqual(first.store_path, second.store_path)
        self.assertEqual(first.wait_board(SKIN_A, solver.SOLVED), solver.SOLVED)
        self.assertEqual(second.wait_board(SKIN_A, solver.SOLVED), solver.SOLVED)

        db = sqlite3.connect(first.store_path, timeout=5)
        with db:
            for n, (name, moves) in enumerate(EARLIER, start=1):
                db.execute("UPDATE value SET data = ? WHERE name = ?", (name, "Pos%dName" % n))
                db.execute("UPDATE value SET data = ? WHERE name = ?", (moves, "Pos%dXod" % n))
        db.close()

        expected = list(EARLIER)
        for game, name in ((first, "Ann 'A'; 1"), (second, 'Bob "B"; 2')):
            moves = self.win(game, name)
            expected = table_after_win(expected, name, moves)
            self.assertIn((name, moves), expected)
            harness.wait_until(lambda: self.stored_table(game) == expected, harness.WAIT_TIMEOUT)
            self.assertEqual(self.stored_table(game), expected)
        # The table keeps the best three: both wins and the best of the earlier records.
        self.assertEqual(expected[2], EARLIER[0])

        # Both go on: the first deals again after the second's record.
        for game in (first, second):
            self.assertIsNone(game.process.poll(), "a game ended")
        self.focus(first)
        self.deal(first, SKIN_A, solver.SOLVED)
        self.assertEqual(self.stored_table(second), expected)

        for game in (first, second):
            self.focus(game)
            game.key("F10")
            self.assertEqual(game.wait_exit(), 0)
        self.display.wait_window_gone(TITLE)
