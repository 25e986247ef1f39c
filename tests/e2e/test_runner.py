# SPDX-License-Identifier: GPL-3.0-or-later
"""The test runner itself: a tool that is missing skips the tests that need it on a developer's
machine (exit status 77, which ctest shows as skipped), and fails them, naming the tool, under
CI=true and in ./dev.sh test (KV_REQUIRE_TOOLS=1)."""

import os
import subprocess
import sys
import tempfile
import unittest

RUNNER = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                      "run_python_tests.py")

# A test module that needs a tool no machine has.
NEEDS_A_TOOL = '''
import unittest
import harness

class NeedsATool(unittest.TestCase):
    def test_with_the_tool(self):
        harness.skip_unless_installed(self, ["kv-no-such-tool"])
'''

# The environments: a developer's machine, CI, and ./dev.sh test.
SETTINGS = [
    ("a developer's machine", {}, 77),
    ("CI=true", {"CI": "true"}, 1),
    ("./dev.sh test", {"KV_REQUIRE_TOOLS": "1"}, 1),
]


class RunnerTest(unittest.TestCase):
    def run_runner(self, arguments, settings, path=None):
        env = {name: value for name, value in os.environ.items()
               if name not in ("CI", "KV_REQUIRE_TOOLS", "KV_PRIVATE_BUS")}
        env.update(settings)
        if path is not None:
            env["PATH"] = path
        result = subprocess.run([sys.executable, RUNNER] + arguments, env=env,
                                capture_output=True, text=True, timeout=60)
        return result.returncode, result.stdout + result.stderr

    def test_a_missing_tool_skips_only_outside_ci(self):
        with tempfile.TemporaryDirectory(prefix="kv-runner-") as folder:
            with open(os.path.join(folder, "kv_needs_a_tool.py"), "w") as module:
                module.write(NEEDS_A_TOOL)
            empty = os.path.join(folder, "no tools")
            os.mkdir(empty)
            cases = [
                ("a test that needs a tool", ["e2e", "kv_needs_a_tool"], None,
                 ["kv-no-such-tool"]),
                # The suite's own checks: a PATH without the X server, xdotool and the bus.
                ("the harness without Xvfb and xdotool", ["e2e", "test_harness"], empty,
                 ["Xvfb", "xdotool"]),
                ("a private bus without dbus-run-session",
                 ["e2e", "--private-bus", "kv_needs_a_tool"], empty, ["dbus-run-session"]),
            ]
            for what, arguments, path, tools in cases:
                for where, settings, status in SETTINGS:
                    with self.subTest(what, where=where):
                        env = dict(settings, PYTHONPATH=folder)
                        code, output = self.run_runner(arguments, env, path)
                        self.assertEqual(code, status, output)
                        self.assertIn("not installed: " + ", ".join(tools), output)
                        if status == 77:
                            self.assertIn("skipped", output)
                        else:
                            self.assertIn("FAIL", output)
