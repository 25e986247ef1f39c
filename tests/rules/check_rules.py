#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks the rules the sources keep: the layers, the formatting and the licence line.

layers: a probe file is compiled with the exact command of one source file of a module, taken from the
build tree's compile_commands.json, so that it sees what that module's own code sees. Every header
the module may use must compile; every header of a layer it must not reach must fail with "not
found". A probe that fails for another reason, or compiles where it must not, fails the check. The
sources are also scanned for quoted includes that climb out of their folder ("../"), which the
compiler would resolve beside the including file whatever the include roots are.

format: every C and C++ source of the repository is as clang-format (the repository's
.clang-format) would write it; the files that are not are named.

spdx: every C, C++, Python, shell and CMake source of the repository (also the ".in" templates
the build configures from them, and scripts named by their "#!" line alone) opens with the line
"SPDX-License-Identifier: GPL-3.0-or-later" in its comment syntax, after the "#!" line where there
is one. The files are those git knows or would add (tracked, or untracked and not ignored), so that
a new file fails the check before it is committed; outside a git checkout, every file but those of
build trees.
"""

import argparse
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

# module: (a source file of the module, headers it may include, headers it must not reach). The
# rooms of platform/ are modules of their own: files and sound use no Qt, sound and pictures see
# nothing of the desktop, and no room sees one beside or above it.
ABOVE_PLATFORM = ['"game/Board.h"', '"store/Registry.h"', '"MainForm.h"', '"forms/MainForm.h"']
LAYERS = {
    "game": ("game/Board.cpp",
             ['"game/Records.h"', '"game/Shuffle.h"'],
             ['"platform/pictures/Picture.h"', '"platform/Errors.h"', '"store/Registry.h"',
              '"MainForm.h"', '"forms/MainForm.h"', "<QString>", "<SDL.h>",
              '"support/WriteProtect.h"']),
    "store": ("store/Registry.cpp",
              ['"store/Settings.h"', "<sqlite3.h>"],
              ['"game/Board.h"', '"platform/pictures/Picture.h"', '"MainForm.h"', "<QString>",
               "<SDL.h>"]),
    "errors": ("platform/Errors.cpp",
               ['"platform/Errors.h"'],
               ['"platform/files/FileSystem.h"', '"platform/sound/SoundPlayer.h"',
                '"platform/pictures/Picture.h"', '"platform/desktop/Application.h"', "<QString>"]
               + ABOVE_PLATFORM),
    "files": ("platform/files/FileSystem.cpp",
              ['"platform/Errors.h"', '"platform/files/PlayerFolder.h"'],
              ['"platform/sound/SoundPlayer.h"', '"platform/pictures/Picture.h"',
               '"platform/desktop/Application.h"', "<QString>", "<SDL.h>"] + ABOVE_PLATFORM),
    "sound": ("platform/sound/SoundPlayer.cpp",
              ['"platform/Errors.h"', '"platform/files/FileSystem.h"',
               '"platform/sound/GameSounds.h"', "<SDL.h>"],
              ['"platform/pictures/Picture.h"', '"platform/desktop/Application.h"', "<QString>"]
              + ABOVE_PLATFORM),
    "pictures": ("platform/pictures/Picture.cpp",
                 ['"platform/Errors.h"', '"platform/files/FileSystem.h"',
                  '"platform/pictures/JpegDecoder.h"', "<QImage>"],
                 ['"platform/sound/SoundPlayer.h"', '"platform/desktop/Application.h"',
                  '"platform/desktop/FormSupport.h"', "<SDL.h>"] + ABOVE_PLATFORM),
    "desktop": ("platform/desktop/Application.cpp",
                ['"platform/Errors.h"', '"platform/pictures/Glyphs.h"',
                 '"platform/desktop/FormSupport.h"', "<QWidget>"],
                ['"platform/sound/SoundPlayer.h"', '"platform/files/FileSystem.h"', "<SDL.h>"]
                + ABOVE_PLATFORM),
    "forms": ("forms/MainForm.cpp",
              ['"MainForm.h"', '"game/Board.h"', '"store/Settings.h"',
               '"platform/pictures/Picture.h"', '"platform/sound/SoundPlayer.h"',
               '"platform/files/FileSystem.h"', '"platform/desktop/Application.h"', "<QWidget>"],
              ['"support/WriteProtect.h"']),
}

SOURCE_SUFFIXES = (".c", ".cpp", ".h")
# The sources that carry the licence line: by name (a template's ".in" dropped), or by the
# interpreter of their "#!" line.
LICENSED_SUFFIXES = (".c", ".cpp", ".h", ".py", ".sh", ".cmake")
LICENSED_NAMES = ("CMakeLists.txt",)
LICENSED_INTERPRETERS = ("sh", "bash", "dash", "python", "python3")
SPDX_LINE = re.compile(r"^(//|#|/\*) SPDX-License-Identifier: GPL-3\.0-or-later( \*/)?$")
CLIMBING_INCLUDE = re.compile(r'^\s*#\s*include\s*"\.\./', re.MULTILINE)


def probe_command(entry, probe, obj):
    """The module's compile command with the probe as its source and a scratch object file."""
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    out, skip = [], False
    for arg in args:
        if skip:
            skip = False
            continue
        if arg in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if arg in ("-MD", "-MMD") or arg == entry["file"] or arg.endswith(os.sep + entry["file"]):
            continue
        out.append(arg)
    return out + ["-o", obj, probe]


def compile_probe(entry, include, scratch):
    probe = os.path.join(scratch, "probe.cpp")
    with open(probe, "w", encoding="utf-8") as f:
        f.write("#include %s\n" % include)
    command = probe_command(entry, probe, os.path.join(scratch, "probe.o"))
    return subprocess.run(command, cwd=entry["directory"], capture_output=True, text=True)


def not_found(result, include):
    """True when the probe's own include line failed because the header is not on the path (a
    header that is found but fails further down does not count)."""
    name = re.escape(include.strip('<>"'))
    missing = re.compile(r"probe\.cpp:1:\d+: (fatal )?error: '?%s'?:? "
                         r"(No such file or directory|file not found)" % name)
    return result.returncode != 0 and missing.search(result.stderr) is not None


def check_compiles(commands, source, scratch):
    failures = []
    for module, (file, allowed, forbidden) in LAYERS.items():
        entry = commands.get(os.path.join(source, file))
        if entry is None:
            failures.append("%s: no compile command for %s in the build tree" % (module, file))
            continue
        for include in allowed:
            result = compile_probe(entry, include, scratch)
            if result.returncode != 0:
                failures.append("%s: #include %s must compile and does not:\n%s"
                                % (module, include, result.stderr))
            else:
                print("ok   %-9s may include %s" % (module, include))
        for include in forbidden:
            result = compile_probe(entry, include, scratch)
            if not_found(result, include):
                print("ok   %-9s cannot include %s" % (module, include))
            elif result.returncode == 0:
                failures.append("%s: #include %s compiles, but it reaches a layer %s must not see"
                                % (module, include, module))
            else:
                failures.append("%s: #include %s failed for another reason than a missing file:\n%s"
                                % (module, include, result.stderr))
    return failures


def walk_files(top, keep=()):
    """The paths of the files below top, without those of build trees (anywhere below it) and of
    hidden folders such as version control's, but for the hidden folders named in keep."""
    for folder, dirs, files in os.walk(top):
        dirs[:] = [d for d in dirs if (d in keep or not d.startswith("."))
                   and not os.path.exists(os.path.join(folder, d, "CMakeCache.txt"))]
        for name in files:
            yield os.path.join(folder, name)


def source_files(top):
    return (path for path in walk_files(top) if path.endswith(SOURCE_SUFFIXES))


def check_climbing_includes(top):
    failures = []
    for path in source_files(top):
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        for match in CLIMBING_INCLUDE.finditer(text):
            line = text.count("\n", 0, match.start()) + 1
            failures.append('%s:%d: an include climbs out of its folder with "../"'
                            % (os.path.relpath(path, top), line))
    return failures


def repository_files(top):
    """The files git knows or would add, relative to top; outside a git checkout, every file but
    those of build trees and version control."""
    listed = subprocess.run(["git", "-C", top, "ls-files", "-z", "--cached", "--others",
                             "--exclude-standard"], capture_output=True)
    if listed.returncode == 0:
        names = sorted(set(filter(None, listed.stdout.decode("utf-8", "replace").split("\0"))))
        return [name for name in names if os.path.isfile(os.path.join(top, name))]
    return sorted(os.path.relpath(path, top) for path in walk_files(top, keep=(".ci",)))


def interpreter(first_line):
    """The program a "#!" line names ("env python3" names python3), or ""."""
    words = first_line[2:].split() if first_line.startswith("#!") else []
    if words and os.path.basename(words[0]) == "env":
        words = [word for word in words[1:] if not word.startswith("-")]
    return os.path.basename(words[0]) if words else ""


def licensed(name, first_line):
    """True when the file is a source that must carry the licence line."""
    base = os.path.basename(name)
    if base.endswith(".in"):
        base = base[:-len(".in")]
    return (base.endswith(LICENSED_SUFFIXES) or base in LICENSED_NAMES
            or interpreter(first_line) in LICENSED_INTERPRETERS)


def check_spdx(top):
    failures = []
    checked = 0
    for name in repository_files(top):
        with open(os.path.join(top, name), encoding="utf-8", errors="replace") as f:
            head = [f.readline().rstrip("\n") for _ in range(2)]
        if not licensed(name, head[0]):
            continue
        checked += 1
        line = head[1] if head[0].startswith("#!") else head[0]
        if not SPDX_LINE.match(line):
            failures.append("%s: the %s line is not \"SPDX-License-Identifier: GPL-3.0-or-later\" "
                            "in a comment" % (name, "second" if head[0].startswith("#!")
                                              else "first"))
    if not failures:
        print("ok   %d sources carry the licence line" % checked)
    return failures


def check_format(top, clang_format):
    if not clang_format or not shutil.which(clang_format):
        return ["clang-format not found: install the clang-format package"]
    files = sorted(source_files(top))
    result = subprocess.run([clang_format, "--dry-run", "--Werror"] + files, cwd=top,
                            capture_output=True, text=True)
    if result.returncode == 0:
        print("ok   %d files formatted" % len(files))
        return []
    sys.stderr.write(result.stderr)
    named = sorted({line.split(":", 1)[0] for line in result.stderr.splitlines()
                    if re.match(r"^[^ ]+:\d+:\d+: (error|warning):", line)})
    if not named:
        return ["clang-format failed:\n" + result.stderr]
    return ["%s is not formatted: clang-format -i %s" % (os.path.relpath(path, top),
                                                          os.path.relpath(path, top))
            for path in named]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", required=True, help="the repository's top folder")
    parser.add_argument("--build", help="a configured and built tree (layers)")
    parser.add_argument("--clang-format", default="", help="the clang-format program (format)")
    parser.add_argument("check", choices=["layers", "format", "spdx"])
    options = parser.parse_args()
    source = os.path.realpath(options.source)
    if options.check == "format":
        failures = check_format(source, options.clang_format)
    elif options.check == "spdx":
        failures = check_spdx(source)
    else:
        with open(os.path.join(options.build, "compile_commands.json"), encoding="utf-8") as f:
            commands = {os.path.realpath(os.path.join(e["directory"], e["file"])): e
                        for e in json.load(f)}
        with tempfile.TemporaryDirectory(prefix="kv-layers-") as scratch:
            failures = check_compiles(commands, source, scratch)
        failures += check_climbing_includes(source)
    for failure in failures:
        print("FAIL " + failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
