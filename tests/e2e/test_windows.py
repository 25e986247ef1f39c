"""Windows under a window manager: outer frames centred as the frame is known, and the skin
maker's file dialog leaving nothing behind."""

import os
import re
import shutil
import time

import harness
from harness import SKIN_A

SCREEN = (1024, 768)
# As a pattern for xdotool's search.
MAKER = re.escape("Создать шкуру ???")


def centre(rect):
    """The centre as Qt's QRect::center() gives it."""
    x, y, w, h = rect
    return x + (w - 1) // 2, y + (h - 1) // 2


class WindowManagerTest(harness.GameTestCase):
    def setUp(self):
        super().setUp()
        missing = [tool for tool in ("openbox", "xprop", "xwininfo") if shutil.which(tool) is None]
        if missing:
            self.skipTest("not installed: " + ", ".join(missing))
        self.display.start_window_manager(os.path.join(self.tmp, "wm-config"))

    def wait_centred(self, window, target, what, timeout=harness.WAIT_TIMEOUT):
        """Waits for the frame of `window` to settle with its centre on `target` (1 pixel off at
        most) and to stay there; returns the frame."""
        seen = [None]

        def check():
            seen[0] = self.display.frame(window)
            if seen[0] is None:
                return False
            cx, cy = centre(seen[0])
            return abs(cx - target[0]) <= 1 and abs(cy - target[1]) <= 1

        if not harness.wait_until(check, timeout):
            self.fail("%s: frame %r, centre %r, expected centre %r"
                      % (what, seen[0], seen[0] and centre(seen[0]), target))
        time.sleep(0.3)
        self.assertEqual(self.display.frame(window), seen[0], "%s moved again" % what)
        return seen[0]

    def test_frames_are_centred(self):
        game = self.launch(self.make_start_folder(SKIN_A))
        self.assert_focus(game.window, "the main window")
        main = self.wait_centred(game.window, centre((0, 0) + SCREEN), "the main window")
        self.display.save_png(os.path.join(self.tmp, "main.png"))

        # Each dialog opens over the main window's frame; the menu is worked from the keyboard.
        openers = [
            ("Правила игры", ["F1"]),
            ("О программе", ["alt", "Right", "Right", "Down", "Down", "Return"]),
            ("Таблица рекордов", ["F5"]),
            (harness.SKIN_DIALOG, ["F4"]),
        ]
        for title, keys in openers:
            game.key(*keys)
            dialog = self.display.wait_window(title)
            self.wait_centred(dialog, centre(main), title)
            self.assert_focus(dialog, title)
            game.key("Escape" if title in ("Таблица рекордов", harness.SKIN_DIALOG) else "alt+F4")
            self.display.wait_window_gone(title)
            self.assert_focus(game.window, "the main window after %s" % title)

        game.key("alt", "Right", "Down", "Down", "Down", "Return")
        maker = self.display.wait_window(MAKER)
        self.wait_centred(maker, centre(main), "the skin maker")

    def test_file_dialog_leaves_nothing_behind(self):
        start = self.make_start_folder(SKIN_A)
        pictures = os.path.join(self.tmp, "pictures")
        os.makedirs(pictures)
        picture = os.path.join(pictures, "cat.bmp")
        harness.write_bmp(picture, 120, 80, lambda x, y: (x * 2, y * 3, 90))
        game = self.launch(start)
        self.assert_focus(game.window, "the main window")
        game.key("alt", "Right", "Down", "Down", "Down", "Return")
        maker = self.display.wait_window(MAKER)
        self.assert_focus(maker, "the skin maker")
        mx, my, _, _ = self.display.geometry(maker)

        def click(x, y):
            self.display.xdotool("mousemove", str(mx + x), str(my + y), "click", "1")

        click(80 + 60, 296 + 12)  # "Открыть *.bmp файл"
        dialog = harness.wait_until(
            lambda: (self.display.focused_window() not in (None, maker, game.window)
                     and self.display.focused_window()), harness.WAIT_TIMEOUT)
        self.assertTrue(dialog, "the open dialog did not get the focus")
        # Typed the way a player types it, so that the name box's completion list shows.
        game.type_text(picture)
        time.sleep(1.0)
        game.key("Return")
        self.assertTrue(harness.wait_until(lambda: self.display.focused_window() == maker,
                                                           harness.WAIT_TIMEOUT),
                        "the focus did not come back to the skin maker")
        time.sleep(0.5)
        shown = self.display.run("xdotool", "search", "--onlyvisible", "--pid",
                                 str(game.process.pid), check=False).split()
        self.assertEqual(sorted(int(w) for w in shown), sorted((game.window, maker)),
                         "something of the open dialog stays on screen")

        click(208 + 37, 296 + 12)  # OK, once
        folder = os.path.join(start, "skin", "cat.bmpSkin")
        tiles = [os.path.join(folder, "%d.bmp" % n) for n in range(1, 17)]
        written = harness.wait_until(lambda: all(os.path.exists(t) for t in tiles),
                                     harness.WAIT_TIMEOUT)
        self.assertTrue(written, "one click on OK wrote no skin: %r" %
                        (os.listdir(folder) if os.path.isdir(folder) else "no folder"))
        self.assertEqual(harness.read_bmp(tiles[0])[:2], (20, 20))
        self.display.wait_window_gone(MAKER)
