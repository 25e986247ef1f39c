# SPDX-License-Identifier: GPL-3.0-or-later
"""The README's play command, run as a newcomer runs it: in a fresh clone, word for word.

The clone is made from the committed state of the source folder (KV_SOURCE_DIR), so a file that
is missing from the repository or a broken step of the command fails here. The command is the
source folder's README and the script it runs is the source folder's dev.sh, committed or not, so
that a change to either is tested before it is committed. The game must open its window on a
private X server with an empty settings store, and F10 must end it with status 0.
"""

import os
import re
import shutil
import sqlite3
import subprocess
import tempfile
import time
import unittest

import board_side
import harness
from harness import TITLE

BUILD_TIMEOUT = 900


def readme_commands(readme):
    """The commands of the README's first code block, keyed by the word after the script name."""
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    block = re.search(r"```(?:sh|bash)?\n(.*?)```", text, re.S)
    if not block:
        raise AssertionError("the README has no code block")
    commands = {}
    for line in block.group(1).splitlines():
        words = line.split("#", 1)[0].split()
        if len(words) >= 2:
            commands[words[1]] = line
    return commands


class ReadmePlayTest(unittest.TestCase):
    def setUp(self):
        self.source = os.environ.get("KV_SOURCE_DIR")
        # A checkout holds .git as a folder, a linked work tree as a file.
        if not self.source or not os.path.exists(os.path.join(self.source, ".git")):
            self.skipTest("KV_SOURCE_DIR is not a git checkout")
        harness.skip_unless_installed(self, harness.missing_tools() + harness.missing("git"))
        self.tmp = tempfile.mkdtemp(prefix="kv-readme-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.display = harness.Display()
        self.addCleanup(self.display.stop)

    def test_play_command_in_a_fresh_clone_opens_the_game_and_f10_ends_it(self):
        command = readme_commands(os.path.join(self.source, "README.md")).get("play")
        self.assertIsNotNone(command, "the README names no play command")
        clone = os.path.join(self.tmp, "clone")
        subprocess.run(["git", "clone", "--quiet", self.source, clone], check=True, timeout=120)
        shutil.copy2(os.path.join(self.source, "dev.sh"), os.path.join(clone, "dev.sh"))

        data_home = os.path.join(self.tmp, "data")
        env = self.display.env()
        # A newcomer's shell: none of the test suite's settings.
        for name in ("KV_BUILD_DIR", "KV_ASAN_BUILD_DIR", "SDL_AUDIODRIVER", "SDL_DISKAUDIOFILE",
                     "QT_QPA_PLATFORM", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"):
            env.pop(name, None)
        env.update({"XDG_DATA_HOME": data_home, "HOME": os.path.join(self.tmp, "home")})
        os.makedirs(env["HOME"])
        log_path = os.path.join(self.tmp, "play.log")
        with open(log_path, "wb") as log:
            play = subprocess.Popen(["bash", "-c", command], cwd=clone, env=env, stdout=log,
                                    stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
            self.addCleanup(self.end, play)
            try:
                window = self.display.wait_window(TITLE, BUILD_TIMEOUT, play)
            except AssertionError as error:
                self.fail("%s; output:\n%s" % (error, self.tail(log_path)))
            # The main window, not an error box with the same caption.
            time.sleep(0.5)
            self.assertEqual(self.display.find_windows(TITLE), [window],
                             "more than one window: " + self.tail(log_path))
            # As wide as the board of the committed source, which the clone builds.
            side = board_side.read_side(os.path.join(clone, "game", "Board.h"))
            self.assertEqual(self.display.geometry(window)[2], harness.client_size(side)[0])
            self.display.xdotool("windowfocus", "--sync", str(window))
            self.display.xdotool("key", "F10")
            try:
                status = play.wait(harness.WAIT_TIMEOUT)
            except subprocess.TimeoutExpired:
                self.fail("F10 did not end the game; output:\n" + self.tail(log_path))
        self.assertEqual(status, 0, self.tail(log_path))

        # The game started in the clone's start folder and filled the new store from it.
        start = os.path.join(clone, "build", "start")
        store = os.path.join(data_home, "kvadrilki", "registry.sqlite3")
        with sqlite3.connect(store) as db:
            values = dict(db.execute("SELECT name, data FROM value"))
        self.assertEqual(values.get("InstDir"), start + "/")
        self.assertEqual(values.get("SkinPath"), start + "/skin/")

    @staticmethod
    def tail(path, lines=40):
        with open(path, "rb") as f:
            return "\n".join(f.read().decode(errors="replace").splitlines()[-lines:])

    @staticmethod
    def end(process):
        if process.poll() is None:
            process.kill()
            process.wait()
