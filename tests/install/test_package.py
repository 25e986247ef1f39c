"""The Debian package made by CPack: its control fields, dependencies this machine satisfies, and
contents that are the install tree under /usr."""

import glob
import os
import re
import shutil
import subprocess
import tempfile

import installation
from installation import CONFIG

# The libraries the program links and the fonts its windows are laid out for.
REQUIRED = ["libqt6widgets6", "libqt6gui6", "libqt6core6", "libsdl2-2.0-0", "libsqlite3-0",
            "libjpeg62-turbo", "fonts-liberation2"]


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
    """{path without the leading ./: (size, permission bits, owner)} of the package's files."""
    files = {}
    for line in installation.run(["dpkg-deb", "-c", deb]).splitlines():
        fields = line.split(None, 5)
        perms, owner, size, path = fields[0], fields[1], int(fields[2]), fields[5]
        if perms[0] not in "-l":
            continue
        path = path.split(" -> ")[0]
        mode = 0
        for i, bit in enumerate(perms[1:10]):
            if bit != "-":
                mode |= 1 << (8 - i)
        files[path[2:] if path.startswith("./") else path] = (size, mode, owner)
    return files


class PackageTest(installation.InstallTestCase):
    @classmethod
    def setUpClass(cls):
        missing = [tool for tool in ("dpkg-deb", "dpkg-shlibdeps") if shutil.which(tool) is None]
        cls.missing = missing
        if missing:
            return
        cls.output = tempfile.mkdtemp(prefix="kv-deb-")
        installation.run([CONFIG["cpack"], "-G", "DEB", "-B", cls.output], cwd=CONFIG["build"],
                         timeout=600)
        debs = glob.glob(os.path.join(cls.output, "*.deb"))
        if len(debs) != 1:
            raise AssertionError("cpack made %r" % debs)
        cls.deb = debs[0]

    @classmethod
    def tearDownClass(cls):
        if not cls.missing:
            shutil.rmtree(cls.output, True)

    def setUp(self):
        super().setUp()
        if self.missing:
            self.skipTest("not installed: " + ", ".join(self.missing))

    def field(self, name):
        return installation.run(["dpkg-deb", "-f", self.deb, name]).strip()

    def test_control_fields_name_the_game(self):
        architecture = installation.run(["dpkg", "--print-architecture"]).strip()
        self.assertEqual(os.path.basename(self.deb),
                         "kvadrilki_%s_%s.deb" % (CONFIG["version"], architecture))
        expected = {"Package": "kvadrilki", "Version": CONFIG["version"],
                    "Architecture": architecture, "Section": "games"}
        self.assertEqual({name: self.field(name) for name in expected}, expected)
        self.assertRegex(self.field("Maintainer"), r"^[^<>]+ <[^<>@\s]+@[^<>@\s]+>$")
        self.assertTrue(self.field("Description"), "no Description")
        self.assertIn("Depends:", installation.run(["dpkg-deb", "-I", self.deb]))

    def test_depends_names_the_runtime_packages_and_this_machine_satisfies_them(self):
        groups = parse_depends(self.field("Depends"))
        names = {name for group in groups for name, _, _ in group}
        self.assertEqual(sorted(set(REQUIRED) - names), [], "not in Depends")
        unmet = [group for group in groups if not any(satisfied(*item) for item in group)]
        self.assertEqual(unmet, [], "dependencies that no installed package satisfies")

    def test_contents_are_the_install_tree_under_usr(self):
        tree = self.install_tree()
        expected = {os.path.join("usr", path): (size, mode, "root/root")
                    for path, (size, mode) in installation.tree_files(tree).items()}
        self.assertEqual(package_listing(self.deb), expected)
