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
