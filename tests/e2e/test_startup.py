# SPDX-License-Identifier: GPL-3.0-or-later
"""Start-up of the real binary: the window, the defaults in the store, the first skin, F10."""

import os

import harness
import solver
from harness import SKIN_A, SKIN_B, TITLE


class StartUpTest(harness.GameTestCase):
    def expected_defaults(self, start):
        return {
            "InstDir": (1, start + "/"),
            "SkinPath": (1, start + "/skin/"),
            "Pos1Name": (1, "Varlek"),
            "Pos1Xod": (4, 29),
            "Pos2Name": (1, ""),
            "Pos2Xod": (4, 50),
            "Pos3Name": (1, ""),
            "Pos3Xod": (4, 75),
        }

    def assert_plays_with_stored_folders(self, game, start):
        """The game shows SKIN_A solved with the defaults of a first start from `start` in its
        store, has the focus and ends on F10."""
        self.assertEqual(game.wait_board(SKIN_A, solver.SOLVED), solver.SOLVED)
        self.assertEqual(game.store_values()[1], self.expected_defaults(start))
        self.assert_focus(game.window, "the main window")
        game.key("F10")
        self.assertEqual(game.wait_exit(), 0)

    def test_first_start_fills_the_store_and_shows_the_solved_first_skin(self):
        start = os.path.join(self.tmp, "start")
        self.copy_shipped(start, "skin")
        self.copy_shipped(start, "sound")
        game = self.launch(start)

        self.assertEqual(self.display.run("xdotool", "getwindowname", str(game.window)).strip(),
                         TITLE)
        self.assert_focus(game.window, "the main window")
        x, y, width, height = game.window_geometry
        self.assertEqual(width, harness.CLIENT_WIDTH)
        self.assertTrue(10 <= game.menu_height <= 60, "menu bar %d px high" % game.menu_height)

        keys, values = game.store_values()
        self.assertEqual(keys, [harness.STORE_KEY])
        self.assertEqual(values, self.expected_defaults(start))

        pictures = [harness.read_bmp(os.path.join(start, "skin", "%d.bmp" % cell))
                    for cell in range(1, harness.CELLS + 1)]

        def differences(shot):
            """{cell: its first points that differ from its picture}."""
            found = {}
            for cell, (w, h, rows) in enumerate(pictures, start=1):
                ox, oy = harness.cell_origin(cell)
                # Each picture is drawn stretched to the CELL x CELL cell.
                wrong = [(x, y) for y in range(harness.CELL) for x in range(harness.CELL)
                         if game.client_pixel(shot, ox + x, oy + y)
                         != rows[y * h // harness.CELL][x * w // harness.CELL]]
                if (w, h) != (harness.CELL, harness.CELL):
                    wrong = [p for p in wrong if p in ((34, 34), (30, 38), (38, 30))]
                if wrong:
                    found[cell] = wrong[:5]
            return found

        # The window may be shown a little before it is drawn.
        shots = [None]

        def drawn():
            shots[0] = game.screenshot()
            return not differences(shots[0])

        harness.wait_until(drawn, harness.WAIT_TIMEOUT)
        shot = shots[0]
        for cell, wrong in differences(shot).items():
            self.assertEqual(wrong, [], "cell %d differs from %d.bmp" % (cell, cell))
        # The one-pixel lines around the cells show the window's background.
        background = game.client_pixel(shot, 0, 0)
        # The lines: every PITCH pixels across, the last one on the right; along, down to the
        # status line, which begins where the last line below the cells would be.
        along = range(0, harness.STATUS_TOP, 5)
        lines = [(x, y) for x in range(0, harness.BOARD_SIDE, harness.PITCH) for y in along]
        lines += [(x, y) for y in range(0, harness.STATUS_TOP, harness.PITCH) for x in along]
        self.assertEqual([p for p in lines if game.client_pixel(shot, *p) != background], [])

        game.key("F10")
        self.assertEqual(game.wait_exit(), 0)
        self.display.wait_window_gone(TITLE)

    def test_second_start_from_another_folder_keeps_the_stored_folders(self):
        first = self.make_start_folder(SKIN_A, "first")
        game = self.launch(first)
        self.assert_focus(game.window, "the main window")
        self.assertEqual(game.wait_board(SKIN_A, solver.SOLVED), solver.SOLVED)
        game.key("F10")
        self.assertEqual(game.wait_exit(), 0)
        self.display.wait_window_gone(TITLE)

        second = self.make_start_folder(SKIN_B, "second")
        game = self.launch(second)
        # The skin comes from the stored SkinPath of the first start, not from this folder.
        self.assert_plays_with_stored_folders(game, first)

    def test_a_start_from_a_removed_folder_stores_no_folder(self):
        """The current directory removed before the start has no name: the first start tells it
        in a box and stores no folders (never "/"), so that a later start from a real folder
        stores that one; a start from a removed folder after that plays with the stored folders."""
        removed = ["sh", "-c", 'mkdir removed && cd removed && rmdir ../removed && exec "$0" "$@"']
        start = self.make_start_folder(SKIN_A)
        game = self.launch(start, wrapper=removed)
        self.assertTrue(self.display.is_dialog(game.window), "no box: " + game.output())
        self.display.xdotool("windowfocus", "--sync", str(game.window))
        game.key("Return")
        main = harness.wait_until(game.other_windows, harness.WAIT_TIMEOUT)
        self.assertTrue(main, "no main window after the box")
        self.display.xdotool("windowfocus", "--sync", str(main[0]))
        game.key("F10")
        self.assertEqual(game.wait_exit(), 0)
        self.display.wait_window_gone(TITLE)
        values = game.store_values()[1] if os.path.exists(game.store_path) else {}
        self.assertNotIn("InstDir", values)
        self.assertNotIn("SkinPath", values)

        game = self.launch(start)
        self.assert_plays_with_stored_folders(game, start)
        self.display.wait_window_gone(TITLE)

        game = self.launch(start, wrapper=removed)
        self.assertFalse(self.display.is_dialog(game.window))
        self.assert_plays_with_stored_folders(game, start)
