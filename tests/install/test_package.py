# SPDX-License-Identifier: GPL-3.0-or-later
"""The Debian package built with dpkg-buildpackage from a copy of the sources, and the source
package made with dpkg-source: lintian finds no error and no warning on either, the control
fields and dependencies, contents that are the install tree under /usr, and the command of an
unpacked package started under a private Xvfb."""

import glob
import gzip
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import installation  # first: it puts the end-to-end harness on the module path
import harness  # noqa: E402
import test_arguments  # noqa: E402
from installation import CONFIG
from test_launcher import Launched

TOOLS = ["dpkg-buildpackage", "dpkg-source", "dpkg-deb", "dpkg-parsechangelog", "dh", "lintian"]
# The libraries the program links, the fonts its windows are laid out for and Qt's Russian texts.
REQUIRED = ["libqt6widgets6", "libqt6gui6", "libqt6core6", "libsdl2-2.0-0", "libsqlite3-0",
            "libjpeg62-turbo", "fonts-liberation2", "fonts-dejavu-core", "qt6-translations-l10n"]
# What debhelper adds to the install tree.
DOCS = ["usr/share/doc/kvadrilki/copyright", "usr/share/doc/kvadrilki/changelog.gz"]


def parse_depends(text):
    """[[(name, operator, version)]]: the comma-separated groups of '|' alternatives."""
    groups = []
    for group in text.split(","):
        alternatives = []
        for item in group.split("|"):
            match = re.fullmatch(r"\s*([a-z0-9][a-z0-9+.-]*)(?::\w+)?\s*(?:\(\s*(<<|<=|=|>=|>>)"
                                 r"\s*([^)\s]+)\s*\))?\s*", item)
            if not match:
                raise AssertionError("unreadable dependency %r in %r" % (item, text))
            alternatives.append(match.groups())
        groups.append(alternatives)
    return groups


def installed_version(package):
    result = subprocess.run(["dpkg-query", "-W", "-f", "${db:Status-Abbrev}${Version}", package],
                            capture_output=True, text=True)
    if result.returncode != 0 or not result.stdout.startswith("ii"):
        return None
    return result.stdout[2:].strip()


def satisfied(name, operator, version):
    have = installed_version(name)
    if have is None:
        return False
    if operator is None:
        return True
    words = {"<<": "lt", "<=": "le", "=": "eq", ">=": "ge", ">>": "gt"}
    return subprocess.run(["dpkg", "--compare-versions", have, words[operator], version]
                          ).returncode == 0


def package_listing(deb):
    """{path without the leading ./: (permission bits, owner)} of the package's files."""
    files = {}
    for line in installation.run(["dpkg-deb", "-c", deb]).splitlines():
        fields = line.split(None, 5)
        perms, owner, path = fields[0], fields[1], fields[5]
        if perms[0] not in "-l":
            continue
        path = path.split(" -> ")[0]
        mode = 0
        for i, bit in enumerate(perms[1:10]):
            if bit != "-":
                mode |= 1 << (8 - i)
        files[path[2:] if path.startswith("./") else path] = (mode, owner)
    return files


def copy_sources(source, target):
    """Copies the files git tracks (as they are in the worktree), or, outside a git checkout,
    everything but build folders, so that the package is built as from a clean clone."""
    listed = subprocess.run(["git", "-C", source, "ls-files", "-z"], capture_output=True)
    if listed.returncode == 0:
        for relative in filter(None, listed.stdout.decode().split("\0")):
            path = os.path.join(source, relative)
            if os.path.lexists(path):
                os.makedirs(os.path.dirname(os.path.join(target, relative)), exist_ok=True)
                shutil.copy2(path, os.path.join(target, relative), follow_symlinks=False)
        return
    shutil.copytree(source, target, symlinks=True, ignore=lambda folder, names: [
        name for name in names if folder == source
        and (name.startswith(("build", "obj-", ".git")) or name == "out")])


class PackageTest(installation.InstallTestCase):
    @classmethod
    def setUpClass(cls):
        cls.missing = harness.missing(*TOOLS)
        if cls.missing:
            return
        cls.output = os.path.realpath(tempfile.mkdtemp(prefix="kv-deb-"))
        cls.source = os.path.join(cls.output, "kvadrilki")
        copy_sources(CONFIG["source"], cls.source)
        env = dict(os.environ, DEB_BUILD_OPTIONS="parallel=%d" % min(os.cpu_count() or 1, 8))
        for name in ("CFLAGS", "CXXFLAGS", "LDFLAGS", "MAKEFLAGS", "DESTDIR"):
            env.pop(name, None)
        try:
            # The source package first, from the clean copy.
            installation.run(["dpkg-source", "-b", "kvadrilki"], cwd=cls.output, timeout=120,
                             env=env)
            dscs = glob.glob(os.path.join(cls.output, "kvadrilki_*.dsc"))
            if len(dscs) != 1:
                raise AssertionError("dpkg-source made %r" % os.listdir(cls.output))
            cls.dsc = dscs[0]
            installation.run(["dpkg-buildpackage", "-us", "-uc", "-b"], cwd=cls.source,
                             timeout=480, env=env)
            debs = glob.glob(os.path.join(cls.output, "kvadrilki_*.deb"))
            changes = glob.glob(os.path.join(cls.output, "kvadrilki_*.changes"))
            if len(debs) != 1 or len(changes) != 1:
                raise AssertionError("dpkg-buildpackage made %r" % os.listdir(cls.output))
        except BaseException:
            shutil.rmtree(cls.output, True)
            raise
        cls.deb, cls.changes = debs[0], changes[0]

    @classmethod
    def tearDownClass(cls):
        if not cls.missing:
            shutil.rmtree(cls.output, True)

    def setUp(self):
        super().setUp()
        harness.skip_unless_installed(self, self.missing)

    def field(self, name):
        return installation.run(["dpkg-deb", "-f", self.deb, name]).strip()

    def unpack(self):
        root = os.path.join(self.tmp, "root")
        installation.run(["dpkg-deb", "-x", self.deb, root])
        return root

    def test_lintian_finds_no_error_and_no_warning(self):
        for what in (self.changes, self.dsc):
            with self.subTest(os.path.basename(what)):
                result = subprocess.run(["lintian", "--fail-on", "error,warning", what],
                                        capture_output=True, text=True, timeout=300)
                findings = [line for line in result.stdout.splitlines()
                            if line[:2] in ("E:", "W:")]
                self.assertEqual(findings, [], result.stdout)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_build_leaves_the_sources_as_they_were(self):
        if subprocess.run(["git", "-C", CONFIG["source"], "rev-parse"],
                          capture_output=True).returncode != 0:
            self.skipTest("the sources are no git checkout")
        copied = set(installation.tree_files(self.source))
        tracked = set(filter(None, subprocess.run(
            ["git", "-C", CONFIG["source"], "ls-files"], capture_output=True,
            text=True).stdout.splitlines()))
        # What the build leaves in its copy is what .gitignore keeps out of git's sight.
        extra = sorted(copied - tracked)
        if extra:
            ignored = subprocess.run(["git", "-C", CONFIG["source"], "check-ignore", "--no-index",
                                      "--stdin"], input="\n".join(extra), capture_output=True,
                                     text=True).stdout.splitlines()
            self.assertEqual(sorted(set(extra) - set(ignored)), [],
                             "left by the package build and not ignored by git")

    def test_changelog_and_control_fields_carry_the_project_version(self):
        changelog = os.path.join(self.source, "debian", "changelog")
        self.assertEqual(installation.run(["dpkg-parsechangelog", "-l", changelog, "-S",
                                           "Version"]).strip(), CONFIG["version"])
        architecture = installation.run(["dpkg", "--print-architecture"]).strip()
        self.assertEqual(os.path.basename(self.deb),
                         "kvadrilki_%s_%s.deb" % (CONFIG["version"], architecture))
        expected = {"Package": "kvadrilki", "Version": CONFIG["version"],
                    "Architecture": architecture, "Section": "games"}
        self.assertEqual({name: self.field(name) for name in expected}, expected)
        self.assertRegex(self.field("Maintainer"), r"^[^<>]+ <[^<>@\s]+@[^<>@\s]+>$")

    def test_copyright_gives_every_file_a_free_licence(self):
        root = self.unpack()
        with open(os.path.join(root, DOCS[0]), encoding="utf-8") as f:
            paragraphs = [p for p in re.split(r"\n\s*\n", f.read()) if p.strip()]
        fields = []
        for paragraph in paragraphs:
            # The first line of each field: "Name: value".
            fields.append(dict(re.findall(r"^([A-Za-z-]+):[ \t]*(.*)$", paragraph, re.M)))
        self.assertEqual(fields[0].get("Format"),
                         "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
        licences = {f["Files"]: f.get("License") for f in fields if "Files" in f}
        self.assertEqual(licences, {"*": "GPL-3+",
                                    "dist/%s.metainfo.xml" % installation.APP_ID: "CC0-1.0"})
        # The licence named for the files has its own paragraph, which points at the full text.
        texts = {f["License"]: p for f, p in zip(fields, paragraphs) if set(f) == {"License"}}
        self.assertIn("GPL-3+", texts)
        self.assertIn("/usr/share/common-licenses/GPL-3", texts["GPL-3+"])
        self.assertNotIn("All rights reserved", "\n".join(paragraphs))
        # The source package carries that text whole.
        with open(os.path.join(self.source, "COPYING"), encoding="utf-8") as f:
            copying = f.read()
        self.assertTrue(copying.lstrip().startswith("GNU GENERAL PUBLIC LICENSE\n"
                                                    "                       Version 3, 29 June 2007"),
                        copying[:200])
        common = "/usr/share/common-licenses/GPL-3"
        if os.path.isfile(common):
            self.assertTrue(copying == installation.read_file(common).decode("utf-8"),
                            "COPYING is not the text of %s" % common)

    def test_depends_names_the_runtime_packages_and_this_machine_satisfies_them(self):
        groups = parse_depends(self.field("Depends"))
        names = {name for group in groups for name, _, _ in group}
        self.assertEqual(sorted(set(REQUIRED) - names), [], "not in Depends")
        unmet = [group for group in groups if not any(satisfied(*item) for item in group)]
        self.assertEqual(unmet, [], "dependencies that no installed package satisfies")
        # Where the desktop is Wayland the game is a native client.
        recommended = {name for group in parse_depends(self.field("Recommends"))
                       for name, _, _ in group}
        self.assertEqual(recommended, {"qt6-wayland"})

    def test_contents_are_the_install_tree_under_usr(self):
        tree = self.install_tree()
        root = self.unpack()
        expected = {os.path.join("usr", path): (mode, "root/root")
                    for path, (_, mode) in installation.tree_files(tree).items()}
        # The manual pages, English and Russian, compressed: {packaged path: installed path}.
        manuals = {os.path.join("usr", manual) + ".gz": manual for manual in installation.MANUALS}
        for packaged, manual in manuals.items():
            expected[packaged] = expected.pop(os.path.join("usr", manual))
        expected.update({path: (0o644, "root/root") for path in DOCS})
        self.assertEqual(package_listing(self.deb), expected)

        # The same bytes, but for the program (stripped and built with Debian's flags) and the
        # compressed manual pages.
        for path in expected:
            relative = path[len("usr/"):]
            if relative == installation.PROGRAM or path in DOCS:
                continue
            with self.subTest(path):
                if path in manuals:
                    with gzip.open(os.path.join(root, path)) as f:
                        self.assertTrue(f.read() == installation.read_file(
                            os.path.join(tree, manuals[path])), "the manual page differs")
                else:
                    self.assert_same_bytes(os.path.join(root, path),
                                           os.path.join(tree, relative), "packaged file")
        with open(os.path.join(root, "usr", installation.PROGRAM), "rb") as f:
            self.assertEqual(f.read(4), b"\x7fELF")

    def test_unpacked_command_answers_and_starts_the_game(self):
        root = self.unpack()
        command = os.path.join(root, "usr", installation.LAUNCHER)
        arguments = test_arguments.run_program([command], ["--version"])
        self.assertEqual(arguments, (0, "Квадрилки %s\n" % CONFIG["version"], "", []))

        harness.skip_unless_installed(self, harness.missing_tools())
        display = harness.Display()
        self.addCleanup(display.stop)
        home = os.path.join(self.tmp, "home")
        os.makedirs(home)
        env = display.env()
        for name in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"):
            env.pop(name, None)
        env.update(HOME=home, SDL_AUDIODRIVER="dummy", QT_QPA_PLATFORM="xcb", LC_ALL="C.UTF-8")
        game = Launched(display, command, env, os.path.join(self.tmp, "game.log"))
        self.addCleanup(game.stop)
        start = os.path.join(home, ".local", "share", "kvadrilki")
        for name in installation.SKIN_FILES:
            self.assertTrue(os.path.isfile(os.path.join(start, "skin", name)), name)
        self.assertTrue(display.wait_focus(game.window), "the main window has no keyboard focus")
        display.xdotool("key", "F10")
        code = game.wait_exit()
        self.assertEqual(code, 0, game.output())
        display.wait_window_gone(harness.TITLE)


if __name__ == "__main__":
    unittest.main()
