# SPDX-License-Identifier: GPL-3.0-or-later
"""The game as a screen reader sees it: the accessibility tree of the real binary over AT-SPI.

Runs on a private session bus (the runner's --private-bus), where the accessibility bus and its
registry are started by the first query of the desktop, before the game: a Qt program started
before them does not register.
"""

import os
import sys
import threading
import time

import harness
import solver
from harness import SKIN_A, TITLE
from test_win import DEFAULT_PLACES, table_after_win

try:
    import pyatspi
    from gi.repository import GLib
except ImportError:
    pyatspi = None

A11Y_BUS_SERVICE = "/usr/share/dbus-1/services/org.a11y.Bus.service"
BLANK_NAME = "Пусто"
BOARD_NAME = "Поле"
NAME_DIALOG = "Введите имя"
RULES = "Правила игры"
ABOUT = "О программе"
RECORD_TABLE = "Таблица рекордов"
SKIN_DIALOG = "Путь расположения шкуры"
SKIN_MAKER = "Создать шкуру ???"
PLAYER = "Ada Byron"


def tile_name(tile):
    return BLANK_NAME if tile == solver.BLANK else str(tile)


def board_names(board):
    return [tile_name(t) for t in board]


def place(cell):
    row, col = divmod(cell - 1, harness.SIDE)
    return "ряд %d, столбец %d" % (row + 1, col + 1)


def children(acc):
    return [acc.getChildAtIndex(i) for i in range(acc.childCount)]


def find(acc, predicate):
    """The first object below `acc` (depth first, `acc` included) that fits, or None."""
    if predicate(acc):
        return acc
    for child in children(acc):
        found = find(child, predicate)
        if found is not None:
            return found
    return None


def fresh_name(acc):
    acc.clear_cache()
    return acc.name


def press(acc):
    action = acc.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if "Press" not in names:
        raise AssertionError("%r has no Press action: %r" % (acc.name, names))
    action.doAction(names.index("Press"))


def menu_item(frame, name):
    item = find(frame, lambda a: a.getRole() == pyatspi.ROLE_MENU_ITEM and a.name == name)
    if item is None:
        raise AssertionError("no menu item %r on the bus" % name)
    return item


class BusCall:
    """An action over the bus on a thread of its own: a call that waits for a dialog to close
    shows as one that has not returned while the dialog is open."""

    def __init__(self, call):
        self.error = None
        self.done = threading.Event()
        threading.Thread(target=self._run, args=(call,), daemon=True).start()

    def _run(self, call):
        try:
            call()
        except Exception as error:  # reported by the test's thread
            self.error = error
        self.done.set()

    def answered(self, timeout=harness.WAIT_TIMEOUT):
        if not self.done.wait(timeout):
            return False
        if self.error is not None:
            raise self.error
        return True


def showing(acc):
    acc.clear_cache()
    return acc.getState().contains(pyatspi.STATE_SHOWING)


class NameEvents:
    """Collects the accessible-name changes the bus reports, by the description of their source
    (a cell's description is its place)."""

    KIND = "object:property-change:accessible-name"

    def __init__(self):
        self.seen = []
        pyatspi.Registry.registerEventListener(self._on, self.KIND)

    def close(self):
        pyatspi.Registry.deregisterEventListener(self._on, self.KIND)

    def _on(self, event):
        self.seen.append(event.source.description)

    def pump(self):
        context = GLib.MainContext.default()
        while context.iteration(False):
            pass

    def take(self):
        self.pump()
        seen, self.seen = self.seen, []
        return seen


class AccessibilityCase(harness.GameTestCase):
    """The game on the accessibility bus of the private session bus."""

    def setUp(self):
        if pyatspi is None:
            harness.skip_unless_installed(self, ["python3-pyatspi (for %s)" % sys.executable])
        if not os.path.exists(A11Y_BUS_SERVICE):
            harness.skip_unless_installed(self, ["at-spi2-core"])
        if not os.environ.get("KV_PRIVATE_BUS"):
            raise AssertionError("run through run_python_tests.py e2e --private-bus")
        super().setUp()
        self.desktop = pyatspi.Registry.getDesktop(0)
        self.desktop.childCount  # starts the accessibility bus and the registry
        old = os.environ.get("QT_LINUX_ACCESSIBILITY_ALWAYS_ON")
        os.environ["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        self.addCleanup(self.restore_env, old)
        self.events = NameEvents()
        self.addCleanup(self.events.close)

    @staticmethod
    def restore_env(old):
        if old is None:
            os.environ.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
        else:
            os.environ["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = old

    def launch_accessible(self):
        game = self.launch(self.make_start_folder(SKIN_A))
        self.assert_focus(game.window, "the main window")

        def registered():
            for app in children(self.desktop):
                if app is not None and app.get_process_id() == game.process.pid:
                    if find(app, lambda a: a.name == BOARD_NAME) is not None:
                        return app
            return None

        self.app = harness.wait_until(registered, 15, 0.2)
        self.assertIsNotNone(self.app, "the game did not show its board on the bus")
        self.frame = self.window(TITLE)
        self.board = find(self.frame, lambda a: a.name == BOARD_NAME)
        # The cells in reading order; the board holds the screen reader's speakers too.
        self.cells = [a for a in children(self.board) if a.getRole() == pyatspi.ROLE_IMAGE]
        return game

    def window(self, name, timeout=10):
        """The top-level object of the game named `name`, once it shows."""
        found = harness.wait_until(
            lambda: next((w for w in children(self.app) if fresh_name(w) == name and showing(w)),
                         None), timeout, 0.1)
        self.assertIsNotNone(found, "no window %r on the bus" % name)
        return found

    def names(self):
        return [fresh_name(cell) for cell in self.cells]

    def wait_names(self, board, timeout=5):
        expected = board_names(board)
        harness.wait_until(lambda: self.names() == expected, timeout)
        self.assertEqual(self.names(), expected)

    def status_text(self):
        bar = find(self.frame, lambda a: a.getRole() == pyatspi.ROLE_STATUS_BAR)
        self.assertIsNotNone(bar, "no status bar on the bus")
        return " ".join(fresh_name(a) for a in [bar] + children(bar) if a.name)

    def wait_status_moves(self, moves, timeout=5):
        ending = "Количество ходов: %d" % moves
        harness.wait_until(lambda: self.status_text().endswith(ending), timeout)
        self.assertTrue(self.status_text().endswith(ending), self.status_text())
        self.assertIn("Время игры: ", self.status_text())

    def move(self, game, board, how, key):
        """One move by key or by the Press action of the tile that slides; checks the names, the
        screen and that exactly the two cells touched reported their new names."""
        cell = solver.source_cell(board, key)
        blank = solver.blank_index(board) + 1
        self.events.take()
        if how == "key":
            game.key(key)
        else:
            press(self.cells[cell - 1])
        board = solver.apply_move(board, key)
        self.wait_names(board)
        self.assertEqual(game.wait_board(SKIN_A, board), board, "screen after %s %s" % (how, key))
        harness.wait_until(lambda: (self.events.pump() or
                                    {place(cell), place(blank)} <= set(self.events.seen)), 3)
        cells_reported = {d for d in self.events.take() if d.startswith("ряд")}
        self.assertEqual(cells_reported, {place(cell), place(blank)},
                         "name changes after %s %s" % (how, key))
        return board



class AccessibilityTest(AccessibilityCase):
    def test_the_cells_name_the_board_and_follow_moves_by_key_and_by_press(self):
        game = self.launch_accessible()
        self.assertEqual(self.board.getRole(), pyatspi.ROLE_PANEL)
        self.assertEqual(len(self.cells), harness.CELLS)
        for cell, acc in enumerate(self.cells, start=1):
            self.assertEqual(acc.getRole(), pyatspi.ROLE_IMAGE)
            self.assertEqual(acc.description, place(cell))
            self.assertFalse(acc.getState().contains(pyatspi.STATE_FOCUSABLE), place(cell))
        self.assertEqual(self.names(), board_names(solver.SOLVED))
        end = find(self.frame, lambda a: a.name == "GAME OVER")
        self.assertIsNotNone(end, "the end-of-game picture has no name")
        self.assertFalse(showing(end))

        self.events.take()
        board = self.deal(game, SKIN_A)
        self.wait_names(board)
        # A deal names each cell whose tile changed once, not every step of the shuffle.
        harness.wait_until(lambda: self.events.pump() or self.events.seen, 3)
        named = [d for d in self.events.take() if d.startswith("ряд")]
        changed = {place(c) for c in range(1, harness.CELLS + 1)
                   if board[c - 1] != solver.SOLVED[c - 1]}
        self.assertEqual(sorted(named), sorted(changed), "name changes of the deal")

        # Moves that never undo the one before, so that each changes the board.
        moves, last = 0, None
        for how in ("key", "press", "key", "press", "press"):
            last = next(k for k in ("Left", "Up", "Right", "Down")
                        if solver.source_cell(board, k) is not None
                        and k != solver.OPPOSITE.get(last))
            board = self.move(game, board, how, last)
            moves += 1

        # A press on the blank or on a tile far from it moves nothing, as a click does; the
        # move after them shows that they were handled.
        blank = solver.blank_index(board) + 1
        far = next(c for c in range(1, harness.CELLS + 1) if c != blank and
                   c not in {solver.source_cell(board, k) for k in solver.MOVES})
        press(self.cells[blank - 1])
        press(self.cells[far - 1])
        key = next(k for k in solver.MOVES if solver.source_cell(board, k) is not None)
        board = self.move(game, board, "press", key)
        moves += 1
        self.wait_status_moves(moves)

    def test_a_won_game_names_its_end_and_the_dialogs_read_as_they_show(self):
        game = self.launch_accessible()
        board, keys = self.deal_short(game, SKIN_A)
        self.wait_names(board)

        # The whole game played through the bus, as a player who does not see the board would.
        for key in keys:
            press(self.cells[solver.source_cell(board, key) - 1])
            board = solver.apply_move(board, key)
            self.wait_names(board)
        self.assertEqual(board, solver.SOLVED)

        dialog = self.window(NAME_DIALOG)
        end = find(self.frame, lambda a: a.name == "GAME OVER")
        self.assertTrue(harness.wait_until(lambda: showing(end), 5), "GAME OVER is not shown")
        self.assertEqual(end.getRole(), pyatspi.ROLE_IMAGE)
        self.assertFalse(any(showing(cell) for cell in self.cells), "a cell is still shown")
        self.wait_status_moves(len(keys))
        edit = find(dialog, lambda a: a.getRole() == pyatspi.ROLE_TEXT)
        self.assertEqual(edit.name, NAME_DIALOG)

        self.assert_focus(self.display.wait_window(NAME_DIALOG), "the name dialog")
        game.type_text(PLAYER)
        game.key("Return")
        self.display.wait_window_gone(NAME_DIALOG)

        # The record table, row by row: place, name, moves.
        self.assert_focus(game.window, "the main window after the name dialog")
        game.key("F5")
        table = self.window(RECORD_TABLE)
        rows = []
        for number, (name, moves) in enumerate(
                table_after_win(DEFAULT_PLACES, PLAYER, len(keys)), start=1):
            rows += ["%d." % number, name, str(moves)]
        labels = [fresh_name(a) for a in children(table) if a.getRole() == pyatspi.ROLE_LABEL]
        self.assertEqual(labels, rows)
        self.assert_focus(self.display.wait_window(RECORD_TABLE), "the record table")
        game.key("Escape")
        self.display.wait_window_gone(RECORD_TABLE)

        # The choose-skin dialog's path box is labelled by the label above it.
        self.assert_focus(game.window, "the main window after the record table")
        game.key("F4")
        skin = self.window(SKIN_DIALOG)
        edit = find(skin, lambda a: a.getRole() == pyatspi.ROLE_TEXT)
        label = 'Введите путь и имя каталога где находятся ".bmp" файлы'
        self.assertEqual(edit.name, label)
        labelled_by = [r.getTarget(i).name for r in edit.getRelationSet()
                       if r.getRelationType() == pyatspi.RELATION_LABELLED_BY
                       for i in range(r.getNTargets())]
        self.assertEqual(labelled_by, [label])
        self.assert_focus(self.display.wait_window(SKIN_DIALOG), "the choose-skin dialog")
        game.key("Escape")
        self.display.wait_window_gone(SKIN_DIALOG)

        # The skin maker, opened through the menu item's action, is a window like the main one.
        item = find(self.frame, lambda a: a.getRole() == pyatspi.ROLE_MENU_ITEM and
                    a.name == "Создать шкуру")
        item.queryAction().doAction(0)
        maker = self.window(SKIN_MAKER)
        self.assertEqual(maker.getRole(), self.frame.getRole())
        preview = find(maker, lambda a: a.getRole() == pyatspi.ROLE_IMAGE and showing(a))
        self.assertIsNotNone(preview, "the skin maker shows no picture on the bus")
        self.assertEqual(preview.name, "Картинка")

        game.key("F10")
        self.assertEqual(game.wait_exit(), 0)


class BusActionTest(AccessibilityCase, harness.WindowManagerTestCase):
    """Actions over the bus next to modal dialogs, under a window manager that closes them."""

    def test_actions_over_the_bus_answer_before_a_dialog_and_refuse_while_one_is_open(self):
        game = self.launch_accessible()
        board = self.deal(game, SKIN_A)
        self.wait_names(board)
        rules, about = menu_item(self.frame, RULES), menu_item(self.frame, ABOUT)

        # The press is answered while the dialog it opened is still open.
        call = BusCall(lambda: rules.queryAction().doAction(0))
        dialog = self.display.wait_window(RULES)
        self.assertTrue(call.answered(), "the press on %r waits for its dialog to close" % RULES)
        self.assertEqual(self.display.find_windows(RULES), [dialog])

        # While it is open the main window's commands and cells refuse presses, as they refuse
        # clicks: nothing opens over it and no tile moves.
        key = next(k for k in solver.MOVES if solver.source_cell(board, k) is not None)
        for what, acc in ((ABOUT, about), ("a tile", self.cells[solver.source_cell(board, key) - 1]),
                          ("Новая игра", menu_item(self.frame, "Новая игра"))):
            call = BusCall(lambda: press(acc) if what == "a tile" else acc.queryAction().doAction(0))
            self.assertTrue(call.answered(), "the press on %s while %r is open" % (what, RULES))
        self.assert_focus(dialog, "the rules")
        game.key("alt+F4")
        self.display.wait_window_gone(RULES)
        self.assert_focus(game.window, "the main window after the rules")
        self.assertEqual(self.display.find_windows(ABOUT), [], "%r opened over %r" % (ABOUT, RULES))
        self.assertEqual(game.read_board(SKIN_A), board, "a press moved the board under a dialog")
        self.assertEqual(self.names(), board_names(board))

        # With no dialog open the same presses work.
        board = self.move(game, board, "press", key)
        call = BusCall(lambda: about.queryAction().doAction(0))
        about_box = self.display.wait_window(ABOUT)
        self.assertTrue(call.answered(), "the press on %r waits for its dialog to close" % ABOUT)
        self.assert_focus(about_box, "the about box")
        game.key("alt+F4")
        self.display.wait_window_gone(ABOUT)
