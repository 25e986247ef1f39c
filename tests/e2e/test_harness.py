# SPDX-License-Identifier: GPL-3.0-or-later
"""The harness's own promises: each Display on a number of its own that answers, also to a
program that connects while a wait polls, and waits that end as soon as the program or the X
server they wait on has ended, saying so."""

import subprocess
import sys
import threading
import time
import unittest

import harness


class HarnessTest(unittest.TestCase):
    def setUp(self):
        harness.skip_unless_installed(self, harness.missing_tools())

    def display(self):
        display = harness.Display()
        self.addCleanup(display.stop)
        return display

    def test_displays_take_numbers_of_their_own_and_answer(self):
        displays = [self.display() for _ in range(3)]
        numbers = [int(d.name[1:]) for d in displays]
        self.assertEqual(len(set(numbers)), len(numbers), numbers)
        for display, number in zip(displays, numbers):
            self.assertIn(number, harness.DISPLAY_NUMBERS)
            self.assertIn("root window", display.run("xwininfo", "-root"))

    def test_a_program_is_not_refused_while_a_wait_polls(self):
        # Each poll is a client that comes and goes; a program connecting meanwhile, as a game
        # does at its start, must always get in.
        display = self.display()
        done = threading.Event()

        def poll():
            while not done.is_set():
                display.find_windows("never shown")

        poller = threading.Thread(target=poll)
        poller.start()
        try:
            refused = [n for n in range(300)
                       if display.run("xwininfo", "-root", check=False).find("root window") < 0]
        finally:
            done.set()
            poller.join()
        self.assertEqual(refused, [])

    def test_window_wait_ends_with_the_program(self):
        display = self.display()
        cases = [
            ("exit 0", [sys.executable, "-c", "pass"], "status 0"),
            ("exit 3", [sys.executable, "-c", "raise SystemExit(3)"], "status 3"),
            ("killed", [sys.executable, "-c", "import os; os.kill(os.getpid(), 9)"], "status -9"),
        ]
        for what, command, status in cases:
            with self.subTest(what):
                process = subprocess.Popen(command)
                self.addCleanup(process.wait)
                began = time.monotonic()
                with self.assertRaisesRegex(AssertionError, "process ended with " + status):
                    display.wait_window("never shown", harness.START_TIMEOUT, process)
                self.assertLess(time.monotonic() - began, harness.WAIT_TIMEOUT)

    def test_window_wait_ends_with_the_x_server(self):
        display = self.display()
        display.process.terminate()
        began = time.monotonic()
        with self.assertRaisesRegex(AssertionError, "X server %s ended" % display.name):
            display.wait_window("never shown", harness.START_TIMEOUT)
        self.assertLess(time.monotonic() - began, harness.WAIT_TIMEOUT)


if __name__ == "__main__":
    unittest.main()
