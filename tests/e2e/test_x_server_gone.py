# SPDX-License-Identifier: GPL-3.0-or-later
"""The X server going away under a running game: during play and while the name dialog is open.
The game ends with status 1, the store file stays whole and a record confirmed before stays."""

import signal
import sqlite3

import harness
import solver
from harness import SKIN_A
from test_win import DEFAULT_PLACES

NAME_DIALOG = "Введите имя"
PLAYER = "Before the end"
# The longest win played: it takes the first or the second place of the default table, and the
# board solved again two moves later still beats the default second place's count, which stays.
LONGEST = DEFAULT_PLACES[1][1] - 2


class XServerGoneTest(harness.GameTestCase):
    def kill_x_server(self, game):
        self.display.process.send_signal(signal.SIGKILL)
        self.display.process.wait(10)
        self.assertEqual(game.wait_exit(20), 1, game.output())

    def assert_store_whole(self, game):
        db = sqlite3.connect("file:%s?mode=ro" % game.store_path, uri=True, timeout=5)
        try:
            self.assertEqual(db.execute("PRAGMA integrity_check").fetchall(), [("ok",)])
        finally:
            db.close()
        return game.store_values()[1]

    def win(self, game):
        """Deals until the solution is short enough that two more moves still earn a place,
        plays it and returns the number of moves."""
        _, keys = self.deal_short(game, SKIN_A, LONGEST, tries=10)
        game.display.xdotool(*[arg for key in keys for arg in ("key", key)], timeout=60)
        return len(keys)

    def test_during_play(self):
        game = self.launch(self.make_start_folder())
        self.assert_focus(game.window, "the main window")
        board = self.deal(game, SKIN_A)
        key = "Up" if solver.source_cell(board, "Up") else "Down"
        game.key(key)
        game.wait_board(SKIN_A, solver.apply_move(board, key))
        self.kill_x_server(game)
        values = self.assert_store_whole(game)
        self.assertEqual(values["Pos1Xod"], (4, 29))

    def test_during_the_name_dialog(self):
        game = self.launch(self.make_start_folder())
        self.assert_focus(game.window, "the main window")
        moves = self.win(game)
        dialog = self.display.wait_window(NAME_DIALOG)
        self.assert_focus(dialog, "the name dialog")
        game.type_text(PLAYER)
        game.key("Return")
        self.display.wait_window_gone(NAME_DIALOG)
        place = 1 if moves <= 29 else 2
        stored = ("Pos%dName" % place, "Pos%dXod" % place)
        harness.wait_until(lambda: game.store_values()[1].get(stored[0]) == (1, PLAYER), 5)

        # A move away and back solves the hidden board again and asks for a name once more.
        self.assert_focus(game.window, "the main window after the name dialog")
        game.key("Right", "Left")
        self.display.wait_window(NAME_DIALOG)
        self.kill_x_server(game)
        values = self.assert_store_whole(game)
        self.assertEqual(values[stored[0]], (1, PLAYER))
        self.assertEqual(values[stored[1]], (4, moves))
