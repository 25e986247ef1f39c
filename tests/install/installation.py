# SPDX-License-Identifier: GPL-3.0-or-later
"""Installs the build into a temporary prefix and describes what the install tree must hold."""

import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
# The end-to-end harness brings the private Xvfb and the xdotool helpers.
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))

import game_sounds  # noqa: E402
import harness  # noqa: E402

APP_ID = harness.APP_ID
# Debian's games layout below the prefix.
LAUNCHER = "games/kvadrilki"
PROGRAM = "libexec/kvadrilki/kvadrilki"
SHARED = "share/games/kvadrilki"
MANUAL = "share/man/man6/kvadrilki.6"
# The Russian page, which man shows under a Russian locale.
MANUAL_RU = "share/man/ru/man6/kvadrilki.6"
MANUALS = (MANUAL, MANUAL_RU)
SKIN_FILES = ["%d.bmp" % tile for tile in range(1, harness.CELLS + 1)]
# The game's sound files, read from its table of sound events (platform/sound/GameSounds.h).
SOUND_FILES = game_sounds.sound_files()
ICON_SIZES = [16, 24, 32, 48, 64, 128, 256]

# Set by the runner from its command line.
CONFIG = {"build": None, "cmake": "cmake", "source": None, "version": None, "registry_file": ""}


def expected_files():
    """{path relative to the prefix: True when it must be executable} of every installed file."""
    files = {LAUNCHER: True, PROGRAM: True, MANUAL: False, MANUAL_RU: False,
             "share/applications/%s.desktop" % APP_ID: False,
             "share/metainfo/%s.metainfo.xml" % APP_ID: False}
    files.update({"%s/skin/%s" % (SHARED, name): False for name in SKIN_FILES})
    files.update({"%s/sound/%s" % (SHARED, name): False for name in SOUND_FILES})
    files.update({"share/icons/hicolor/%dx%d/apps/kvadrilki.png" % (size, size): False
                  for size in ICON_SIZES})
    return files


def run(args, cwd=None, timeout=120, env=None):
    """Runs a tool and returns its standard output; a failure raises with the tool's output."""
    result = subprocess.run(args, cwd=cwd, capture_output=True, text=True, timeout=timeout,
                            env=env)
    if result.returncode != 0:
        raise AssertionError("%s failed (%d):\n%s%s" % (" ".join(args), result.returncode,
                                                        result.stdout, result.stderr))
    return result.stdout


def install(prefix):
    run([CONFIG["cmake"], "--install", CONFIG["build"], "--prefix", prefix])


def tree_files(root):
    """{path relative to root: (size, permission bits)} of the files and links below root."""
    files = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            info = os.lstat(path)
            files[os.path.relpath(path, root)] = (info.st_size, stat.S_IMODE(info.st_mode))
    return files


def read_file(path):
    with open(path, "rb") as f:
        return f.read()


class InstallTestCase(unittest.TestCase):
    """A temporary folder per test; the install prefix inside it has a space in its name, so
    that a path that is not quoted somewhere shows."""

    def setUp(self):
        if not CONFIG["build"] or not os.path.isdir(CONFIG["build"]):
            raise AssertionError("build folder not found: %r" % CONFIG["build"])
        self.tmp = os.path.realpath(tempfile.mkdtemp(prefix="kv-install-"))
        self.addCleanup(shutil.rmtree, self.tmp, True)

    def assert_same_bytes(self, path, expected, what):
        """path holds the bytes of the file expected, or the bytes expected themselves."""
        if isinstance(expected, str):
            expected = read_file(expected)
        self.assertTrue(os.path.isfile(path), "%s: %s is missing" % (what, path))
        self.assertTrue(read_file(path) == expected, "%s: %s differs" % (what, path))

    def install_tree(self):
        prefix = os.path.join(self.tmp, "pre fix")
        install(prefix)
        return prefix
