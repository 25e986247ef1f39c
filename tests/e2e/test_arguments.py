# SPDX-License-Identifier: GPL-3.0-or-later
"""The command line of the real binary with no display at all: --help and --version answer and
end, also beside Qt's own options, and the help says what the program does; anything else is
refused with a one-line usage message and status 2. A start without a display to open its window
on says so in one line and ends with status 1; Qt's own choice of platform still works."""

import os
import socket
import subprocess
import tempfile
import unittest

import harness

USAGE = "Использование: kvadrilki [--help | --version]"


def no_display_environment(home):
    """The environment without any display: a Qt window could open nowhere."""
    env = {name: value for name, value in os.environ.items()
           if name not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY")}
    env.update(HOME=home, XDG_DATA_HOME=os.path.join(home, "data"), LC_ALL="C.UTF-8")
    return env


def run_program(command, arguments, platform=None, extra_env=None):
    """(status, stdout, stderr, what is left in HOME) of the command run in a fresh HOME, which
    must stay untouched; with `platform`, Qt starts on that platform (with a runtime folder of
    its own, so that Qt has nothing to say about it); `extra_env` is added to the environment."""
    with tempfile.TemporaryDirectory(prefix="kv-args-") as home, \
            tempfile.TemporaryDirectory(prefix="kv-runtime-") as runtime:
        env = no_display_environment(home)
        if platform:
            env.update(QT_QPA_PLATFORM=platform, XDG_RUNTIME_DIR=runtime)
        env.update(extra_env or {})
        try:
            result = subprocess.run(command + arguments, env=env, cwd=home, capture_output=True,
                                    timeout=20)
        except subprocess.TimeoutExpired as timeout:
            return ("still running after %gs" % timeout.timeout, "", "", os.listdir(home))
        left = os.listdir(home)
    return result.returncode, result.stdout.decode(), result.stderr.decode(), left


# Every one of Qt's own options, as the program must let them through to Qt: the name, an example
# value or None, and whether the value may be joined with "=". The X11 ones come last.
QT_OPTIONS = [
    ("platform", "offscreen", False),
    ("platformpluginpath", "/nowhere", False),
    ("platformtheme", "qt6ct", False),
    ("plugin", "evdevmouse", False),
    ("qwindowgeometry", "300x200+10+10", False),
    ("qwindowicon", "kvadrilki", False),
    ("qwindowtitle", "Игра", False),
    ("session", "1234_abcd", False),
    ("style", "fusion", True),
    ("stylesheet", "/nowhere.qss", True),
    ("qmljsdebugger", "port:3768", True),
    ("reverse", None, False),
    ("widgetcount", None, False),
    ("testability", None, False),
]
X11_OPTIONS = [
    ("display", ":5", False),
    ("geometry", "300x200+10+10", False),
    ("title", "Игра", False),
    ("icon", "kvadrilki", False),
    ("name", "kvadrilki", False),
    ("visual", "TrueColor", False),
    ("nograb", None, False),
    ("dograb", None, False),
]


def spellings(name, value, joined):
    """The ways an option can be written: one or two dashes, the value apart or joined."""
    words = []
    for dashes in ("-", "--"):
        words.append([dashes + name] + ([value] if value is not None else []))
        if joined:
            words.append(["%s%s=%s" % (dashes, name, value)])
    return words


def refusing_display():
    """An X display on this machine's TCP loopback that nobody serves, connecting to it is
    refused; its number lies beyond those the harness gives its X servers."""
    for number in range(6000, 7000):
        probe = socket.socket()
        try:
            probe.bind(("127.0.0.1", 6000 + number))
        except OSError:
            continue
        finally:
            probe.close()
        return "127.0.0.1:%d" % number
    raise AssertionError("no free X display port found")


class UnservedDisplay:
    """A local X display number that no X server serves while the object is in use (`with`):
    `preferred` where it is free, else another. The number is held by an X server's lock file
    in /tmp holding this process's id, so that no Xvfb of another test takes it meanwhile."""

    def __init__(self, preferred):
        self.preferred = preferred
        self.lock = None
        self.name = None

    @staticmethod
    def served(number):
        socket_name = "/tmp/.X11-unix/X%d" % number
        if os.path.exists(socket_name):
            return True
        with open("/proc/net/unix") as f:
            return any(line.split()[-1] == "@" + socket_name for line in f.readlines()[1:]
                       if len(line.split()) > 7)

    def __enter__(self):
        for number in [self.preferred] + list(range(7000, 8000)):
            lock = "/tmp/.X%d-lock" % number
            try:
                fd = os.open(lock, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o444)
            except OSError:
                continue
            with os.fdopen(fd, "w") as f:
                f.write("%10d\n" % os.getpid())
            if self.served(number):
                os.unlink(lock)
                continue
            self.lock, self.name = lock, ":%d" % number
            return self.name
        raise AssertionError("no free X display number found")

    def __exit__(self, *exc):
        os.unlink(self.lock)
        return False


# The help's option lines, each as it must stand.
HELP_OPTIONS = [
    "  --help     показать эту справку и выйти",
    "  --version  показать версию и выйти",
]
# What the help must say the program does, in lines of its own.
HELP_FACTS = [
    "записываются в настройки; при следующих запусках обе берутся из настроек.",
    "Звук включён при каждом запуске: переключатель звука (F3) не сохраняется.",
    "Стандартные параметры Qt (-style, -platform, -reverse, -session и другие)",
]


class ArgumentsTest(unittest.TestCase):
    """Also used by the install tests with the installed command (`installed` true)."""

    command = None
    installed = False
    shipped = None  # the installed command's folder of shipped files

    def setUp(self):
        if self.command is None:
            binary = harness.CONFIG.get("binary")
            if not binary:
                self.skipTest("no binary given")
            self.command = [binary]

    def test_help_and_version_answer_without_a_display(self):
        # Qt's own options may stand beside them.
        for qt in ([], ["-style", "fusion"], ["-platform", "wayland", "-reverse"],
                   ["-session", "1234_abcd"], ["--style=fusion"]):
            with self.subTest(qt=qt):
                status, out, err, left = run_program(self.command, qt + ["--version"])
                self.assertEqual((status, out, err), (0, "Квадрилки 2.1\n", ""))
                self.assertEqual(left, [], "--version wrote into the start folder")

                status, out, err, left = run_program(self.command, ["--help"] + qt)
                self.assertEqual((status, err), (0, ""), out)
                self.assertEqual(left, [], "--help wrote into the start folder")
                self.assert_help(out)

    def assert_help(self, out):
        lines = out.splitlines()
        self.assertEqual(lines[0], USAGE)
        for line in HELP_OPTIONS + HELP_FACTS:
            self.assertIn(line, lines)
        self.assertEqual([line for line in lines if line.startswith("  -")], HELP_OPTIONS)
        # The folders it names: the store's file, and the start folder.
        store = [line for line in lines if line.startswith("Настройки и рекорды хранятся в ")]
        self.assertEqual(len(store), 1, out)
        self.assertTrue(store[0].endswith("/data/kvadrilki/registry.sqlite3."), store[0])
        if self.installed:
            start = [line for line in lines if line.startswith("Начальная папка игры — ")]
            self.assertEqual(len(start), 1, out)
            self.assertTrue(start[0].endswith("/data/kvadrilki; при каждом запуске в неё "
                                              "копируются недостающие"), start[0])
            # The shipped files' folder as a plain path, without the launcher's "..".
            self.assertIn("файлы шкуры и звуков из %s." % self.shipped, lines)
        else:
            self.assertIn("Начальная папка игры — текущая папка.", lines)

    def test_other_arguments_get_the_usage_line_and_status_2(self):
        cases = [["-h"], ["--Version"], ["--version", "--help"], ["--help", "x"], ["игра"],
                 [""], ["-"], ["--"], ["-style"], ["-style", "fusion", "x"],
                 ["-reverse", "--help", "--version"], ["-stylefusion"], ["---style", "fusion"],
                 ["-platform"]]
        for arguments in cases:
            with self.subTest(arguments=arguments):
                status, out, err, left = run_program(self.command, arguments)
                self.assertEqual((status, out, err), (2, "", USAGE + "\n"))
                self.assertEqual(left, [])

    def test_every_option_of_qt_goes_to_qt(self):
        """Each option of the table, in each spelling, beside --version: Qt's, so not refused."""
        for name, value, joined in QT_OPTIONS + X11_OPTIONS:
            for words in spellings(name, value, joined):
                with self.subTest(option=words):
                    status, out, err, left = run_program(self.command, words + ["--version"])
                    self.assertEqual((status, out, err), (0, "Квадрилки 2.1\n", ""))
                    self.assertEqual(left, [])

    def test_x11_options_off_x11_get_the_usage_line_and_status_2(self):
        """Where Qt does not run on X11, it leaves the X11 options alone, and so does the
        program: each of them, even alone and without a value, is refused before a window
        opens."""
        for name, value, joined in X11_OPTIONS:
            for words in spellings(name, value, joined):
                with self.subTest(option=words):
                    status, out, err, left = run_program(self.command, words, "offscreen")
                    self.assertEqual((status, out, err), (2, "", USAGE + "\n"))
                    self.assertEqual(left, [], "the game started")

    def test_without_a_display_one_line_says_so_and_the_status_is_1(self):
        """The line names the display that failed: the one an option names before DISPLAY, each
        platform's reason once however often Qt tried it."""
        refusing = refusing_display()
        with tempfile.TemporaryDirectory(prefix="kv-runtime-") as runtime, \
                UnservedDisplay(742) as unserved:
            # Wayland's default display, wayland-0, is missing from this runtime folder.
            wayland = {"XDG_RUNTIME_DIR": runtime}
            cases = [
                ("DISPLAY unset", [], {},
                 "дисплей X11 не задан (переменная DISPLAY пуста)"),
                ("DISPLAY refusing", [], {"DISPLAY": refusing},
                 "нет связи с дисплеем X11 «%s»" % refusing),
                ("-display refusing", ["-display", refusing], {},
                 "нет связи с дисплеем X11 «%s»" % refusing),
                ("--display of no server", ["--display", unserved], {},
                 "нет связи с дисплеем X11 «%s»" % unserved),
                ("--display of no server, DISPLAY refusing", ["--display", unserved],
                 {"DISPLAY": refusing}, "нет связи с дисплеем X11 «%s»" % unserved),
                ("-display of no server, DISPLAY refusing", ["-display", unserved],
                 {"DISPLAY": refusing}, "нет связи с дисплеем X11 «%s»" % unserved),
                ("Wayland chosen, no Wayland display", [],
                 dict(wayland, QT_QPA_PLATFORM="wayland"),
                 "нет связи с дисплеем Wayland «wayland-0»"),
                ("-platform wayland, a named Wayland display missing",
                 ["-platform", "wayland"], dict(wayland, WAYLAND_DISPLAY="kv-nowhere"),
                 "нет связи с дисплеем Wayland «kv-nowhere»"),
                ("Wayland, then X11", [],
                 dict(wayland, QT_QPA_PLATFORM="wayland;xcb", DISPLAY=refusing),
                 "нет связи с дисплеем Wayland «wayland-0»; нет связи с дисплеем X11 «%s»"
                 % refusing),
                ("Wayland and Wayland EGL", [],
                 dict(wayland, QT_QPA_PLATFORM="wayland;wayland-egl"),
                 "нет связи с дисплеем Wayland «wayland-0»"),
                ("each platform twice", [],
                 dict(wayland, QT_QPA_PLATFORM="wayland;xcb;wayland-egl;xcb", DISPLAY=refusing),
                 "нет связи с дисплеем Wayland «wayland-0»; нет связи с дисплеем X11 «%s»"
                 % refusing),
            ]
            for what, arguments, env, reason in cases:
                with self.subTest(what):
                    status, out, err, left = run_program(self.command, arguments, extra_env=env)
                    self.assertEqual((status, out, err),
                                     (1, "", "kvadrilki: не удалось открыть окно: %s.\n"
                                      % reason))
                    self.assertEqual(left, [], "the start wrote into the start folder")

    def test_qts_own_platform_choice_still_opens_the_game(self):
        """Without any display, -platform offscreen and QT_QPA_PLATFORM open the game (its
        settings appear); a platform Qt falls back from is named by Qt as before."""
        cases = [("-platform offscreen", ["-platform", "offscreen"], {}, ""),
                 ("QT_QPA_PLATFORM", [], {"QT_QPA_PLATFORM": "offscreen"}, ""),
                 ("a fallback", [], {"QT_QPA_PLATFORM": "xcb;offscreen"},
                  'Could not load the Qt platform plugin "xcb"')]
        for what, arguments, extra, qt_says in cases:
            with self.subTest(what), tempfile.TemporaryDirectory(prefix="kv-args-") as home:
                env = no_display_environment(home)
                env.update(extra, SDL_AUDIODRIVER="dummy")
                store = os.path.join(home, "data", "kvadrilki", "registry.sqlite3")
                with open(os.path.join(home, "err"), "wb") as err:
                    game = subprocess.Popen(self.command + arguments, env=env, cwd=home,
                                            stdout=subprocess.DEVNULL, stderr=err)
                    try:
                        opened = harness.wait_until(
                            lambda: game.poll() is not None or os.path.exists(store),
                            harness.START_TIMEOUT)
                        running = game.poll() is None
                    finally:
                        harness.terminate(game)
                with open(os.path.join(home, "err"), "rb") as f:
                    said = f.read().decode(errors="replace")
                self.assertTrue(opened and running, "the game did not open:\n" + said)
                self.assertNotIn("kvadrilki:", said)
                self.assertIn(qt_says, said)
