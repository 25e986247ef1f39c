# SPDX-License-Identifier: GPL-3.0-or-later
"""The game on a desktop: the window tied to its menu entry by its class and carrying its icon at
every shipped size, Qt's own command-line options, the windows' own font under a desktop theme's
fonts, and the game as a native Wayland client."""

import glob
import os
import re
import struct
import subprocess
import tempfile
import time

import harness
import solver
from harness import SKIN_A, TITLE

SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
ENTRY = os.path.join(SOURCE, "dist", "ru.tolvex.kvadrilki.desktop")
APP_ID = harness.APP_ID
SKIN_DIALOG = harness.SKIN_DIALOG
RECORDS_DIALOG = "Таблица рекордов"

# A desktop theme whose fonts are twice the windows' own.
QT6CT_CONF = """[Appearance]
custom_palette=false
standard_dialogs=default
style=Fusion

[Fonts]
fixed="DejaVu Sans Mono,16,-1,5,400,0,0,0,0,0,0,0,0,0,0,1"
general="DejaVu Sans,16,-1,5,400,0,0,0,0,0,0,0,0,0,0,1"
"""


def entry_keys(path):
    keys = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            key, sep, value = line.strip().partition("=")
            if sep and not key.startswith("#"):
                keys[key] = value
    return keys


def shipped_icon_sizes():
    """The sizes of the icon pictures the sources carry, all of which the package installs."""
    sizes = set()
    for path in glob.glob(os.path.join(SOURCE, "assets", "kvadrilki*.png")):
        with open(path, "rb") as f:
            head = f.read(24)
        sizes.add(struct.unpack(">II", head[16:24]))
    return sizes


def window_icon_sizes(display, window):
    out = display.run("xprop", "-len", "100000000", "-id", str(window), "_NET_WM_ICON")
    return {(int(w), int(h)) for w, h in re.findall(r"Icon \((\d+) x (\d+)\)", out)}


class DesktopTest(harness.GameTestCase):
    def end_with_f10(self, game):
        self.assert_focus(game.window, "the main window")
        game.key("F10")
        self.assertEqual(game.wait_exit(), 0, game.output())
        self.display.wait_window_gone(TITLE)

    def test_window_class_and_icons_are_those_of_the_menu_entry(self):
        game = self.launch(self.make_start_folder())
        out = self.display.run("xprop", "-id", str(game.window), "WM_CLASS")
        names = re.findall(r'"([^"]*)"', out)
        self.assertEqual(len(names), 2, out)
        entry = entry_keys(ENTRY)
        # The class is the entry's name, and the entry names the class for the shells that
        # match windows by StartupWMClass.
        self.assertEqual(names[1], os.path.basename(ENTRY)[:-len(".desktop")])
        self.assertEqual(entry.get("StartupWMClass"), names[1])
        self.assertEqual(entry.get("StartupNotify"), "true")

        shipped = shipped_icon_sizes()
        self.assertIn((48, 48), shipped)
        # The icon comes right after the window is first on the screen.
        carried = harness.wait_until(
            lambda: window_icon_sizes(self.display, game.window), harness.WAIT_TIMEOUT)
        self.assertEqual(carried, shipped)
        self.end_with_f10(game)

    def test_a_box_that_start_up_shows_before_the_main_window_carries_the_icon(self):
        start = self.make_start_folder()
        os.remove(os.path.join(start, "sound", "shh.wav"))
        game = self.launch(start)
        # The first window is the box, titled as the game, and much smaller than its window.
        self.assertLess(self.display.geometry(game.window)[3], harness.CLIENT_HEIGHT)
        carried = harness.wait_until(
            lambda: window_icon_sizes(self.display, game.window), harness.WAIT_TIMEOUT)
        self.assertEqual(carried, shipped_icon_sizes())

    def test_qt_options_are_taken_by_qt_and_the_game_starts(self):
        cases = [
            ["-style", "fusion"],
            ["-style=fusion"],
            ["--style", "fusion"],
            ["-reverse"],
            ["-session", "1234abcd_5678"],
            ["-platform", "xcb"],
            ["-platformtheme", "generic", "-widgetcount"],
            # The display from the option alone.
            ["-display", None],
        ]
        start = self.make_start_folder()
        for number, arguments in enumerate(cases):
            with self.subTest(arguments=arguments):
                env = None
                if None in arguments:
                    arguments = [a or self.display.name for a in arguments]
                    env = {"DISPLAY": ""}
                game = self.launch(start, os.path.join(self.tmp, "data-%d" % number),
                                   arguments=arguments, extra_env=env)
                self.end_with_f10(game)
                self.assertNotIn("Использование", game.output())

    def window_picture(self, window):
        return subprocess.run(["import", "-window", str(window), "-depth", "8", "ppm:-"],
                              env=self.display.env(), capture_output=True, timeout=20,
                              check=True).stdout

    def fixed_layout_pictures(self, game):
        """Screenshots of the main window before the first game, the choose-skin dialog and the
        record table, as shown from the game."""
        pictures = {TITLE: self.window_picture(game.window)}
        self.assert_focus(game.window, "the main window")
        for key, title in (("F4", SKIN_DIALOG), ("F5", RECORDS_DIALOG)):
            game.key(key)
            dialog = self.display.wait_window(title)
            self.assert_focus(dialog, title)
            if key == "F4":
                # The focus leaves the text field, so that no blinking caret is in the picture.
                game.key("Tab")
            time.sleep(0.3)
            pictures[title] = self.window_picture(dialog)
            game.key("Escape")
            self.display.wait_window_gone(title)
            self.assert_focus(game.window, "the main window")
        return pictures

    def menu_height(self, game):
        """The height of the "Игра" menu popped up by a click on its title."""
        before = set(self.game_windows())
        x, y, _, _ = self.display.geometry(game.window)
        self.display.xdotool("mousemove", str(x + 15), str(y + game.menu_height // 2), "click",
                             "1")
        popups = harness.wait_until(lambda: set(self.game_windows()) - before, 5)
        self.assertTrue(popups, "no menu popped up")
        height = self.display.geometry(popups.pop())[3]
        game.key("Escape")
        return height

    def game_windows(self):
        return self.display.class_windows(APP_ID)

    def test_desktop_theme_fonts_leave_the_fixed_layouts_as_they_are(self):
        if harness.missing("import"):
            harness.skip_unless_installed(self, ["ImageMagick's import"])
        if not glob.glob("/usr/lib/*/qt6/plugins/platformthemes/libqt6ct.so"):
            harness.skip_unless_installed(self, ["qt6ct"])
        start = self.make_start_folder()
        plain = self.launch(start, os.path.join(self.tmp, "plain"))
        plain_pictures = self.fixed_layout_pictures(plain)
        plain_menu = self.menu_height(plain)
        plain.stop()
        self.display.wait_window_gone(TITLE)

        themed_data = os.path.join(self.tmp, "themed")
        os.makedirs(os.path.join(themed_data, "config", "qt6ct"))
        with open(os.path.join(themed_data, "config", "qt6ct", "qt6ct.conf"), "w") as f:
            f.write(QT6CT_CONF)
        themed = self.launch(start, themed_data, extra_env={"QT_QPA_PLATFORMTHEME": "qt6ct"})
        themed_pictures = self.fixed_layout_pictures(themed)
        # The theme is in force: the menus, which follow the desktop, have grown.
        self.assertGreater(self.menu_height(themed), plain_menu + 10,
                           "the menu did not take the theme's font: qt6ct not in force?")
        for title, picture in plain_pictures.items():
            with self.subTest(title):
                self.assertTrue(themed_pictures[title] == picture,
                                "%s looks different under the theme's 16-point font" % title)


class Weston:
    """A Wayland compositor of our own, with a private runtime folder. The headless backend has no
    input devices; the X11 backend draws into a window of a private Xvfb, which then takes the
    keys that xdotool sends and the screenshots."""

    def __init__(self, tmp, display=None):
        self.runtime = os.path.join(tmp, "runtime")
        os.makedirs(self.runtime, mode=0o700)
        self.socket = "kv-wayland"
        ini = os.path.join(tmp, "weston.ini")
        with open(ini, "w") as f:
            f.write("[core]\nidle-time=0\n[shell]\npanel-position=none\n"
                    "background-color=0xff000000\nlocking=false\n")
        args = ["weston", "--socket=" + self.socket, "--config=" + ini]
        env = {k: v for k, v in os.environ.items() if k not in ("WAYLAND_DISPLAY", "DISPLAY")}
        env["XDG_RUNTIME_DIR"] = self.runtime
        if display is None:
            args.append("--backend=headless-backend.so")
        else:
            args += ["--backend=x11-backend.so", "--use-pixman", "--width=800", "--height=600"]
            env["DISPLAY"] = display.name
        self.log = open(os.path.join(tmp, "weston.log"), "wb")
        self.process = subprocess.Popen(args, env=env, stdout=self.log, stderr=subprocess.STDOUT)
        path = os.path.join(self.runtime, self.socket)
        if not harness.wait_until(lambda: os.path.exists(path) or self.process.poll() is not None,
                                  20) or self.process.poll() is not None:
            self.stop()
            raise AssertionError("weston did not open its socket")

    def client_env(self, data_home):
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        env.update(XDG_RUNTIME_DIR=self.runtime, WAYLAND_DISPLAY=self.socket,
                   QT_QPA_PLATFORM="wayland", SDL_AUDIODRIVER="dummy", LC_ALL="C.UTF-8",
                   XDG_DATA_HOME=data_home, XDG_CONFIG_HOME=os.path.join(data_home, "config"))
        return env

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()


class WaylandGame(harness.Game):
    """The game as a Wayland client; its window is found on the screen by the solved board of a
    colour skin, since no X window belongs to it."""

    def __init__(self, display, weston, start_dir, data_home):
        self.display = display
        self.log_path = os.path.join(data_home, "game.log")
        self.log = open(self.log_path, "wb")
        env = weston.client_env(data_home)
        # The windows draw into shared memory; without a GPU Mesa's EGL, which Qt sets up for
        # OpenGL windows, only adds its one-time allocation that LeakSanitizer reports at the exit.
        env["QT_WAYLAND_CLIENT_BUFFER_INTEGRATION"] = "none"
        self.process = subprocess.Popen([harness.CONFIG["binary"]], cwd=start_dir, env=env,
                                        stdout=self.log, stderr=subprocess.STDOUT)
        corner = harness.wait_until(self.find_board, 20, interval=0.2)
        if not corner:
            raise AssertionError("no board appeared on the compositor's screen:\n" + self.output())
        x, y = harness.cell_origin(1)
        self.origin = (corner[0] - x, corner[1] - y)

    def find_board(self):
        """The top left pixel of cell 1 showing tile 1 of the skin, with the blank's tile where the
        solved board has it; None before the window shows."""
        if self.process.poll() is not None:
            raise AssertionError("the game ended:\n" + self.output())
        shot = self.screenshot()
        for y in range(0, shot.height, 3):
            row = shot.data[y * shot.width * 3:(y + 1) * shot.width * 3]
            for x in range(0, shot.width, 3):
                if SKIN_A.tile_of(tuple(row[x * 3:x * 3 + 3])) == 1:
                    # Walk back to the cell's corner.
                    while x > 0 and SKIN_A.tile_of(shot.pixel(x - 1, y)) == 1:
                        x -= 1
                    while y > 0 and SKIN_A.tile_of(shot.pixel(x, y - 1)) == 1:
                        y -= 1
                    last = harness.cell_origin(harness.CELLS)
                    if (SKIN_A.tile_of(shot.pixel(x + last[0] - 1 + 30, y + last[1] - 1 + 30))
                            == solver.BLANK):
                        return x, y
                    return None
        return None


class WaylandTest(harness.GameTestCase):
    def setUp(self):
        super().setUp()
        harness.skip_unless_installed(self, harness.missing("weston"))
        if not glob.glob("/usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so"):
            harness.skip_unless_installed(self, ["qt6-wayland"])

    def test_app_id_is_the_entry_name_under_a_headless_compositor(self):
        """And an argument that Qt's Wayland platform does not take is refused."""
        weston = Weston(self.tmp)
        self.addCleanup(weston.stop)
        data = os.path.join(self.tmp, "data")
        os.makedirs(data)
        env = weston.client_env(data)
        env["WAYLAND_DEBUG"] = "1"
        log_path = os.path.join(self.tmp, "client.log")
        with open(log_path, "wb") as log:
            game = subprocess.Popen([harness.CONFIG["binary"]], cwd=self.make_start_folder(),
                                    env=env, stdout=log, stderr=subprocess.STDOUT)
            try:
                def requests():
                    with open(log_path, encoding="utf-8", errors="replace") as f:
                        text = f.read()
                    titles = re.findall(r'xdg_toplevel@\d+\.set_title\("([^"]*)"\)', text)
                    ids = re.findall(r'xdg_toplevel@\d+\.set_app_id\("([^"]*)"\)', text)
                    return (titles, ids) if TITLE in titles and ids else None

                seen = harness.wait_until(requests, 20, interval=0.2)
                self.assertTrue(seen, "no main window with an app id was made")
                self.assertEqual(set(seen[1]), {APP_ID})
                self.assertEqual(APP_ID + ".desktop", os.path.basename(ENTRY))
                self.assertIsNone(game.poll(), "the game ended")
            finally:
                game.kill()
                game.wait()

        # An X11 option is none of Qt's under Wayland, so none at all.
        refused = subprocess.run([harness.CONFIG["binary"], "-display", ":99"],
                                 cwd=self.make_start_folder(name="refused"),
                                 env=weston.client_env(data), capture_output=True, timeout=30)
        self.assertEqual(refused.returncode, 2, refused.stderr)
        self.assertIn("Использование: kvadrilki [--help | --version]\n", refused.stderr.decode())

    def test_game_plays_as_a_wayland_client(self):
        weston = Weston(self.tmp, self.display)
        self.addCleanup(weston.stop)
        data = os.path.join(self.tmp, "data")
        os.makedirs(data)
        game = WaylandGame(self.display, weston, self.make_start_folder(), data)
        self.games.append(game)
        solved = solver.SOLVED
        self.assertEqual(game.read_board(SKIN_A), solved)

        # The compositor gives the new window the keyboard; its X window, under the pointer, takes
        # what xdotool sends.
        self.display.xdotool("mousemove", "400", "300")
        game.key("F2")
        board = game.wait_new_board(SKIN_A, solved, timeout=10)
        self.assertEqual(sorted(t or 0 for t in board), list(solved), board)
        empty = board.index(solver.BLANK)
        # Left slides the tile right of the blank into it; Right the tile left of it.
        key, other = (("Left", empty + 1) if empty % harness.SIDE < harness.SIDE - 1
                      else ("Right", empty - 1))
        moved = list(board)
        moved[empty], moved[other] = moved[other], moved[empty]
        game.key(key)
        self.assertEqual(game.wait_board(SKIN_A, moved, timeout=10), tuple(moved))

        game.key("F10")
        self.assertEqual(game.wait_exit(20), 0, game.output())
