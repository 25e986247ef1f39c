# SPDX-License-Identifier: GPL-3.0-or-later
"""Windows under a window manager: outer frames centred as the frame is known, and the skin
maker's file dialog leaving nothing behind, on screen or at work."""

import os
import re
import sqlite3
import subprocess
import sys
import time

import harness
import solver
from harness import SKIN_A

SCREEN = (1024, 768)
# As a pattern for xdotool's search.
MAKER = re.escape("Создать шкуру ???")

# A download into a folder: files appear, grow and are renamed and removed, as fast as they can.
DOWNLOAD = r"""
import os, sys, time
folder, seconds = sys.argv[1], float(sys.argv[2])
end = time.monotonic() + seconds
n = 0
while time.monotonic() < end:
    part = os.path.join(folder, "download-%d.part" % n)
    with open(part, "wb") as f:
        f.write(b"x" * 4096)
    os.rename(part, part[:-len(".part")])
    if n >= 50:
        os.remove(os.path.join(folder, "download-%d" % (n - 50)))
    n += 1
"""


def cpu_seconds(pid):
    """User and system time of a running process so far."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rpartition(")")[2].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def inotify_watches(pid):
    """The inotify watches the process holds, over all its inotify descriptors."""
    watches = 0
    for fd in os.listdir("/proc/%d/fd" % pid):
        try:
            if os.readlink("/proc/%d/fd/%s" % (pid, fd)) != "anon_inode:inotify":
                continue
            with open("/proc/%d/fdinfo/%s" % (pid, fd)) as f:
                watches += sum(line.startswith("inotify wd:") for line in f)
        except OSError:
            continue
    return watches


def centre(rect):
    """The centre as Qt's QRect::center() gives it."""
    x, y, w, h = rect
    return x + (w - 1) // 2, y + (h - 1) // 2


class CentringChecks:
    """The checks of centred frames, under any window manager's frames."""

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

    def assert_frames_centred(self):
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
        return game


class TitleBarOnlyTest(CentringChecks, harness.WindowManagerTestCase):
    """A window manager whose frames have a title bar and no borders: the frame's left edge is
    the client area's own, and still each outer frame is centred."""

    title_bar_only = True

    def test_frames_are_centred(self):
        game = self.assert_frames_centred()
        out = self.display.run("xprop", "-id", str(game.window), "_NET_FRAME_EXTENTS")
        left, right, top, bottom = [int(v) for v in
                                    out.partition("=")[2].replace(",", " ").split()]
        self.assertEqual((left, right, bottom), (0, 0, 0), out)
        self.assertGreater(top, 0, out)


class WindowManagerTest(CentringChecks, harness.WindowManagerTestCase):
    def test_frames_are_centred(self):
        self.assert_frames_centred()

    def assert_stays(self, window, what, seconds=2.0):
        """The window's frame stays where it is now for `seconds` (longer than any watcher of
        the program's own looks after a window that has just been mapped)."""
        start = self.display.frame(window)
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            now = self.display.frame(window)
            self.assertEqual(now, start, "%s jumped from where it was put" % what)
            time.sleep(0.05)
        return start

    def move_soon_after_mapping(self, window, tool, to):
        """Moves the window 0.25 s after it was mapped, as a player dragging it at once does,
        and waits until the move shows (the window manager may put the frame or the client area
        at the point asked for)."""
        time.sleep(0.25)
        if tool == "xdotool":
            self.display.xdotool("windowmove", str(window), str(to[0]), str(to[1]))
        else:
            self.display.run("wmctrl", "-i", "-r", str(window), "-e", "0,%d,%d,-1,-1" % to)

        def arrived():
            frame = self.display.frame(window)
            return frame and to in (frame[:2], self.display.geometry(window)[:2])

        self.assertTrue(harness.wait_until(arrived, 5), "the window moved to %r with %s is at %r"
                        % (to, tool, self.display.frame(window)))

    def test_a_window_moved_right_after_it_opened_stays_where_it_was_put(self):
        harness.skip_unless_installed(self, harness.missing("wmctrl"))
        game = self.launch(self.make_start_folder(SKIN_A))
        self.move_soon_after_mapping(game.window, "xdotool", (40, 30))
        main = self.assert_stays(game.window, "the main window")
        self.assert_focus(game.window, "the main window")

        game.key("F1")
        dialog = self.display.wait_window("Правила игры")
        self.move_soon_after_mapping(dialog, "wmctrl", (500, 400))
        self.assert_stays(dialog, "the rules dialog")
        self.assertEqual(self.display.frame(game.window), main, "the main window moved")

    def stacking(self):
        """The managed windows from the bottom of the stack to its top."""
        out = self.display.run("xprop", "-root", "_NET_CLIENT_LIST_STACKING", check=False)
        _, _, values = out.partition("#")
        return [int(v, 16) for v in values.replace(",", " ").split()]

    def test_an_error_while_a_dialog_opens_is_shown_in_front_of_it(self):
        game = self.launch(self.make_start_folder(SKIN_A))
        self.assert_focus(game.window, "the main window")
        cases = [
            ("F4", harness.SKIN_DIALOG,
             "UPDATE value SET type = 4, data = 7 WHERE name = 'SkinPath'"),
            ("F5", "Таблица рекордов", "DELETE FROM value WHERE name = 'Pos1Xod'"),
        ]
        for key, title, spoil in cases:
            db = sqlite3.connect(game.store_path, timeout=5)
            with db:
                db.execute(spoil)
            db.close()
            game.key(key)

            def box():
                boxes = game.other_windows()
                return boxes[0] if boxes else None

            shown = harness.wait_until(box, 10)
            self.assertTrue(shown, "%s: no error box" % key)
            dialogs = self.display.find_windows(title)
            self.assertTrue(dialogs, "%s: the error box came before the dialog %r" % (key, title))
            stack = self.stacking()
            self.assertLess(stack.index(dialogs[0]), stack.index(shown),
                            "%s: the error box is not in front of the dialog" % key)
            self.assert_focus(shown, "the error box of %s" % key)
            game.key("Return")
            self.assert_focus(dialogs[0], "the dialog %r after its error box" % title)
            game.key("Escape")
            self.display.wait_window_gone(title)
            self.assert_focus(game.window, "the main window after %r" % title)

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
        tiles = [os.path.join(folder, "%d.bmp" % n) for n in range(1, harness.CELLS + 1)]
        written = harness.wait_until(lambda: all(os.path.exists(t) for t in tiles),
                                     harness.WAIT_TIMEOUT)
        self.assertTrue(written, "one click on OK wrote no skin: %r" %
                        (os.listdir(folder) if os.path.isdir(folder) else "no folder"))
        # Square tiles of the picture's shorter side over the board's side.
        self.assertEqual(harness.read_bmp(tiles[0])[:2], (80 // harness.SIDE, 80 // harness.SIDE))
        self.display.wait_window_gone(MAKER)

    def test_a_busy_folder_costs_an_open_maker_nothing(self):
        """Once a picture has been chosen, the maker window stays open while the folder it was
        chosen from keeps changing (a download): the closed dialog watches nothing there, and the
        game spends no more than while the folder is quiet."""
        start = self.make_start_folder(SKIN_A)
        downloads = os.path.join(self.tmp, "downloads")
        os.makedirs(downloads)
        for n in range(300):
            with open(os.path.join(downloads, "file-%03d.txt" % n), "w") as f:
                f.write("a file of a downloads folder\n")
        picture = os.path.join(downloads, "cat.bmp")
        harness.write_bmp(picture, 120, 80, lambda x, y: (x * 2, y * 3, 90))
        game = self.launch(start)
        self.assert_focus(game.window, "the main window")
        watches_before = inotify_watches(game.process.pid)
        maker = self.open_maker(game)
        mx, my, _, _ = self.display.geometry(maker)
        self.display.xdotool("mousemove", str(mx + 140), str(my + 308), "click", "1")  # Открыть
        dialog = harness.wait_until(
            lambda: (self.display.focused_window() not in (None, maker, game.window)
                     and self.display.focused_window()), harness.WAIT_TIMEOUT)
        self.assertTrue(dialog, "the open dialog did not get the focus")
        game.type_text(picture)
        game.key("Return")
        self.assertTrue(harness.wait_until(lambda: self.display.focused_window() == maker,
                                           harness.WAIT_TIMEOUT),
                        "the focus did not come back to the skin maker")
        # The focus comes back as the dialog hides, a moment before the maker deletes it.
        harness.wait_until(lambda: inotify_watches(game.process.pid) == watches_before,
                           harness.WAIT_TIMEOUT)
        self.assertEqual(inotify_watches(game.process.pid), watches_before,
                         "the closed open dialog still watches folders")

        seconds = 3.0
        before = cpu_seconds(game.process.pid)
        time.sleep(seconds)
        quiet = cpu_seconds(game.process.pid) - before
        download = subprocess.Popen([sys.executable, "-c", DOWNLOAD, downloads, str(seconds)])
        before = cpu_seconds(game.process.pid)
        _, status, usage = os.wait4(download.pid, 0)
        busy = cpu_seconds(game.process.pid) - before
        download.returncode = os.waitstatus_to_exitcode(status)
        self.assertEqual(download.returncode, 0, "the download stopped")
        writer = usage.ru_utime + usage.ru_stime
        # The game's share against the writer's own time, measured in the same run.
        self.assertLessEqual(busy - quiet, 0.1 * writer,
                             "the game spent %.2f s while the folder changed, %.2f s while it was "
                             "quiet; the download itself %.2f s" % (busy, quiet, writer))
        self.assertTrue(self.display.find_windows(MAKER), "the skin maker closed")

    def open_maker(self, game):
        game.key("alt", "Right", "Down", "Down", "Down", "Return")
        maker = self.display.wait_window(MAKER)
        self.assert_focus(maker, "the skin maker")
        return maker

    def test_arrows_in_the_open_dialog_move_no_tile(self):
        start = self.make_start_folder(SKIN_A)
        game = self.launch(start)
        self.assert_focus(game.window, "the main window")
        board = self.deal(game, SKIN_A)
        maker = self.open_maker(game)
        mx, my, _, _ = self.display.geometry(maker)
        self.display.xdotool("mousemove", str(mx + 140), str(my + 308), "click", "1")  # Открыть
        dialog = harness.wait_until(
            lambda: (self.display.focused_window() not in (None, maker, game.window)
                     and self.display.focused_window()), 10)
        self.assertTrue(dialog, "the open dialog did not get the focus")
        # Each arrow would move a tile somewhere, and with the blank's picture gone each move
        # would fail.
        blank = os.path.join(start, "skin", "%d.bmp" % solver.BLANK)
        os.rename(blank, blank + ".away")
        game.key("Tab", "Down", "Up", "Right", "Left", "Down", "Up")
        time.sleep(0.5)
        self.assertEqual(self.display.focused_window(), dialog, "the open dialog went away")
        os.rename(blank + ".away", blank)
        game.key("Escape")
        # Nothing was chosen: the dialog and the maker close, and the board shows again.
        self.display.wait_window_gone(MAKER)
        self.assertEqual(game.wait_board(SKIN_A, board), board, "arrows in the dialog moved tiles")

        maker = self.open_maker(game)
        key = "Left" if solver.source_cell(board, "Left") else "Right"
        game.key(key)
        time.sleep(0.3)
        game.key("Escape")
        self.display.wait_window_gone(MAKER)
        moved = solver.apply_move(board, key)
        self.assertEqual(game.wait_board(SKIN_A, moved), moved, "%s in the skin maker" % key)
