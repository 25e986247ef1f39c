# SPDX-License-Identifier: GPL-3.0-or-later
"""The key hook under real X: each press is one move, in the main window and in a dialog; the menu
bar's keyboard mode takes the keys only while it lasts, and every Alt begins it anew."""

import time

import harness
import solver
from harness import SKIN_A


def roomy_key(board, horizontal):
    """A key whose direction leaves room for at least two moves, so a doubled press would show."""
    row, col = divmod(solver.blank_index(board), harness.SIDE)
    if horizontal:
        return "Left" if col <= harness.SIDE - 3 else "Right"
    return "Up" if row <= harness.SIDE - 3 else "Down"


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


class DealtGameTestCase(harness.WindowManagerTestCase):
    """A game under openbox with a dealt board, its window holding the keyboard focus."""

    def setUp(self):
        super().setUp()
        self.game = self.launch(self.make_start_folder(SKIN_A))
        self.assert_focus(self.game.window, "the main window")
        self.board = self.deal(self.game, SKIN_A)

    def about_box_from_the_keyboard(self):
        """Chooses "О программе" with the keys and closes the box with Alt+F4."""
        self.game.key("alt", "Right", "Right", "Down", "Down", "Return")
        about = self.display.wait_window("О программе")
        self.assert_focus(about, "the About box")
        self.game.key("alt+F4")
        self.display.wait_window_gone("О программе")
        self.assert_focus(self.game.window, "the main window")


class MenuBarPointerTest(DealtGameTestCase):
    """A pointer resting on a menu title under a window manager: the menu bar takes the keys only
    while it is worked from the keyboard."""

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
        self.about_box_from_the_keyboard()
        self.point_at_first_title()
        self.expect_moves(self.keys_that_move(), "pointer on the title after a menu command")

    def test_a_resting_pointer_never_takes_the_arrows(self):
        self.point_at_first_title()
        self.expect_moves(self.keys_that_move(), "pointer on the title")


class MenuBarAltTest(DealtGameTestCase):
    """Every Alt toggles the menu bar's keyboard mode, whatever ended the mode before: the Alt and
    Down after it drop the first menu down instead of moving a tile."""

    def menus(self):
        """The menus dropped down: the game's visible windows other than its main window."""
        return [w for w in self.display.class_windows(harness.APP_ID) if w != self.game.window]

    def escape_menu_and_mode(self, what):
        """Esc closes the open menu and a second Esc ends the keyboard mode. The second goes only
        once the menu has gone: an open menu holds the keyboard until the game has closed it, and
        a key pressed before that reaches the closing menu and is lost, which leaves the mode on
        when the game is slow (the next Alt would end it instead of beginning it)."""
        self.game.key("Escape")
        self.assertTrue(harness.wait_until(lambda: not self.menus(), harness.WAIT_TIMEOUT),
                        "%s: Esc left a menu open" % what)
        self.game.key("Escape")

    def check_alt_after(self, commands, deals=False):
        """Runs the xdotool `commands`, which move no tile (or choose "Новая игра" when `deals`);
        then Alt and Down drop a menu down, twice, and once the mode has ended, an arrow is a move
        and F2 deals a new game."""
        game = self.game
        if commands:
            self.display.xdotool(*commands)
        if deals:
            self.board = game.wait_new_board(SKIN_A, self.board)
        time.sleep(0.3)
        self.assertEqual(game.read_board(SKIN_A), self.board, "the keys moved a tile")
        self.assertEqual(self.menus(), [], "a menu stayed open")
        for round in (1, 2):
            game.key("alt", "Down")
            self.assertTrue(harness.wait_until(self.menus, harness.WAIT_TIMEOUT),
                            "round %d: Alt and Down dropped no menu down" % round)
            self.escape_menu_and_mode("round %d" % round)
            self.assertEqual(game.wait_board(SKIN_A, self.board), self.board,
                             "round %d: Alt and Down moved a tile" % round)
        key = roomy_key(self.board, False)
        moved = solver.apply_move(self.board, key)
        game.key(key)
        self.assertEqual(game.wait_board(SKIN_A, moved), moved, "%s moved no tile" % key)
        self.deal(game, SKIN_A, moved)

    def test_alt_shows_the_first_title_highlighted(self):
        """In the default style, where a title is marked only as its menu drops down, Alt alone
        highlights the first title, the way its open menu does, and Esc takes it away."""
        game = self.game
        x, y, _, _ = self.display.geometry(game.window)
        title = (x + 2, y + 2, 36, game.menu_height - 4)  # inside "Игра"

        plain = game.screenshot().region(*title)
        game.key("alt")
        self.assertTrue(harness.wait_until(lambda: game.screenshot().region(*title) != plain,
                                           harness.WAIT_TIMEOUT),
                        "after Alt the first title is drawn as before")
        highlighted = game.screenshot().region(*title)
        game.key("Escape")
        self.assertTrue(harness.wait_until(lambda: game.screenshot().region(*title) == plain,
                                           harness.WAIT_TIMEOUT),
                        "after Esc the first title stays highlighted")
        game.key("alt", "Down")
        self.assertTrue(harness.wait_until(self.menus, harness.WAIT_TIMEOUT),
                        "Alt and Down dropped no menu down")
        # The menu shows before the bar is drawn again for it.
        self.assertTrue(harness.wait_until(
            lambda: game.screenshot().region(*title) == highlighted, harness.WAIT_TIMEOUT),
                        "the title of the open menu looks unlike the keyboard mode's")
        self.escape_menu_and_mode("the open menu")
        self.assertTrue(harness.wait_until(lambda: game.screenshot().region(*title) == plain,
                                           harness.WAIT_TIMEOUT),
                        "after Esc Esc the first title stays highlighted")

    def test_alt_after_alt_and_escape(self):
        self.check_alt_after(["key", "--delay", "30", "alt", "Escape"])

    def test_alt_after_alt_and_alt(self):
        self.check_alt_after(["key", "--delay", "30", "alt", "alt"])

    def test_alt_after_a_command_chosen_from_the_keyboard(self):
        self.check_alt_after(["key", "--delay", "30", "alt", "Down", "Return"], deals=True)

    def test_alt_after_alt_held_with_arrows(self):
        keys = [roomy_key(self.board, True), roomy_key(self.board, False)]
        self.check_alt_after(["keydown", "alt", "key", "--delay", "30"] + keys + ["keyup", "alt"])

    def test_alt_after_alt_arrow_presses(self):
        keys = ["alt+" + roomy_key(self.board, True), "alt+" + roomy_key(self.board, False)]
        self.check_alt_after(["key", "--delay", "30"] + keys)

    def test_alt_after_a_dialog_chosen_from_the_keyboard(self):
        self.about_box_from_the_keyboard()
        self.check_alt_after([])
