# SPDX-License-Identifier: GPL-3.0-or-later
"""The install tree: every file in its place, the shipped data as in the sources, the desktop
entry and the metainfo consistent with each other and clean for the validators."""

import os
import re
import shutil
import struct
import subprocess
import xml.etree.ElementTree as ElementTree

import installation  # first: it puts the end-to-end harness on the module path
import harness  # noqa: E402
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


# The menu's keys and the Russian names of their commands; the commands without a key.
MENU_KEYS = {2: "Новая игра", 5: "Таблица рекордов", 10: "Выход", 4: "Выбор шкуры",
             3: "Выключить звук / Включить звук", 1: "Правила игры"}
MENU_COMMANDS_WITHOUT_KEYS = ["Создать шкуру", "Очистить реестр", "О программе"]
# What the program does with its folders and the sound switch, as each page says it.
ENGLISH_FACTS = ["every later start reads both folders back from the settings",
                 "the sound switch (F3) is not stored", "ends with status 1 after OK",
                 "ignored unless it is an absolute path",
                 "-style name, -platform name, -reverse and the -session id"]
RUSSIAN_FACTS = ["при каждом следующем запуске обе папки берутся из настроек",
                 "переключатель звука (F3) не сохраняется", "после OK игра завершается с кодом 1",
                 "не учитывается, если это не абсолютный путь",
                 "-style имя, -platform имя, -reverse и -session id",
                 "Настройки → Очистить реестр стирает их и завершает игру"]
RU_LOCALE = "ru_RU.UTF-8"


def russian_locale(folder):
    """{"LOCPATH": a folder holding ru_RU.UTF-8}, made with localedef from the locales package's
    sources, so that the test needs no locale generated on the machine; {} when the machine has
    it already."""
    have = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.split()
    if any(name.lower().replace("-", "") == "ru_ru.utf8" for name in have):
        return {}
    if shutil.which("localedef") is None or not os.path.isfile("/usr/share/i18n/locales/ru_RU"):
        harness.raise_unless_installed(["localedef and the locales package (for %s)" % RU_LOCALE])
    path = os.path.join(folder, "locales")
    os.makedirs(path)
    result = subprocess.run(["localedef", "-i", "ru_RU", "-f", "UTF-8",
                             os.path.join(path, RU_LOCALE)],
                            capture_output=True, text=True, timeout=120)
    if result.returncode != 0:
        raise AssertionError("localedef failed:\n" + result.stdout + result.stderr)
    return {"LOCPATH": path}


def render_manual(arguments, locale, russian, manpath=None):
    """The output of man with its warnings on; a warning or a failure raises."""
    env = dict(os.environ, LC_ALL=locale, MANWIDTH="200", MANPAGER="cat", PAGER="cat")
    for name in ("LANG", "LANGUAGE", "MANOPT", "MANPATH", "MANROFFSEQ", "MANSECT"):
        env.pop(name, None)
    env.update(russian)
    if manpath:
        env["MANPATH"] = manpath
    result = subprocess.run(["man", "--warnings"] + arguments, capture_output=True, text=True,
                            timeout=60, env=env)
    if (result.returncode, result.stderr) != (0, ""):
        raise AssertionError("man %s under %s: status %d\n%s" % (" ".join(arguments), locale,
                                                                  result.returncode,
                                                                  result.stderr))
    return result.stdout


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
        # The program is free software; the metainfo file itself is in the public domain.
        self.assertEqual(root.findtext("project_license"), "GPL-3.0-or-later")
        self.assertEqual(root.findtext("metadata_license"), "CC0-1.0")
        versions = [e.get("version") for e in root.findall("releases/release")]
        self.assertTrue(versions, "the metainfo lists no release")
        self.assertEqual(versions[0], CONFIG["version"], "the newest release is not this version")

    def test_manual_pages_name_the_installed_files_and_the_keys(self):
        # The title string of each page's .TH line: the game's name and the version.
        titles = {installation.MANUAL: '"\\*(Kv %s"' % CONFIG["version"],
                  installation.MANUAL_RU: '"Квадрилки %s"' % CONFIG["version"]}
        for manual in installation.MANUALS:
            with self.subTest(manual):
                with open(self.path(manual), encoding="utf-8") as f:
                    page = f.read()
                # The page's encoding first, then the title line.
                lines = page.splitlines()
                self.assertEqual(lines[0], "'\\\" -*- coding: UTF-8 -*-")
                heads = [line for line in lines if line.startswith(".TH ")]
                self.assertEqual(len(heads), 1, heads)
                self.assertTrue(heads[0].startswith('.TH KVADRILKI 6 "'), heads[0])
                self.assertIn(titles[manual], heads[0])
                # The installed paths as a Debian system has them, in the roff spelling.
                for relative in (installation.LAUNCHER, installation.PROGRAM, SHARED + "/skin/",
                                 SHARED + "/sound/"):
                    self.assertIn("/usr/" + relative, page)
                for text in ["registry.sqlite3", "XDG_DATA_HOME", "\\-\\-help",
                             "\\-\\-version"] + ["F%d" % key for key in MENU_KEYS]:
                    self.assertIn(text, page)
        with open(self.path(installation.MANUAL), encoding="utf-8") as f:
            self.assertIn(".  ds Kv Квадрилки", f.read().splitlines())

    def test_manual_pages_render_cleanly_in_plain_utf8_and_russian_locales(self):
        harness.skip_unless_installed(self, harness.missing("man"))
        russian = russian_locale(self.tmp)
        # (page, locale): the game's name as the page shows it there. A plain ASCII device shows
        # the English page's Russian names in Latin letters; the Russian page is for the locales
        # that show Cyrillic.
        cases = {(installation.MANUAL, "C"): "Kvadrilki",
                 (installation.MANUAL, "C.UTF-8"): "Квадрилки",
                 (installation.MANUAL, RU_LOCALE): "Квадрилки",
                 (installation.MANUAL_RU, "C.UTF-8"): "Квадрилки",
                 (installation.MANUAL_RU, RU_LOCALE): "Квадрилки"}
        for (manual, locale), title in cases.items():
            with self.subTest(manual=manual, locale=locale):
                page = render_manual(["-l", self.path(manual)], locale, russian)
                self.assertIn(title, page)
                # Lists of names read as words with their commas, without roff's quotes.
                for words in ("/usr/share/games/kvadrilki/skin/, /usr/share/games/kvadrilki/sound/",
                              "(%s)" % ", ".join(installation.SOUND_FILES)):
                    self.assertIn(words, page)
                self.assertNotIn(" ,", page)
                self.assertNotIn('"', page)
                text = " ".join(page.split())
                if manual == installation.MANUAL:
                    self.assertIn("Left, Right, Up, Down", page)
                    facts = ENGLISH_FACTS
                else:
                    self.assertIn("Влево, Вправо, Вверх, Вниз", page)
                    facts = RUSSIAN_FACTS
                    # Each key beside the Russian name of its command, as the menu has them.
                    for key, command in MENU_KEYS.items():
                        line = r"(?m)^ +F%d +%s\.$" % (key, re.escape(command))
                        self.assertTrue(re.search(line, page), "no line F%d %s" % (key, command))
                    for command in MENU_COMMANDS_WITHOUT_KEYS:
                        self.assertIn(command, text)
                for fact in facts:
                    self.assertIn(fact, text)

    def test_man_shows_the_russian_page_under_a_russian_locale(self):
        harness.skip_unless_installed(self, harness.missing("man"))
        russian = russian_locale(self.tmp)
        # man looks the page up below the install tree, as below /usr/share/man once installed.
        for locale, options, manual, heading in (
                ("C.UTF-8", [], installation.MANUAL, "NAME"),
                (RU_LOCALE, [], installation.MANUAL_RU, "ИМЯ"),
                ("C.UTF-8", ["-L", "ru"], installation.MANUAL_RU, "ИМЯ")):
            with self.subTest(locale=locale, options=options):
                where = render_manual(options + ["-w", "kvadrilki"], locale, russian,
                                      self.path("share/man"))
                self.assertEqual(where.strip(), self.path(manual))
                page = render_manual(options + ["kvadrilki"], locale, russian,
                                     self.path("share/man"))
                self.assertIn("\n%s\n" % heading, page)

    def test_validators_find_nothing(self):
        checks = [
            ("desktop-file-validate", ["desktop-file-validate",
                                       self.path("share/applications/%s.desktop" % APP_ID)]),
            ("appstreamcli", ["appstreamcli", "validate", "--pedantic", "--no-net",
                              self.path("share/metainfo/%s.metainfo.xml" % APP_ID)]),
            ("appstream-util", ["appstream-util", "validate-strict", "--nonet",
                                self.path("share/metainfo/%s.metainfo.xml" % APP_ID)]),
        ] + [("man", ["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", self.path(manual)])
             for manual in installation.MANUALS]
        # Each tool once, though man checks every manual page.
        tools = list(dict.fromkeys(tool for tool, _ in checks))
        if harness.tools_required():
            harness.skip_unless_installed(self, harness.missing(*tools))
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
            harness.skip_unless_installed(self, tools)
