# SPDX-License-Identifier: GPL-3.0-or-later
"""The key hook under real X: each press is one move, in the main window and in a dialog."""

import time

import harness
import solver
from harness import SKIN_A


def roomy_key(board, horizontal):
    """A key whose direction leaves room for at least two moves, so a doubled press would show."""
    e = solver.blank_index(board)
    if horizontal:
        return "Left" if e % 4 <= 1 else "Right"
    return "Up" if e // 4 <= 1 else "Down"


class KeyHookTest(harness.GameTestCase):
    def test_one_press_is_one_move(self):
        game = self.launch(self.make_start_folder(SKIN_A))
        self.assert_focus(game.window, "the main window")
        board = self.deal(game, SKIN_A)

        for press, horizontal in enumerate((True, False, True, False)):
            key = roomy_key(board, horizontal)
            once = solver.apply_move(board, key)
            self.assertNotEqual(solver.apply_move(once, key), once)
            game.key(key)
            seen = game.wait_board(SKIN_A, once)
            self.assertEqual(seen, once, "press %d of %s" % (press, key))
            time.sleep(0.3)
            self.assertEqual(game.read_board(SKIN_A), once, "press %d of %s" % (press, key))
            board = once

        # Inside the modal choose-skin dialog the press reaches the hook once as well.
        game.key("F4")
        dialog = self.display.wait_window(harness.SKIN_DIALOG)
        self.assert_focus(dialog, "the choose-skin dialog")
        key = roomy_key(board, True)
        once = solver.apply_move(board, key)
        game.key(key)
        time.sleep(0.3)
        game.key("Escape")
        self.display.wait_window_gone(harness.SKIN_DIALOG)
        self.assertEqual(game.wait_board(SKIN_A, once), once, "%s inside the dialog" % key)
        self.assertEqual(game.store_values()[1]["SkinPath"][1], game.start_dir + "/skin/")


class MenuBarPointerTest(harness.WindowManagerTestCase):
    """A pointer resting on a menu title under a window manager: the menu bar takes the keys only
    while it is worked from the keyboard."""

    def setUp(self):
        super().setUp()
        self.game = self.launch(self.make_start_folder(SKIN_A))
        self.assert_focus(self.game.window, "the main window")
        self.board = self.deal(self.game, SKIN_A)

    def point_at_first_title(self):
        """Moves the pointer onto "Игра" (from a point beside it, so that the move is seen)."""
        x, y, _, _ = self.display.geometry(self.game.window)
        y += self.game.menu_height // 2
        self.display.xdotool("mousemove", str(x + 12), str(y), "mousemove", str(x + 16), str(y))

    def expect_moves(self, keys, what):
        """Each key in turn is one move on the board, and no menu opens over it."""
        for key in keys:
            expected = solver.apply_move(self.board, key)
            self.game.key(key)
            seen = self.game.wait_board(SKIN_A, expected)
            self.assertEqual(seen, expected, "%s: %s moved no tile as it should" % (what, key))
            self.board = expected

    def keys_that_move(self):
        """Left or Right, then Up or Down, then the two ways back: each one moves a tile."""
        horizontal = roomy_key(self.board, True)
        vertical = roomy_key(self.board, False)
        return [horizontal, vertical, solver.OPPOSITE[horizontal], solver.OPPOSITE[vertical]]

    def test_after_alt_and_a_click_on_the_board_the_arrows_move_tiles(self):
        game = self.game
        self.point_at_first_title()
        game.key("alt")
        # While the menu bar holds the keyboard, the arrows walk it and move no tile.
        game.key("Right", "Left")
        time.sleep(0.5)
        self.assertEqual(game.read_board(SKIN_A), self.board, "arrows in the menu bar moved tiles")
        blank = solver.blank_index(self.board) + 1
        game.click(blank)
        self.point_at_first_title()
        self.expect_moves(self.keys_that_move(), "pointer on the title after Alt and a click")
        # And so it stays for the rest of the session.
        self.expect_moves(self.keys_that_move(), "a second round")

    def test_after_alt_and_escape_the_arrows_move_tiles(self):
        self.point_at_first_title()
        self.game.key("alt")
        time.sleep(0.3)
        self.game.key("Escape")
        self.point_at_first_title()
        self.expect_moves(self.keys_that_move(), "pointer on the title after Alt and Esc")

    def test_after_a_command_chosen_from_the_keyboard_the_arrows_move_tiles(self):
        self.game.key("alt", "Right", "Right", "Down", "Down", "Return")
        about = self.display.wait_window("О программе")
        self.assert_focus(about, "the About box")
        self.game.key("alt+F4")
        self.display.wait_window_gone("О программе")
        self.assert_focus(self.game.window, "the main window")
        self.point_at_first_title()
        self.expect_moves(self.keys_that_move(), "pointer on the title after a menu command")

    def test_a_resting_pointer_never_takes_the_arrows(self):
        self.point_at_first_title()
        self.expect_moves(self.keys_that_move(), "pointer on the title")
