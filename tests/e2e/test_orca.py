# SPDX-License-Identifier: GPL-3.0-or-later
"""The game played by ear: what the real Orca, with its default settings, speaks for each command.

Runs on a private session bus like test_accessibility; Orca starts after the accessibility bus and
before the game, with its own HOME and XDG folders, and speaks through speech-dispatcher into a
private PulseAudio server's null sink.
"""

import os
import re
import shutil

import harness
import screen_reader
import solver
from harness import SKIN_A
from test_accessibility import (ABOUT, BLANK_NAME, NAME_DIALOG, RECORD_TABLE, RULES, SKIN_DIALOG,
                                SKIN_MAKER, AccessibilityCase, BusCall, board_names, menu_item,
                                place, press, tile_name)


def sentence(text):
    """An utterance as Orca speaks it: it ends a message without a full stop with one."""
    return text if text.endswith(".") else text + "."


def deal_spoken(board):
    side = harness.SIDE
    rows = ["Ряд %d: %s." % (r + 1, ", ".join(tile_name(t) for t in board[side * r:side * (r + 1)]))
            for r in range(side)]
    return "Новая игра. " + " ".join(rows)


def move_spoken(board_after, cell):
    """The tile now in `cell` (1 to harness.CELLS) and its place."""
    return sentence("%s, %s" % (tile_name(board_after[cell - 1]), place(cell)))


class OrcaCase(AccessibilityCase):
    """The game with the real Orca listening."""

    def setUp(self):
        harness.skip_unless_installed(self, screen_reader.missing_tools())
        super().setUp()
        self.reader = screen_reader.ScreenReader(os.path.join(self.tmp, "reader"),
                                                 self.display.env())
        self.addCleanup(self.reader.stop)
        self.reader.start()

    def tearDown(self):
        if os.path.exists(self.reader.debug_path):
            kept = self.artifact_path(".orca.out")
            if kept:
                shutil.copy(self.reader.debug_path, kept)
        super().tearDown()

    def launch_heard(self):
        """Starts the game for the bus and waits until Orca has said the board of its window."""
        game = self.launch_accessible()
        self.reader.wait_heard(lambda text: "Поле" in text, "the board as the window shows")
        return game

    def heard(self, expected, what):
        """The next utterances are exactly `expected`, nothing before it."""
        heard = self.reader.wait_heard(lambda text: text == expected, what)
        self.assertEqual(heard, [expected], "Orca spoke more than %s" % what)


class OrcaTest(OrcaCase):
    def step(self, game, board, how, key):
        """One effective move by key or by the Press action of the tile that slides."""
        source = solver.source_cell(board, key)
        blank = solver.blank_index(board) + 1
        if how == "key":
            game.key(key)
        else:
            press(self.cells[source - 1])
        board = solver.apply_move(board, key)
        return board, blank

    def test_orca_speaks_the_deal_each_move_and_the_win(self):
        # The window comes up with the board.
        game = self.launch_heard()

        board, keys = self.deal_short(game, SKIN_A)
        self.wait_names(board)
        # One utterance per deal: the last deal is the last thing spoken.
        deals = self.reader.wait_heard(lambda text: text == deal_spoken(board), "the deal")
        self.assertTrue(all(text.startswith("Новая игра. Ряд 1: ") for text in deals), deals)

        # The first move by key, the next by Press, and so on to the win.
        moves = 0
        for index, key in enumerate(keys):
            last = index == len(keys) - 1
            if index == 1:
                # Moves that do nothing: a key with no tile to slide (where the blank is at an
                # edge) and a press on the blank. The move after them is the next thing heard.
                idle = [k for k in solver.MOVES if solver.source_cell(board, k) is None]
                if idle:
                    game.key(idle[0])
                press(self.cells[solver.blank_index(board)])
            how = "key" if index % 2 == 0 else "press"
            board, cell = self.step(game, board, how, key)
            moves += 1
            if not last:
                self.heard(move_spoken(board, cell), "move %d by %s %s" % (moves, how, key))
        self.assertEqual(board, solver.SOLVED)

        # The win with the time and the count of the status line, then the name dialog.
        self.wait_status_moves(moves)
        status = self.status_text()
        win = "GAME OVER. %s." % status
        self.assertRegex(win, r"^GAME OVER\. Время игры: \d+:\d\d:\d\d  Количество ходов: %d\.$"
                         % moves)
        # Orca says it as a notification ("уведомление" in a Russian desktop): the name dialog
        # follows at once, and Orca passes over a focus that another follows.
        heard = self.reader.wait_heard(lambda text: text.endswith(win), "the win")
        self.assertEqual(heard, ["notification " + win], "Orca spoke more than the win")
        # The name entry says its caption and its field.
        heard = self.reader.wait_heard(lambda text: NAME_DIALOG in text, "the name dialog")
        self.assertEqual(heard[-1], NAME_DIALOG + " dialog.")
        self.reader.wait_heard(lambda text: text == NAME_DIALOG + " text.", "the name field")
        self.assert_focus(self.display.wait_window(NAME_DIALOG), "the name dialog")
        # Enter keeps the empty name: each typed letter would be echoed.
        game.key("Return")
        self.display.wait_window_gone(NAME_DIALOG)
        # Back in the main window, the board says the win again.
        self.reader.wait_heard(lambda text: text == win, "the win as the window comes back")

        # Orca's status-bar command (Insert+Enter on the keypad, twice) reads the status line.
        game.key("KP_Insert+KP_Enter", "KP_Insert+KP_Enter")
        heard = self.reader.wait_heard(lambda text: status in text, "the status line on demand")
        self.assertIn(status, heard[-1])


def open_by_press(command):
    """Opens a command by its menu item's Press action, as a screen reader's menu gives it."""
    def open_it(test, game):
        item = menu_item(test.frame, command)
        BusCall(lambda: item.queryAction().doAction(0))
    return open_it


def open_by_key(key):
    return lambda test, game: game.key(key)


def refuse_a_skin(test, game):
    """Gives the choose-skin dialog a path without its final "/", which it refuses with its red
    line, the field keeping the focus."""
    game.key("F4")
    test.reader.wait_heard(lambda text: text == SKIN_HINT, "the choose-skin dialog")
    game.key("End", "BackSpace", "Return")


def break_a_tile(test, game):
    """Removes a tile of the skin in play, so that the next deal fails with a box."""
    os.remove(os.path.join(test.start, "skin", "5.bmp"))
    game.key("F2")


RULES_TEXT = ("Необходимо установить цифры в том порядке, в котором они  появляются в момент "
              "запуска программы Перемещение цифр производистся стрелками на клавиатуре или "
              "щелчком мышки по ячейке, которую Вы хотите передвинуть")
ABOUT_TEXT = ("Программа квадрилки Версия:  2.1 С предложениями обращатся: varlek@example.org "
              "www.example.org")
SKIN_HINT = "Необходимо вводить: /XXX/....../XXX/"

# Each window as a player opens it, the lines Orca says as it opens (after whatever the way of
# opening made it say), and the keys that close it. "{start}" is the start folder.
WINDOWS = [
    ("about", open_by_press(ABOUT),
     ["%s dialog %s." % (ABOUT, ABOUT_TEXT)], "alt+F4"),
    ("record table", open_by_key("F5"),
     ["%s dialog 1. Varlek, 29. 2. пусто, 50. 3. пусто, 75." % RECORD_TABLE,
      "Закрыть push button."], "Escape"),
    ("rules", open_by_key("F1"), ["%s dialog %s." % (RULES, RULES_TEXT)], "alt+F4"),
    ("choose skin", open_by_key("F4"),
     ["%s dialog %s" % (SKIN_DIALOG, SKIN_HINT),
      'Введите путь и имя каталога где находятся ".bmp" файлы text.', "{start}/skin.", SKIN_HINT],
     "Escape"),
    ("choose skin's red line", refuse_a_skin, ["notification Ошибка !!! Попробуйте еще раз."],
     "Escape"),
    ("skin maker", open_by_press("Создать шкуру"),
     ["%s frame." % SKIN_MAKER, "Отмена push button."], "alt+F4"),
    ("error box", break_a_tile,
     ["alert Квадрилки.", "Cannot open file {start}/skin/5.bmp.", "OK push button."], "Return"),
]


class OrcaWindowsTest(OrcaCase, harness.WindowManagerTestCase):
    """Every window says what it shows as it opens, with no review command."""

    def test_each_window_is_heard_as_it_opens(self):
        game = self.launch_heard()
        self.start = os.path.join(self.tmp, "start")
        for what, open_it, lines, close in WINDOWS:
            with self.subTest(what):
                lines = [line.replace("{start}", self.start) for line in lines]
                open_it(self, game)
                try:
                    self.reader.wait_heard(lambda text: text == lines[0], "%s as it opens" % what)
                    for line in lines[1:]:
                        self.heard(line, "%s: %r" % (what, line))
                finally:
                    game.key(close)
                    self.assert_focus(game.window, "the main window after " + what)
                # Back in the main window, which speaks its board; the window was said once.
                after = self.reader.wait_heard(lambda text: text == "Поле panel.",
                                               "the board after " + what)
                self.assertNotIn(lines[0], after, "%s was said again" % what)

    def test_words_said_over_another_window_or_a_menu_wait_for_the_board(self):
        game = self.launch_heard()
        board = self.deal(game, SKIN_A)
        self.reader.wait_heard(lambda text: text == deal_spoken(board), "the deal")

        # A deal given from the skin maker (F2 acts in every window of the game) is not said over
        # the maker, whose own words Orca is reading; it is said as the board's window is back.
        open_by_press("Создать шкуру")(self, game)
        self.reader.wait_heard(lambda text: text == "Отмена push button.", "the skin maker")
        maker = self.display.wait_window(re.escape(SKIN_MAKER))
        self.assert_focus(maker, "the skin maker")
        game.key("F2")
        # The maker covers the board: the new deal is read from the cells' names.
        old = board_names(board)
        self.assertTrue(harness.wait_until(lambda: self.names() != old, harness.WAIT_TIMEOUT))
        board = tuple(solver.BLANK if name == BLANK_NAME else int(name) for name in self.names())
        self.assertFalse(harness.wait_until(lambda: deal_spoken(board) in self.reader.spoken(), 3),
                         "the deal was said over the skin maker")
        self.display.xdotool("windowactivate", str(game.window))
        self.assert_focus(game.window, "the main window")
        heard = self.reader.wait_heard(lambda text: text == deal_spoken(board),
                                       "the deal as the board's window is back")
        self.assertEqual(heard.count(deal_spoken(board)), 1, heard)

        # A move pressed over the bus while a menu is dropped down is said once it has closed.
        x, y, _, _ = self.display.geometry(game.window)
        self.display.xdotool("mousemove", str(x + 15), str(y + game.menu_height // 2), "click", "1")
        self.reader.wait_heard(lambda text: text == "Игра.", "the menu")
        key = next(k for k in solver.MOVES if solver.source_cell(board, k) is not None)
        cell = solver.blank_index(board) + 1
        press(self.cells[solver.source_cell(board, key) - 1])
        board = solver.apply_move(board, key)
        self.wait_names(board)
        moved = move_spoken(board, cell)
        self.assertFalse(harness.wait_until(lambda: moved in self.reader.spoken(), 3),
                         "the move was said over the menu")
        # Esc closes the menu and leaves the menu bar's keyboard mode to a second Esc.
        game.key("Escape", "Escape")
        self.reader.wait_heard(lambda text: text == moved, "the move once the menu has closed")

    def test_a_flood_of_presses_leaves_orca_speaking(self):
        game = self.launch_heard()
        board = self.deal(game, SKIN_A)
        self.reader.wait_heard(lambda text: text == deal_spoken(board), "the deal")
        # 3000 presses as fast as the bus takes them, one tile to and fro: the board ends as dealt.
        key = next(k for k in solver.MOVES if solver.source_cell(board, k) is not None)
        there, back = solver.source_cell(board, key), solver.blank_index(board) + 1
        for _ in range(1500):
            press(self.cells[there - 1])
            press(self.cells[back - 1])
        self.wait_status_moves(3000, timeout=harness.WAIT_TIMEOUT)
        # Orca goes through the flood's events (the cells' and the speakers'): some seconds, more
        # on a busy machine; left silent for good, it never gets there.
        drain = 2 * harness.START_TIMEOUT
        self.assertTrue(self.reader.wait_quiet(r"\[(filler|image) \|", 3, drain),
                        "Orca is still going through the flood's events after %d s" % drain)
        # Moves at a player's pace are heard again; Orca may pass over the first, whose speaker it
        # still takes for the focused one after going through the flood's events.
        last = None
        for moves in range(1, 4):
            cell = solver.blank_index(board) + 1
            last = next(k for k in solver.MOVES if solver.source_cell(board, k) is not None
                        and k != solver.OPPOSITE.get(last))
            board = solver.apply_move(board, last)
            before = len(self.reader.spoken())
            game.key(last)
            self.wait_status_moves(3000 + moves)
            if harness.wait_until(
                    lambda: move_spoken(board, cell) in self.reader.spoken()[before:], 15):
                break
        else:
            self.fail("Orca says no move after the flood: %r" % self.reader.spoken()[-5:])
