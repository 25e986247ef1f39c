"""The command line of the real binary with no display at all: --help and --version answer and
end, anything else is refused with a one-line usage message and status 2."""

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


class ArgumentsTest(unittest.TestCase):
    """Also used by the install tests with the installed command."""

    command = None

    def setUp(self):
        if self.command is None:
            binary = harness.CONFIG.get("binary")
            if not binary:
                self.skipTest("no binary given")
            self.command = [binary]

    def test_help_and_version_answer_without_a_display(self):
        status, out, err, left = run_program(self.command, ["--version"])
        self.assertEqual((status, out, err), (0, "Квадрилки 2.1\n", ""))
        self.assertEqual(left, [], "--version wrote into the start folder")

        status, out, err, left = run_program(self.command, ["--help"])
        self.assertEqual((status, err), (0, ""), out)
        self.assertEqual(out.splitlines()[0], USAGE)
        self.assertIn("--version", out)
        self.assertEqual(left, [], "--help wrote into the start folder")

    def test_other_arguments_get_the_usage_line_and_status_2(self):
        cases = [["-h"], ["--Version"], ["--version", "--help"], ["--help", "x"], ["игра"],
                 [""], ["-platform", "offscreen"]]
        for arguments in cases:
            with self.subTest(arguments=arguments):
                status, out, err, left = run_program(self.command, arguments)
                self.assertEqual((status, out, err), (2, "", USAGE + "\n"))
                self.assertEqual(left, [])
