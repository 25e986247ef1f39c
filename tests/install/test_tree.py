# SPDX-License-Identifier: GPL-3.0-or-later
"""The install tree: every file in its place, the shipped data as in the sources, the desktop
entry and the metainfo consistent with each other and clean for the validators."""

import os
import shutil
import struct
import subprocess
import xml.etree.ElementTree as ElementTree

import installation
from installation import APP_ID, CONFIG, SHARED


def desktop_entry(path):
    """The keys of the [Desktop Entry] group."""
    keys = {}
    group = None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line.startswith("["):
                group = line
            elif group == "[Desktop Entry]" and "=" in line and not line.startswith("#"):
                key, _, value = line.partition("=")
                keys[key.strip()] = value.strip()
    return keys


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        raise AssertionError("%s is no PNG picture" % path)
    return struct.unpack(">II", head[16:24])


class InstallTreeTest(installation.InstallTestCase):
    def setUp(self):
        super().setUp()
        self.prefix = self.install_tree()

    def path(self, relative):
        return os.path.join(self.prefix, relative)

    def test_tree_holds_exactly_the_program_its_data_and_the_desktop_files(self):
        expected = installation.expected_files()
        installed = installation.tree_files(self.prefix)
        self.assertEqual(sorted(set(expected) - set(installed)), [], "missing from the tree")
        self.assertEqual(sorted(set(installed) - set(expected)), [], "installed but not expected")
        for relative, executable in expected.items():
            with self.subTest(relative):
                self.assertTrue(os.path.isfile(self.path(relative)), "not a regular file")
                mode = installed[relative][1]
                self.assertEqual(mode & 0o022, 0, "writable by others: %o" % mode)
                self.assertEqual(mode & 0o444, 0o444, "not readable by all: %o" % mode)
                self.assertEqual(mode & 0o111, 0o111 if executable else 0,
                                 "executable bits %o" % mode)
        with open(self.path(installation.LAUNCHER), "rb") as f:
            self.assertEqual(f.readline().rstrip(), b"#!/bin/sh", "the launcher is no sh script")
        with open(self.path(installation.PROGRAM), "rb") as f:
            self.assertEqual(f.read(4), b"\x7fELF", "the program is no ELF executable")

    def test_shipped_skin_and_sounds_are_the_source_files(self):
        for part, names in (("skin", installation.SKIN_FILES),
                            ("sound", installation.SOUND_FILES)):
            source = os.path.join(CONFIG["source"], "assets", part)
            self.assertEqual(sorted(os.listdir(source)), sorted(names),
                             "the source folder %s/ holds other files than expected" % part)
            for name in names:
                self.assert_same_bytes(self.path("%s/%s/%s" % (SHARED, part, name)),
                                       os.path.join(source, name), "installed %s" % part)

    def test_icons_have_the_size_of_their_folder(self):
        for size in installation.ICON_SIZES:
            with self.subTest(size=size):
                self.assertEqual(
                    png_size(self.path("share/icons/hicolor/%dx%d/apps/kvadrilki.png"
                                       % (size, size))), (size, size))

    def test_desktop_entry_and_metainfo_name_the_installed_files(self):
        entry = desktop_entry(self.path("share/applications/%s.desktop" % APP_ID))
        self.assertEqual(entry.get("Type"), "Application")
        self.assertEqual(entry.get("Name"), "Квадрилки")
        command = entry.get("Exec", "").split()
        self.assertTrue(command, "the desktop entry has no Exec")
        self.assertEqual(self.path("games/" + command[0]), self.path(installation.LAUNCHER),
                         "Exec does not start the installed launcher")
        self.assertEqual(entry.get("Icon"), "kvadrilki")
        # The window's class is the entry's name; Qt completes the startup notification.
        self.assertEqual(entry.get("StartupWMClass"), APP_ID)
        self.assertEqual(entry.get("StartupNotify"), "true")
        self.assertIn("Game", entry.get("Categories", "").split(";"))

        root = ElementTree.parse(self.path("share/metainfo/%s.metainfo.xml" % APP_ID)).getroot()
        self.assertEqual(root.get("type"), "desktop-application")
        self.assertEqual(root.findtext("id"), APP_ID)
        self.assertEqual(root.findtext("name"), entry.get("Name"))
        self.assertEqual([(e.get("type"), e.text) for e in root.findall("launchable")],
                         [("desktop-id", APP_ID + ".desktop")])
        self.assertEqual([e.text for e in root.findall("provides/binary")], [command[0]])
        versions = [e.get("version") for e in root.findall("releases/release")]
        self.assertTrue(versions, "the metainfo lists no release")
        self.assertEqual(versions[0], CONFIG["version"], "the newest release is not this version")

    def test_manual_page_names_the_installed_files_and_the_keys(self):
        with open(self.path(installation.MANUAL), encoding="utf-8") as f:
            page = f.read()
        # The page's encoding first, then the title line, whose title string is the game's name.
        lines = page.splitlines()
        self.assertEqual(lines[0], "'\\\" -*- coding: UTF-8 -*-")
        heads = [line for line in lines if line.startswith(".TH ")]
        self.assertEqual(len(heads), 1, heads)
        self.assertTrue(heads[0].startswith('.TH KVADRILKI 6 "'), heads[0])
        self.assertIn('"\\*(Kv %s"' % CONFIG["version"], heads[0])
        self.assertIn(".  ds Kv Квадрилки", lines)
        # The installed paths as a Debian system has them, in the roff spelling of the page.
        for relative in (installation.LAUNCHER, installation.PROGRAM, SHARED + "/skin/",
                         SHARED + "/sound/"):
            self.assertIn("/usr/" + relative, page)
        for text in ["registry.sqlite3", "XDG_DATA_HOME", "\\-\\-help", "\\-\\-version"] + [
                "F%d" % key for key in (1, 2, 3, 4, 5, 10)]:
            self.assertIn(text, page)

    def test_manual_page_renders_cleanly_in_plain_and_utf8_locales(self):
        if shutil.which("man") is None:
            self.skipTest("man is not installed")
        for locale, title in (("C", "Kvadrilki"), ("C.UTF-8", "Квадрилки")):
            with self.subTest(locale):
                env = dict(os.environ, LC_ALL=locale, MANWIDTH="200")
                result = subprocess.run(["man", "--warnings", "-l", self.path(installation.MANUAL)],
                                        capture_output=True, text=True, timeout=60, env=env)
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                page = result.stdout
                self.assertIn(title, page)
                # Lists of names read as words with their commas, without roff's quotes.
                for words in ("/usr/share/games/kvadrilki/skin/, /usr/share/games/kvadrilki/sound/",
                              "(%s)" % ", ".join(installation.SOUND_FILES),
                              "Left, Right, Up, Down"):
                    self.assertIn(words, page)
                self.assertNotIn(" ,", page)
                self.assertNotIn('"', page)
                # What the program does with its folders and the sound switch.
                text = " ".join(page.split())
                for fact in ("every later start reads both folders back from the settings",
                             "the sound switch (F3) is not stored",
                             "ends with status 1 after OK", "ignored unless it is an absolute path",
                             "-style name, -platform name, -reverse and the -session id"):
                    self.assertIn(fact, text)

    def test_validators_find_nothing(self):
        checks = [
            ("desktop-file-validate", ["desktop-file-validate",
                                       self.path("share/applications/%s.desktop" % APP_ID)]),
            ("appstreamcli", ["appstreamcli", "validate", "--no-net",
                              self.path("share/metainfo/%s.metainfo.xml" % APP_ID)]),
            ("appstream-util", ["appstream-util", "validate", "--nonet",
                                self.path("share/metainfo/%s.metainfo.xml" % APP_ID)]),
            ("man", ["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z",
                     self.path(installation.MANUAL)]),
        ]
        ran = 0
        for tool, command in checks:
            if shutil.which(tool) is None:
                continue
            ran += 1
            with self.subTest(tool):
                result = subprocess.run(command, capture_output=True, text=True, timeout=60)
                output = result.stdout + result.stderr
                self.assertEqual(result.returncode, 0, output)
                # appstreamcli prints E:, W: and I: lines for findings and a closing verdict;
                # appstream-util its verdict ": OK"; the others print only findings (man on its
                # standard error).
                if tool == "man":
                    output = result.stderr
                findings = [line for line in output.splitlines()
                            if line.strip() and (tool != "appstreamcli"
                                                 or line[:2] in ("E:", "W:", "I:"))
                            and not (tool == "appstream-util" and line.endswith(": OK"))]
                self.assertEqual(findings, [])
        if not ran:
            self.skipTest("neither desktop-file-validate, appstreamcli nor man is installed")
