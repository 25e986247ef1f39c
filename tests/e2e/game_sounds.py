# SPDX-License-Identifier: GPL-3.0-or-later
"""The game's sound events and the file each plays, read from the one table that names them,
kSoundEvents in platform/sound/GameSounds.h, so that the tests follow it instead of spelling the
names again."""

import os
import re
import unittest

from board_side import check_reader

TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "platform", "sound",
                     "GameSounds.h")
# An entry of the table as it is written there, alone on its line, a comment after it or none:
#     {SoundEvent::Move, "shh.wav"},  // ...
ENTRY = re.compile(r'^ +\{SoundEvent::([A-Z][A-Za-z]*), "([^"/]+)"\},( +//.*)?$')


def sound_events(table=TABLE):
    """[(event, file)] in the table's order. A line that opens an entry in another form, or a
    table without entries, raises: a reader that skipped an entry would quietly test less."""
    with open(table, encoding="utf-8") as f:
        lines = [line for line in f.read().splitlines() if "{SoundEvent::" in line]
    entries = [ENTRY.match(line) for line in lines]
    bad = [line for line, entry in zip(lines, entries) if entry is None]
    if bad or not entries:
        raise RuntimeError("%s: no table of sound events in the expected form%s" %
                           (os.path.normpath(table), "".join("\n  " + line for line in bad)))
    return [entry.group(1, 2) for entry in entries]


def sound_files():
    """Every sound file of the game, in the table's order."""
    return [file for _, file in sound_events()]


def sound_file(event):
    """The file of one event, named as in the table ("Move")."""
    files = dict(sound_events())
    if event not in files:
        raise RuntimeError("%s: no sound event %s" % (os.path.normpath(TABLE), event))
    return files[event]


class GameSoundsTest(unittest.TestCase):
    def test_reads_the_entries_in_their_one_form_and_refuses_anything_else(self):
        header = ("enum class SoundEvent { Move, Fanfare };\n\n"
                  "inline constexpr SoundEventFile kSoundEvents[] = {\n%s};\n")
        move = '    {SoundEvent::Move, "shh.wav"},       // every tile move\n'
        fanfare = '    {SoundEvent::Fanfare, "truba.wav"},  // a won game\n'
        cases = [
            ("the table", header % (move + fanfare), [("Move", "shh.wav"), ("Fanfare", "truba.wav")]),
            ("without comments", header % '    {SoundEvent::Move, "shh.wav"},\n', [("Move", "shh.wav")]),
            ("no entries", header % "", None),
            ("no table", "namespace platform {}\n", None),
            ("an entry without its space", header % (move + fanfare.replace(", ", ",")), None),
            ("two entries on a line",
             header % '    {SoundEvent::Move, "shh.wav"}, {SoundEvent::Fanfare, "truba.wav"},\n', None),
            ("a file in a folder", header % (move + fanfare.replace("truba", "sub/truba")), None),
            ("an entry not indented", header % (move + fanfare.lstrip()), None),
        ]
        check_reader(self, sound_events, "GameSounds.h", cases)

    def test_the_games_table_names_each_event_once(self):
        events = [event for event, _ in sound_events()]
        self.assertEqual(len(events), len(set(events)))
        self.assertEqual(sound_file("Move"), sound_files()[0])


if __name__ == "__main__":
    unittest.main()
