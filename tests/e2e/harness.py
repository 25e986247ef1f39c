# SPDX-License-Identifier: GPL-3.0-or-later
"""Drives the real game binary under a private Xvfb: X server, start folder, store, screen.

The tests press real keys and click with xdotool (XTEST), look at the screen through ImageMagick's
`import` and read the settings store file with sqlite3.
"""

import colorsys
import os
import random
import re
import shutil
import sqlite3
import struct
import subprocess
import tempfile
import time
import unittest

import solver
from board_side import CELLS, SIDE

TITLE = "Квадрилки"
# The main window's client area below the menu bar: SIDE cells a row, each with a line of the
# background after it and one line before the first, then the status line directly below the
# last row of cells (281 x 302 at side 4).
CELL = 69
PITCH = CELL + 1
STATUS_HEIGHT = 22


def client_size(side=SIDE):
    """Width and height of the client area of a game built with the board's side `side`."""
    return 1 + side * PITCH, side * PITCH + STATUS_HEIGHT


CLIENT_WIDTH, CLIENT_HEIGHT = client_size()
# The board's square, as wide as the client area, and the status line's top edge below it.
BOARD_SIDE = CLIENT_WIDTH
STATUS_TOP = SIDE * PITCH
# The end-of-game picture, drawn from the board's top left corner over the cells.
GAME_OVER_SIDE = SIDE * PITCH
STORE_KEY = "Software\\Tolvex"
# The desktop entry's name, which the game's windows carry as their X class.
APP_ID = "ru.tolvex.kvadrilki"

# Set by the runner from its command line.
CONFIG = {"binary": None, "start": None, "artifacts": None}

# Bounds of the waits, generous for a machine that is busy with builds besides the tests: a
# program's first window and a window manager taking over the display, and any other window,
# focus change or picture after an input. A wait that is met returns at once.
START_TIMEOUT = 90
WAIT_TIMEOUT = 30
# No session bus, unless the run has a private one of its own (run_python_tests.py --private-bus):
# without one, each program on a private display would autolaunch a bus daemon and the
# accessibility bus behind it before its first window, and leave them running.
NO_SESSION_BUS = "unix:path=/dev/null/no-session-bus"


def missing(*tools):
    """The tools among `tools` that are not found on the PATH."""
    return [tool for tool in tools if shutil.which(tool) is None]


def missing_tools():
    return missing("Xvfb", "xdotool")


def tools_required():
    """Whether a missing tool fails a test instead of skipping it: under CI=true and in
    ./dev.sh test (which sets KV_REQUIRE_TOOLS=1), where the set-up script installed every
    package, so that a machine without one cannot pass the tests it would have run."""
    return os.environ.get("CI", "").lower() == "true" or os.environ.get("KV_REQUIRE_TOOLS") == "1"


def missing_tool_text(missing):
    return "not installed: " + ", ".join(missing)


def raise_unless_installed(missing):
    """Skips the running test when the tools named in `missing` are not there, or fails it
    naming them where tools are required."""
    if not missing:
        return
    if tools_required():
        raise AssertionError(missing_tool_text(missing) + " (a missing tool is a failure under "
                             "CI=true and in ./dev.sh test)")
    raise unittest.SkipTest(missing_tool_text(missing))


def skip_unless_installed(test, missing):
    """raise_unless_installed inside `test`: skips it, or fails it where tools are required."""
    raise_unless_installed(missing)


def wait_until(predicate, timeout, interval=0.05):
    """Polls predicate until it gives a true value or the timeout passes; returns the last value.
    The pause between polls grows to a quarter of a second, so that a long wait costs little."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(min(interval, max(0.0, deadline - time.monotonic())))
        interval = min(interval * 1.5, 0.25)


def ended(process):
    """A message when the process has ended, else None."""
    code = process.poll()
    return None if code is None else "the process ended with status %d" % code


def terminate(process, timeout=WAIT_TIMEOUT):
    """Asks the process to end and kills it when it has not ended within the timeout."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def pulseaudio_command(socket, *sink_options):
    """Debian's pulseaudio in the foreground on `socket` alone, anyone admitted, with one null
    sink (`sink_options` for module-null-sink), no shared memory and no exit when idle."""
    return ["pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "-n",
            "--disable-shm=yes", "--log-target=stderr",
            "--load=" + " ".join(("module-null-sink",) + sink_options),
            "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket]


def wait_pulseaudio(process, socket, log_path):
    """Waits until the server started with pulseaudio_command serves `socket`; fails with the end
    of its log (the file at `log_path`) when it does not within the timeout or ends."""
    def log_text():
        with open(log_path, "rb") as f:
            return f.read().decode(errors="replace")[-4000:]

    if not wait_until(lambda: os.path.exists(socket) or process.poll() is not None, WAIT_TIMEOUT):
        raise AssertionError("PulseAudio did not start:\n" + log_text())
    if process.poll() is not None:
        raise AssertionError("PulseAudio ended:\n" + log_text())


def cell_origin(cell):
    """Top left corner of cell 1 to CELLS in client-area coordinates."""
    row, col = divmod(cell - 1, SIDE)
    return 1 + PITCH * col, 1 + PITCH * row


def cell_centre(cell):
    x, y = cell_origin(cell)
    return x + CELL // 2, y + CELL // 2


def write_bmp(path, width, height, pixel):
    """Writes a 24-bit BMP; pixel(x, y) gives (r, g, b) with y counted from the top."""
    row_size = (width * 3 + 3) // 4 * 4
    data = bytearray()
    for y in range(height - 1, -1, -1):
        row = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        row += b"\0" * (row_size - len(row))
        data += row
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(data), 0, 0, 14 + len(info))
    with open(path, "wb") as f:
        f.write(header + info + data)


def read_bmp(path):
    """Reads an uncompressed 24- or 32-bit BMP into (width, height, rows of (r, g, b))."""
    with open(path, "rb") as f:
        blob = f.read()
    offset = struct.unpack_from("<I", blob, 10)[0]
    _, width, height, _, bits, compression = struct.unpack_from("<IiiHHI", blob, 14)
    if bits not in (24, 32) or compression not in (0, 3):
        raise ValueError("%s: %d bits, compression %d not supported" % (path, bits, compression))
    step = bits // 8
    row_size = (width * step + 3) // 4 * 4
    rows = []
    for y in range(abs(height)):
        stored = abs(height) - 1 - y if height > 0 else y
        start = offset + stored * row_size
        pixels = [blob[start + x * step:start + x * step + 3] for x in range(width)]
        rows.append([(p[2], p[1], p[0]) for p in pixels])
    return width, abs(height), rows


SKIN_DIALOG = "Путь расположения шкуры"


class ColourSkin:
    """A plain tile of a clearly distinct colour for each cell, so that the board can be read
    back."""

    def __init__(self, value):
        self.colours = []
        for tile in range(CELLS):
            r, g, b = colorsys.hsv_to_rgb(tile / CELLS, 1.0, value)
            self.colours.append((round(r * 255), round(g * 255), round(b * 255)))

    def write(self, folder):
        os.makedirs(folder, exist_ok=True)
        for tile, colour in enumerate(self.colours, start=1):
            write_bmp(os.path.join(folder, "%d.bmp" % tile), CELL, CELL, lambda x, y, c=colour: c)

    def tile_of(self, rgb, tolerance=6):
        """The tile whose colour this pixel shows, or None."""
        for tile, colour in enumerate(self.colours, start=1):
            if all(abs(a - b) <= tolerance for a, b in zip(rgb, colour)):
                return tile
        return None


SKIN_A = ColourSkin(1.0)
SKIN_B = ColourSkin(0.55)


class Screenshot:
    def __init__(self, ppm):
        fields = []
        pos = 0
        while len(fields) < 4:
            while ppm[pos:pos + 1].isspace():
                pos += 1
            if ppm[pos:pos + 1] == b"#":
                pos = ppm.index(b"\n", pos) + 1
                continue
            end = pos
            while not ppm[end:end + 1].isspace():
                end += 1
            fields.append(ppm[pos:end])
            pos = end
        if fields[0] != b"P6" or fields[3] != b"255":
            raise ValueError("unexpected screenshot header %r" % fields)
        self.width, self.height = int(fields[1]), int(fields[2])
        self.data = ppm[pos + 1:]

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def region(self, x, y, w, h):
        return [self.data[((y + j) * self.width + x) * 3:((y + j) * self.width + x + w) * 3]
                for j in range(h)]


def is_purple(rgb):
    r, g, b = rgb
    return r >= g + 20 and b >= g + 40


def is_game_over_colour(rgb):
    """Purple ground, light-blue letters and the glow between them: blue leads everywhere."""
    r, g, b = rgb
    return b >= 100 and b >= r + 20 and b >= g + 5


# The display numbers drawn from. An X server that searches for a free number itself (-displayfd
# alone) opens a number's sockets before it holds the number's lock file and may take over the
# sockets of a server that runs there; such searches start at 0, so they stay far below these.
DISPLAY_NUMBERS = range(200, 6000)


class Display:
    """A private Xvfb on a display number drawn at random. Xvfb holds the number with its lock
    file, which a second server cannot take, and tells through -displayfd when it is ready. It
    runs with -noreset: by default an X server resets itself whenever its last client leaves, as
    each xdotool or xprop call of a wait does, and refuses a program that connects meanwhile."""

    def __init__(self):
        self.log = tempfile.TemporaryFile()
        for number in random.sample(DISPLAY_NUMBERS, 50):
            if self.start(number):
                self.name = ":%d" % number
                return
        raise RuntimeError("Xvfb did not start on 50 displays:\n" + self.server_output())

    def start(self, number):
        """Starts Xvfb on the display; False when the display is taken."""
        if os.path.exists("/tmp/.X%d-lock" % number):
            return False
        read_fd, write_fd = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", ":%d" % number, "-displayfd", str(write_fd), "-screen", "0", "1024x768x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=self.log)
        os.close(write_fd)
        reported = b""
        with os.fdopen(read_fd, "rb") as pipe:
            while not reported.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    break
                reported += chunk
        if reported.strip() == str(number).encode():
            return True
        self.stop()
        return False

    def server_output(self):
        self.log.seek(0)
        return self.log.read().decode(errors="replace")[-2000:]

    def ended(self):
        """A message when the X server has ended, else None."""
        code = self.process.poll()
        if code is None:
            return None
        return "the X server %s ended with status %d: %s" % (self.name, code,
                                                              self.server_output())

    def stop(self):
        wm = getattr(self, "wm", None)
        if wm is not None:
            terminate(wm)
        terminate(self.process)

    def env(self):
        env = dict(os.environ)
        env["DISPLAY"] = self.name
        if not os.environ.get("KV_PRIVATE_BUS"):
            env["DBUS_SESSION_BUS_ADDRESS"] = NO_SESSION_BUS
        env.pop("WAYLAND_DISPLAY", None)
        return env

    def run(self, *args, timeout=WAIT_TIMEOUT, check=True):
        result = subprocess.run(list(args), env=self.env(), capture_output=True, text=True,
                                timeout=timeout)
        if check and result.returncode != 0:
            raise RuntimeError("%s failed (%d): %s" % (" ".join(args), result.returncode,
                                                       result.stderr.strip()))
        return result.stdout

    def start_window_manager(self, config_home, title_bar_only=False):
        """Runs openbox on this display and waits until it manages windows. With
        `title_bar_only` its frames have a title bar and no borders (a theme of border width 0
        and no bottom handle), as some window managers draw them: _NET_FRAME_EXTENTS left,
        right and bottom 0."""
        env = self.env()
        env["XDG_CONFIG_HOME"] = config_home
        if title_bar_only:
            data_home = os.path.join(config_home, "data")
            env["XDG_DATA_HOME"] = data_home
            write_title_bar_only_theme(config_home, data_home)
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        managing = wait_until(lambda: ended(self.wm) or self.ended() or self.managed(),
                              START_TIMEOUT)
        if managing is not True:
            raise AssertionError("openbox did not start managing the display within %g s%s"
                                 % (START_TIMEOUT, managing and ": " + managing or ""))

    def managed(self):
        """True once a window manager has announced itself on the root window."""
        out = self.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False,
                       timeout=WAIT_TIMEOUT)
        return "window id" in out

    def frame(self, window):
        """Screen x, y, width and height of the window's outer frame, from the window manager's
        _NET_FRAME_EXTENTS (None until it has set them)."""
        out = self.run("xprop", "-id", str(window), "_NET_FRAME_EXTENTS", check=False)
        _, _, values = out.partition("=")
        extents = [int(v) for v in values.replace(",", " ").split()]
        if len(extents) != 4:
            return None
        left, right, top, bottom = extents
        x, y, w, h = self.geometry(window)
        return x - left, y - top, w + left + right, h + top + bottom

    def xdotool(self, *args, timeout=WAIT_TIMEOUT):
        return self.run("xdotool", *args, timeout=timeout)

    def find_windows(self, name):
        """Visible windows whose name is exactly `name`."""
        out = self.run("xdotool", "search", "--onlyvisible", "--name", "^%s$" % name, check=False)
        return [int(w) for w in out.split()]

    def class_windows(self, app_id):
        """Visible windows whose X class is `app_id`."""
        out = self.run("xdotool", "search", "--onlyvisible", "--class", app_id, check=False)
        return [int(w) for w in out.split()]

    def wait_window(self, name, timeout=WAIT_TIMEOUT, process=None):
        """The first visible window named `name`; fails when none appears within the timeout or
        when `process`, the program that is to show it, ends first."""
        windows = wait_until(
            lambda: (process and ended(process)) or self.ended() or self.find_windows(name),
            timeout)
        if not windows or isinstance(windows, str):
            raise AssertionError("no window named %r appeared within %g s%s"
                                 % (name, timeout, windows and ": " + windows or ""))
        return windows[0]

    def is_dialog(self, window):
        """Whether `window` says it is a dialog (a message box) in _NET_WM_WINDOW_TYPE."""
        kind = self.run("xprop", "-id", str(window), "_NET_WM_WINDOW_TYPE")
        return "_NET_WM_WINDOW_TYPE_DIALOG" in kind

    def wait_window_gone(self, name, timeout=WAIT_TIMEOUT):
        if not wait_until(lambda: not self.find_windows(name), timeout):
            raise AssertionError("window %r is still shown after %g s" % (name, timeout))

    def focused_window(self):
        out = self.run("xdotool", "getwindowfocus", check=False).strip()
        return int(out) if out.isdigit() else None

    def wait_focus(self, window, timeout=WAIT_TIMEOUT):
        """True when the X input focus reaches `window` within the timeout."""
        return bool(wait_until(lambda: self.focused_window() == window, timeout))

    def geometry(self, window):
        """Absolute x, y, width and height of a window, from xwininfo."""
        values = {}
        for line in self.run("xwininfo", "-id", str(window)).splitlines():
            key, _, value = line.strip().partition(":")
            values[key] = value.strip()
        return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
                int(values["Width"]), int(values["Height"]))

    def screenshot(self):
        ppm = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], env=self.env(),
                             capture_output=True, timeout=20, check=True).stdout
        return Screenshot(ppm)

    def save_png(self, path):
        subprocess.run(["import", "-window", "root", path], env=self.env(), capture_output=True,
                       timeout=20)


class Game:
    """One running game process with its window on a Display."""

    def __init__(self, display, start_dir, data_home, arguments=(), extra_env=None, wrapper=(),
                 window_timeout=None):
        """arguments: the game's command line; extra_env: variables added to its environment;
        wrapper: a command that runs the game (a checker such as valgrind), with its options."""
        self.display = display
        self.start_dir = start_dir
        self.store_path = os.path.join(data_home, "kvadrilki", "registry.sqlite3")
        env = display.env()
        env.update({
            "XDG_DATA_HOME": data_home,
            "XDG_CONFIG_HOME": os.path.join(data_home, "config"),
            "XDG_CACHE_HOME": os.path.join(data_home, "cache"),
            "SDL_AUDIODRIVER": "dummy",
            "QT_QPA_PLATFORM": "xcb",
            "LC_ALL": "C.UTF-8",
        })
        env.update(extra_env or {})
        self.log_path = os.path.join(data_home, "game.log")
        self.log = open(self.log_path, "wb")
        self.process = subprocess.Popen(list(wrapper) + [CONFIG["binary"]] + list(arguments),
                                        cwd=start_dir, env=env, stdout=self.log,
                                        stderr=subprocess.STDOUT)
        try:
            self.window = display.wait_window(TITLE, window_timeout or START_TIMEOUT,
                                              self.process)
        except AssertionError as error:
            self.stop()
            raise AssertionError("%s; the game's output:\n%s" % (error, self.output()))
        x, y, w, h = display.geometry(self.window)
        # The X window holds the menu bar above the CLIENT_WIDTH x CLIENT_HEIGHT client area.
        self.window_geometry = (x, y, w, h)
        self.menu_height = h - CLIENT_HEIGHT
        self.origin = (x, y + self.menu_height)

    def output(self):
        if not self.log.closed:
            self.log.flush()
        with open(self.log_path, "rb") as f:
            return f.read().decode(errors="replace")

    def stop(self):
        """Ends a game that the test left running; it writes nothing at exit, so a kill is safe."""
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.log.close()

    def wait_exit(self, timeout=WAIT_TIMEOUT):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("the game did not end within %g s" % timeout)

    # Input: XTEST key presses reach the window that holds the X input focus.
    def other_windows(self):
        """Visible windows titled as the game other than the first one it showed."""
        return [w for w in self.display.find_windows(TITLE) if w != self.window]

    def key(self, *keys):
        self.display.xdotool("key", "--delay", "30", *keys)

    def type_text(self, text):
        self.display.xdotool("type", "--delay", "30", text)

    def screen_point(self, x, y):
        return self.origin[0] + x, self.origin[1] + y

    def click_commands(self, cell, variant=0):
        """xdotool commands that click cell 1 to CELLS; variants hit different points of the
        cell."""
        offsets = [(0, 0), (-20, -20), (20, 20), (-20, 20), (20, -20)]
        dx, dy = offsets[variant % len(offsets)]
        cx, cy = cell_centre(cell)
        x, y = self.screen_point(cx + dx, cy + dy)
        return ["mousemove", str(x), str(y), "click", "1"]

    def click(self, cell, variant=0):
        self.display.xdotool(*self.click_commands(cell, variant))

    # Output
    def screenshot(self):
        return self.display.screenshot()

    def client_pixel(self, shot, x, y):
        return shot.pixel(self.origin[0] + x, self.origin[1] + y)

    def read_board(self, skin, shot=None):
        """The tile in each cell as shown on screen (None where no skin colour shows)."""
        shot = shot or self.screenshot()
        board = []
        for cell in range(1, CELLS + 1):
            cx, cy = cell_centre(cell)
            tiles = {skin.tile_of(self.client_pixel(shot, cx + dx, cy + dy))
                     for dx, dy in ((0, 0), (-25, -25), (25, 25), (-25, 25), (25, -25))}
            board.append(tiles.pop() if len(tiles) == 1 else None)
        return tuple(board)

    def wait_board(self, skin, expected, timeout=WAIT_TIMEOUT):
        """Waits for the board on screen to equal `expected`; returns what was seen last."""
        seen = [None]

        def check():
            seen[0] = self.read_board(skin)
            return seen[0] == tuple(expected)

        wait_until(check, timeout)
        return seen[0]

    def wait_whole_board(self, skin, timeout=WAIT_TIMEOUT):
        """Waits for every cell to show a tile of `skin`; returns the board seen last."""
        seen = [None]

        def check():
            seen[0] = self.read_board(skin)
            return sorted(t or 0 for t in seen[0]) == list(solver.SOLVED)

        wait_until(check, timeout)
        return seen[0]

    def wait_new_board(self, skin, old, timeout=WAIT_TIMEOUT):
        """Waits for a board on screen that is a permutation different from `old`."""
        seen = [None]

        def check():
            seen[0] = self.read_board(skin)
            return (seen[0] != tuple(old)
                    and sorted(t or 0 for t in seen[0]) == list(solver.SOLVED))

        wait_until(check, timeout)
        return seen[0]

    def status_pixels(self, shot=None):
        shot = shot or self.screenshot()
        return shot.region(self.origin[0], self.origin[1] + STATUS_TOP, CLIENT_WIDTH,
                           CLIENT_HEIGHT - STATUS_TOP)

    def game_over_shares(self, shot, exclude=()):
        """Shares of a grid of sample points of the board area in the end-of-game picture's
        colours and in its purple ground; exclude lists screen rectangles (x, y, w, h), such as a
        dialog over the board."""
        total = palette = purple = 0
        for y in range(3, GAME_OVER_SIDE - 1, 6):
            for x in range(3, GAME_OVER_SIDE - 1, 6):
                sx, sy = self.screen_point(x, y)
                if any(ex <= sx < ex + ew and ey <= sy < ey + eh for ex, ey, ew, eh in exclude):
                    continue
                rgb = shot.pixel(sx, sy)
                total += 1
                palette += is_game_over_colour(rgb)
                purple += is_purple(rgb)
        return (palette / total, purple / total) if total else (0.0, 0.0)

    # Store
    def store_values(self):
        """{name: (type, data)} of the settings key, read from the store file."""
        db = sqlite3.connect("file:%s?mode=ro" % self.store_path, uri=True, timeout=5)
        try:
            keys = [row[0] for row in db.execute("SELECT path FROM key")]
            rows = db.execute("SELECT key, name, type, data FROM value").fetchall()
        finally:
            db.close()
        values = {}
        for key, name, kind, data in rows:
            if key != STORE_KEY:
                raise AssertionError("value %r under an unexpected key %r" % (name, key))
            values[name] = (kind, data)
        return keys, values


class GameTestCase(unittest.TestCase):
    """Each test gets its own Xvfb, temporary folders and game processes."""

    def setUp(self):
        skip_unless_installed(self, missing_tools())
        if not CONFIG["binary"] or not os.access(CONFIG["binary"], os.X_OK):
            raise AssertionError("game binary not found: %r" % CONFIG["binary"])
        self.tmp = os.path.realpath(tempfile.mkdtemp(prefix="kv-e2e-"))
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.display = Display()
        self.addCleanup(self.display.stop)
        self.games = []

    def tearDown(self):
        for game in self.games:
            screen = self.artifact_path(".png")
            if screen:
                self.display.save_png(screen)
                with open(self.artifact_path(".log"), "w") as f:
                    f.write(game.output())
            game.stop()
        # A sanitizer finding in a game that the test killed would otherwise go unseen.
        for game in self.games:
            output = game.output()
            for marker in ("runtime error:", "ERROR: AddressSanitizer", "ERROR: LeakSanitizer"):
                if marker in output:
                    self.fail("the game reported %r:\n%s" % (marker, output))

    def artifact_path(self, suffix):
        """Where a failed test keeps a file named after it with `suffix`, in the artifacts folder,
        which is made when missing; None when the test has not failed or no folder is set."""
        if not CONFIG["artifacts"]:
            return None
        if not any(test is self and error for test, error in self._outcome_errors()):
            return None
        os.makedirs(CONFIG["artifacts"], exist_ok=True)
        return os.path.join(CONFIG["artifacts"], self.id() + suffix)

    def _outcome_errors(self):
        outcome = getattr(self, "_outcome", None)
        result = getattr(outcome, "result", None)
        if result is None:
            return []
        return list(result.errors) + list(result.failures)

    def make_start_folder(self, skin=SKIN_A, name="start"):
        """A start folder with a colour skin in skin/ and the shipped sounds in sound/."""
        folder = os.path.join(self.tmp, name)
        skin.write(os.path.join(folder, "skin"))
        self.copy_shipped(folder, "sound")
        return folder

    def copy_shipped(self, folder, part):
        source = os.path.join(CONFIG["start"] or "", part)
        if not os.path.isdir(source):
            raise AssertionError("the build's start folder has no %s/: %r" % (part, source))
        shutil.copytree(source, os.path.join(folder, part), dirs_exist_ok=True)

    def launch(self, start_dir, data_home=None, **options):
        """Starts the game; options go to Game (arguments, extra_env, wrapper, window_timeout)."""
        data_home = data_home or os.path.join(self.tmp, "data")
        os.makedirs(data_home, exist_ok=True)
        game = Game(self.display, start_dir, data_home, **options)
        self.games.append(game)
        return game

    def assert_focus(self, window, what):
        if not self.display.wait_focus(window):
            self.fail("%s did not get the keyboard focus (focus is on %r, expected %d)"
                      % (what, self.display.focused_window(), window))

    def assert_game_over(self, game, skin, exclude=()):
        """The board area shows the end-of-game picture; waits for it, since a window that a
        dialog covered is drawn again a little after the dialog has gone."""
        seen = [None]

        def check():
            shot = game.screenshot()
            seen[0] = shot, game.game_over_shares(shot, exclude)
            palette, purple = seen[0][1]
            return palette > 0.97 and purple > 0.1 and set(game.read_board(skin, shot)) == {None}

        wait_until(check, WAIT_TIMEOUT)
        shot, (palette, purple) = seen[0]
        self.assertGreater(palette, 0.97, "the board area is not the end-of-game picture")
        self.assertGreater(purple, 0.1, "the end-of-game picture shows no purple ground")
        self.assertEqual(set(game.read_board(skin, shot)), {None}, "a cell still shows a tile")

    def choose_skin(self, game, folder):
        """Types `folder` into the choose-skin dialog (F4) and presses Enter."""
        game.key("F4")
        dialog = self.display.wait_window(SKIN_DIALOG)
        self.assert_focus(dialog, "the choose-skin dialog")
        game.key("ctrl+a")
        game.type_text(folder)
        game.key("Return")
        self.display.wait_window_gone(SKIN_DIALOG)

    def deal_short(self, game, skin, longest=75, tries=5):
        """Deals, up to `tries` times, until the solution found takes 2 to `longest` moves (a
        record of the default table); returns the dealt board and the keys that solve it."""
        board = solver.SOLVED
        for _ in range(tries):
            board = self.deal(game, skin, board)
            keys = solver.solve(board, good_enough=longest)
            if 2 <= len(keys) <= longest:
                return board, keys
        raise AssertionError("no deal with a short solution: %d moves" % len(keys))

    def deal(self, game, skin, old=None):
        """Presses F2 and returns the dealt board as shown. Without `old` the board shown before
        is waited for first: a window still being drawn shows no board yet, and its first
        picture would pass for the deal."""
        old = old or game.wait_whole_board(skin)
        game.key("F2")
        board = game.wait_new_board(skin, old)
        self.assertEqual(sorted(t or 0 for t in board), list(solver.SOLVED),
                         "the dealt board is no permutation: %r" % (board,))
        return board


# openbox's own theme and configuration that the title-bar-only theme is made from.
OPENBOX_THEME = "/usr/share/themes/Clearlooks/openbox-3/themerc"
OPENBOX_RC = "/etc/xdg/openbox/rc.xml"
TITLE_BAR_ONLY = "KvTitleBarOnly"


def write_title_bar_only_theme(config_home, data_home):
    """An openbox theme without borders, bottom handle or client padding, and the configuration
    that chooses it."""
    with open(OPENBOX_THEME) as f:
        lines = f.read().splitlines()
    zero = ("border.width", "window.handle.width", "window.client.padding.width",
            "window.client.padding.height")
    lines = [line for line in lines if line.split(":")[0].strip() not in zero]
    lines += ["%s: 0" % name for name in zero]
    theme = os.path.join(data_home, "themes", TITLE_BAR_ONLY, "openbox-3")
    os.makedirs(theme, exist_ok=True)
    with open(os.path.join(theme, "themerc"), "w") as f:
        f.write("\n".join(lines) + "\n")
    with open(OPENBOX_RC) as f:
        rc = f.read()
    chosen = re.sub(r"(<theme>\s*<name>)[^<]*(</name>)", r"\g<1>%s\g<2>" % TITLE_BAR_ONLY, rc,
                    count=1)
    if chosen == rc:
        raise AssertionError("no theme name in %s" % OPENBOX_RC)
    os.makedirs(os.path.join(config_home, "openbox"), exist_ok=True)
    with open(os.path.join(config_home, "openbox", "rc.xml"), "w") as f:
        f.write(chosen)


class WindowManagerTestCase(GameTestCase):
    """A game test under openbox, for what only a window manager shows: frames, placement,
    activation, the pointer over a focused window."""

    title_bar_only = False  # frames with a title bar and no borders

    def setUp(self):
        super().setUp()
        skip_unless_installed(self, missing("openbox", "xprop", "xwininfo"))
        self.display.start_window_manager(os.path.join(self.tmp, "wm-config"),
                                          self.title_bar_only)
