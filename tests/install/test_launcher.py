# SPDX-License-Identifier: GPL-3.0-or-later
"""The installed launcher under a private Xvfb with a fresh HOME: the per-user start folder, the
window, the store beside the start folder, the ends through the window manager's close request
and through F10, and a second start that keeps what the player changed."""

import ctypes
import os
import pwd
import re
import shutil
import sqlite3
import subprocess
import tempfile

import installation  # first: it puts the end-to-end harness on the module path
import harness  # noqa: E402
import test_arguments  # noqa: E402
from installation import CONFIG, SHARED

START = "kvadrilki"


def send_wm_delete(display_name, window):
    """Sends WM_DELETE_WINDOW to a window, as a window manager does when its close button is
    pressed."""

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    xlib = ctypes.CDLL("libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                ctypes.POINTER(Event)]
    xlib.XFlush.argtypes = [ctypes.c_void_p]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]

    connection = xlib.XOpenDisplay(display_name.encode())
    if not connection:
        raise AssertionError("cannot open display %s" % display_name)
    try:
        event = Event()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = window
        event.xclient.message_type = xlib.XInternAtom(connection, b"WM_PROTOCOLS", False)
        event.xclient.format = 32
        event.xclient.data[0] = xlib.XInternAtom(connection, b"WM_DELETE_WINDOW", False)
        event.xclient.data[1] = 0  # CurrentTime
        if not xlib.XSendEvent(connection, window, False, 0, ctypes.byref(event)):
            raise AssertionError("XSendEvent failed")
        xlib.XFlush(connection)
    finally:
        xlib.XCloseDisplay(connection)


def pwd_entry(user):
    try:
        return pwd.getpwnam(user)
    except KeyError:
        return None


class Launched:
    """The installed launcher started with its own environment; the game's output goes to a log."""

    def __init__(self, display, launcher, env, log_path, user=None, cwd="/", args=()):
        self.display = display
        self.log_path = log_path
        self.log = open(log_path, "wb")
        self.process = subprocess.Popen([launcher, *args], env=env, cwd=cwd, stdout=self.log,
                                        stderr=subprocess.STDOUT, user=user,
                                        group=None if user is None else "nogroup",
                                        extra_groups=None if user is None else [])
        try:
            self.window = display.wait_window(harness.TITLE, harness.START_TIMEOUT, self.process)
        except AssertionError as error:
            self.stop()
            raise AssertionError("%s; exit code %r, output:\n%s"
                                 % (error, self.process.returncode, self.output()))

    def output(self):
        if not self.log.closed:
            self.log.flush()
        with open(self.log_path, "rb") as f:
            return f.read().decode(errors="replace")

    def wait_exit(self, timeout=harness.WAIT_TIMEOUT):
        try:
            code = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.stop()
            raise AssertionError("the game did not end within %g s:\n%s"
                                 % (timeout, self.output()))
        self.log.close()
        return code

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.log.close()


class LauncherTest(installation.InstallTestCase):
    def setUp(self):
        super().setUp()
        harness.skip_unless_installed(self, harness.missing_tools())
        if CONFIG["registry_file"]:
            self.skipTest("the build keeps its settings in %s" % CONFIG["registry_file"])
        self.prefix = self.install_tree()
        self.launcher = os.path.join(self.prefix, installation.LAUNCHER)
        self.display = harness.Display()
        self.addCleanup(self.display.stop)
        self.runs = 0

    def environment(self, home, data_home=None):
        env = self.display.env()
        for name in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"):
            env.pop(name, None)
        env.update(HOME=home, SDL_AUDIODRIVER="dummy", QT_QPA_PLATFORM="xcb", LC_ALL="C.UTF-8")
        if data_home:
            env["XDG_DATA_HOME"] = data_home
        return env

    def launch(self, env, user=None, cwd="/"):
        self.runs += 1
        game = Launched(self.display, self.launcher, env,
                        os.path.join(self.tmp, "game-%d.log" % self.runs), user, cwd)
        self.addCleanup(game.stop)
        return game

    def assert_ends(self, game, how):
        code = game.wait_exit()
        self.assertEqual(code, 0, "ended with %r after %s:\n%s" % (code, how, game.output()))
        self.display.wait_window_gone(harness.TITLE)

    def quit_with_f10(self, game):
        if not self.display.wait_focus(game.window):
            self.fail("the main window did not get the keyboard focus")
        self.display.xdotool("key", "F10")
        self.assert_ends(game, "F10")

    def stored_folders(self, start):
        """InstDir and SkinPath as the store in the start folder holds them, once both exist."""
        path = os.path.join(start, "registry.sqlite3")

        def read():
            if not os.path.exists(path):
                return None
            db = sqlite3.connect("file:%s?mode=ro" % path, uri=True, timeout=5)
            try:
                rows = dict(db.execute(
                    "SELECT name, data FROM value WHERE name IN ('InstDir', 'SkinPath')"))
            except sqlite3.Error:
                return None
            finally:
                db.close()
            return rows if len(rows) == 2 else None

        rows = harness.wait_until(read, harness.WAIT_TIMEOUT)
        self.assertTrue(rows, "no InstDir and SkinPath in %s" % path)
        return rows["InstDir"], rows["SkinPath"]

    def assert_shipped_copies(self, start):
        for part, names in (("skin", installation.SKIN_FILES),
                            ("sound", installation.SOUND_FILES)):
            for name in names:
                self.assert_same_bytes(os.path.join(start, part, name),
                                       os.path.join(self.prefix, SHARED, part, name),
                                       "the player's copy of the shipped %s" % part)

    def test_first_start_prepares_the_start_folder_and_ends_on_the_close_request(self):
        cases = [
            ("data home unset", None, os.path.join(".local", "share")),
            ("data home with a space and Cyrillic", "данные игрока", None),
            # The XDG rules ignore a relative data home.
            ("relative data home", "./relative", os.path.join(".local", "share")),
        ]
        for what, data_home, under_home in cases:
            with self.subTest(what):
                home = os.path.join(self.tmp, "home-%d" % (self.runs + 1))
                os.makedirs(home)
                if under_home is None:
                    data_home = os.path.join(self.tmp, data_home)
                    start = os.path.join(data_home, START)
                else:
                    start = os.path.join(home, under_home, START)
                game = self.launch(self.environment(home, data_home))
                self.assertFalse(os.path.exists(os.path.join(self.tmp, "relative")), what)

                self.assert_shipped_copies(start)
                self.assertEqual(self.stored_folders(start), (start + "/", start + "/skin/"))
                send_wm_delete(self.display.name, game.window)
                self.assert_ends(game, "the close request")

    def test_a_start_folder_that_cannot_be_made_is_told_in_a_box_and_ends_with_1(self):
        """As root a file stands in the folder's place; as the unprivileged user nobody, whose
        home in the password database is /nonexistent, the home refuses writing, or HOME is
        unset or relative (started in a folder it may write) and the relative data home is
        ignored."""
        unprivileged = os.getuid() == 0 and pwd_entry("nobody") is not None
        cases = [("a file in its place", None, "file", None)]
        if unprivileged:
            cases += [("a read-only home", "nobody", "read-only", None),
                      ("no HOME", "nobody", "no home", "relative"),
                      ("a relative HOME", "nobody", "relative home", None)]
        reasons = {"file": {"File exists", "Not a directory"}, "read-only": {"Permission denied"},
                   "no home": {"Permission denied", "No such file or directory"}}
        reasons["relative home"] = reasons["no home"]
        # A folder the user may write, to start in.
        current = os.path.join(self.tmp, "current")
        os.makedirs(current)
        os.chmod(current, 0o777)
        # The user nobody must reach the installed tree.
        os.chmod(self.tmp, 0o755)
        for what, user, kind, data_home in cases:
            with self.subTest(what):
                home = os.path.join(self.tmp, "home-%d" % (self.runs + 1))
                os.makedirs(home)
                folder = os.path.join(home, ".local", "share", START)
                if kind == "file":
                    os.makedirs(os.path.dirname(folder))
                    with open(folder, "w") as f:
                        f.write("no folder")
                elif kind == "read-only":
                    os.chmod(home, 0o555)
                env = self.environment(home, data_home)
                if kind in ("no home", "relative home"):
                    if kind == "no home":
                        del env["HOME"]
                    else:
                        env["HOME"] = "rel"
                    folder = os.path.join(pwd_entry(user).pw_dir, ".local", "share", START)
                game = self.launch(env, user, current)
                self.assertTrue(self.display.is_dialog(game.window),
                                "no message box: " + game.output())
                self.display.run("xdotool", "windowfocus", str(game.window))
                self.assertTrue(self.display.wait_focus(game.window), "the box has no focus")
                self.display.xdotool("key", "Return")
                code = game.wait_exit()
                self.assertEqual(code, 1, game.output())
                lines = [line for line in game.output().splitlines()
                         if line.startswith("kvadrilki: ")]
                self.assertEqual(len(lines), 1, game.output())
                match = re.fullmatch(r"kvadrilki: Не удалось создать папку «(.*)»: (.*)\.",
                                     lines[0])
                self.assertTrue(match, lines[0])
                self.assertEqual(match.group(1), folder)
                self.assertIn(match.group(2), reasons[kind])
                self.display.wait_window_gone(harness.TITLE)
                self.assertFalse(os.path.isdir(folder), "the folder was made after all")
                self.assertEqual(os.listdir(current), [], "the game wrote into the current folder")

    def test_first_starts_at_once_all_open(self):
        """A double-click on the menu entry starts the game twice at once on a fresh player's
        folder: a file the other start has just copied is no failure, and both main windows
        open. Repeated, since which start copies which file first varies."""
        starts = 2
        for round_ in range(1, 7):
            with self.subTest(round=round_):
                home = os.path.join(self.tmp, "home-at-once-%d" % round_)
                os.makedirs(home)
                env = self.environment(home)
                logs = [os.path.join(self.tmp, "at-once-%d-%d.log" % (round_, n))
                        for n in range(starts)]
                games = []
                for log in logs:
                    out = open(log, "wb")
                    self.addCleanup(out.close)
                    game = subprocess.Popen([self.launcher], env=env, cwd="/", stdout=out,
                                            stderr=subprocess.STDOUT)
                    self.addCleanup(harness.terminate, game)
                    games.append(game)

                def output():
                    return "\n".join(installation.read_file(log).decode(errors="replace")
                                     for log in logs)

                windows = harness.wait_until(
                    lambda: any(harness.ended(game) for game in games)
                    or len(self.display.find_windows(harness.TITLE)) == starts,
                    harness.START_TIMEOUT)
                ended = [game.poll() for game in games if game.poll() is not None]
                self.assertEqual(ended, [], "a start ended:\n" + output())
                self.assertTrue(windows, "not every start opened a window:\n" + output())
                for window in self.display.find_windows(harness.TITLE):
                    self.assertFalse(self.display.is_dialog(window),
                                     "a box instead of the game:\n" + output())
                start = os.path.join(home, ".local", "share", START)
                self.assert_shipped_copies(start)
                for window in self.display.find_windows(harness.TITLE):
                    send_wm_delete(self.display.name, window)
                for game in games:
                    self.assertEqual(game.wait(harness.WAIT_TIMEOUT), 0, output())
                self.display.wait_window_gone(harness.TITLE)
                self.assertNotIn("kvadrilki:", output())

    def test_a_players_folder_on_fat_through_fuse_opens_the_game(self):
        """FAT through FUSE has neither rename-without-replace nor hard links: the first start
        still copies every shipped file whole into the player's folder there and opens the game.
        The FAT image is mounted with fusefat in a mount namespace of the game's own, whose
        files the test reads through /proc/<pid>/root."""
        harness.skip_unless_installed(
            self, harness.missing("unshare", "mkfs.vfat", "fusefat", "mountpoint"))
        if os.getuid() != 0:
            self.skipTest("a FUSE mount in a mount namespace of its own needs root")
        home = os.path.join(self.tmp, "home-fat")
        data_home = os.path.join(self.tmp, "fat data")
        image = os.path.join(self.tmp, "fat.img")
        for folder in (home, data_home):
            os.makedirs(folder)
        with open(image, "wb") as f:
            f.truncate(8 * 1024 * 1024)
        subprocess.run(["mkfs.vfat", image], check=True, stdout=subprocess.DEVNULL)
        wrapper = os.path.join(self.tmp, "on-fat.sh")
        with open(wrapper, "w") as f:
            f.write('#!/bin/sh\n'
                    '# The launcher with the data folder on the FAT image, in a namespace of its own.\n'
                    'exec unshare --mount sh -c \'\n'
                    'mount --make-rprivate / || exit 90\n'
                    'fusefat -f -o rw+ "$1" "$2" >/dev/null 2>&1 & fuse=$!\n'
                    'n=0; until mountpoint -q "$2"; do\n'
                    '  n=$((n + 1)); [ $n -lt 400 ] || exit 91; sleep 0.05\n'
                    'done\n'
                    '"$3"; status=$?\n'
                    'kill $fuse; wait $fuse; exit $status\n'
                    '\' sh "$@"\n')
        os.chmod(wrapper, 0o755)
        self.runs += 1
        env = self.environment(home, data_home)
        log = os.path.join(self.tmp, "game-fat.log")
        game = Launched(self.display, "/bin/sh", env, log, args=[wrapper, image, data_home,
                                                                 self.launcher])
        self.addCleanup(game.stop)
        # The line that goes with a box: the window seen may be the box.
        self.assertNotIn("kvadrilki:", game.output())
        inside = "/proc/%d/root" % game.process.pid
        start = os.path.join(data_home, START)
        self.assertNotEqual(os.stat(inside + data_home).st_dev, os.stat(inside + self.tmp).st_dev,
                            "no FAT at the data folder:\n" + game.output())
        self.assert_shipped_copies(inside + start)
        send_wm_delete(self.display.name, game.window)
        self.assert_ends(game, "the close request")

    def test_second_start_keeps_the_players_skins_and_changed_files(self):
        home = os.path.join(self.tmp, "home")
        os.makedirs(home)
        env = self.environment(home)
        start = os.path.join(home, ".local", "share", START)
        self.quit_with_f10(self.launch(env))

        own_skin = os.path.join(start, "skin", "Своя шкура")
        harness.SKIN_B.write(own_skin)
        own_files = {name: installation.read_file(os.path.join(own_skin, name))
                     for name in installation.SKIN_FILES}
        changed = os.path.join(start, "skin", "1.bmp")
        colour = harness.SKIN_A.colours[0]
        harness.write_bmp(changed, harness.CELL, harness.CELL, lambda x, y: colour)
        changed_bytes = installation.read_file(changed)
        removed = installation.SOUND_FILES[0]
        os.remove(os.path.join(start, "sound", removed))

        game = self.launch(env)
        self.assert_same_bytes(changed, changed_bytes, "the player's changed tile")
        for name, data in own_files.items():
            self.assert_same_bytes(os.path.join(own_skin, name), data, "the player's own skin")
        self.assert_same_bytes(os.path.join(start, "sound", removed),
                               os.path.join(self.prefix, SHARED, "sound", removed),
                               "a shipped file the player removed, copied again")
        self.assertEqual(self.stored_folders(start), (start + "/", start + "/skin/"))

        # The game draws its tiles from the player's folder: cell 1 shows the changed picture.
        x, y, width, height = self.display.geometry(game.window)
        cx, cy = harness.cell_centre(1)
        menu_height = height - harness.CLIENT_HEIGHT
        shown = harness.wait_until(
            lambda: harness.SKIN_A.tile_of(
                self.display.screenshot().pixel(x + cx, y + menu_height + cy)) == 1,
            harness.WAIT_TIMEOUT)
        self.assertTrue(shown, "cell 1 does not show the player's 1.bmp")
        self.quit_with_f10(game)


class LauncherArgumentsTest(test_arguments.ArgumentsTest):
    """The installed command hands its arguments to the program and prepares no start folder for
    them."""

    installed = True

    def setUp(self):
        self.tmp = os.path.realpath(tempfile.mkdtemp(prefix="kv-install-"))
        self.addCleanup(shutil.rmtree, self.tmp, True)
        installation.install(os.path.join(self.tmp, "pre fix"))
        self.command = [os.path.join(self.tmp, "pre fix", installation.LAUNCHER)]
        self.shipped = os.path.join(self.tmp, "pre fix", SHARED)
        super().setUp()
