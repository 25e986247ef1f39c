# SPDX-License-Identifier: GPL-3.0-or-later
"""The command line of the real binary with no display at all: --help and --version answer and
end, also beside Qt's own options, and the help says what the program does; anything else is
refused with a one-line usage message and status 2."""

import os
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


def run_program(command, arguments):
    """(status, stdout, stderr) of the command run in a fresh HOME, which must stay untouched."""
    with tempfile.TemporaryDirectory(prefix="kv-args-") as home:
        result = subprocess.run(command + arguments, env=no_display_environment(home),
                                cwd=home, capture_output=True, timeout=20)
        left = os.listdir(home)
    return result.returncode, result.stdout.decode(), result.stderr.decode(), left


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
