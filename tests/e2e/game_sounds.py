# SPDX-License-Identifier: GPL-3.0-or-later
"""The game's sound events and the file each plays, read from the one table that names them,
kSoundEvents in platform/sound/GameSounds.h, so that the tests follow it instead of spelling the
names again."""

import os
import re

TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "platform", "sound",
                     "GameSounds.h")
# An entry of the table as it is written there, one a line: {SoundEvent::Move, "shh.wav"},
ENTRY = re.compile(r'^ +\{SoundEvent::([A-Z][A-Za-z]*), "([^"/]+)"\},')


def sound_events(table=TABLE):
    """[(event, file)] in the table's order. A line that opens an entry in another form, or a
    table without entries, raises: a reader that skipped an entry would quietly test less."""
    with open(table, encoding="utf-8") as f:
        lines = [line for line in f.read().splitlines() if "{SoundEvent::" in line]
    entries = [ENTRY.match(line) for line in lines]
    bad = [line for line, entry in zip(lines, entries) if entry is None]
    if bad or not entries:
        raise AssertionError("%s: no table of sound events in the expected form%s" %
                             (table, "".join("\n  " + line for line in bad)))
    return [entry.groups() for entry in entries]


def sound_files():
    """Every sound file of the game, in the table's order."""
    return [file for _, file in sound_events()]


def sound_file(event):
    """The file of one event, named as in the table ("Move")."""
    files = dict(sound_events())
    if event not in files:
        raise AssertionError("no sound event %s in %s" % (event, TABLE))
    return files[event]
