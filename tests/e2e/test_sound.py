# SPDX-License-Identifier: GPL-3.0-or-later
"""The real binary's sound from outside: an audio library that cannot be loaded, the thread that
loads it, and a private PulseAudio server (a null sink) that shows which streams the game holds and
records what it plays from the sink's monitor."""

import ctypes
import os
import re
import subprocess
import time
import wave

import game_sounds
import harness
import solver

SOUNDS_OFF = "kvadrilki: sounds are off:"
LIBRARY = "libSDL2-2.0.so.0"


class PulseServer:
    """Debian's pulseaudio on a socket of its own, with one null sink at the move sound's format,
    so that what the game plays reaches the sink's monitor sample for sample. The sink does not
    rewind: a sink that rewinds to mix a new stream in at once has already handed the monitor
    what it replaces, and the monitor misses the stream's first milliseconds."""

    def __init__(self, root, rate, channels):
        self.root = root
        self.socket = os.path.join(root, "native")
        os.makedirs(root, mode=0o700, exist_ok=True)
        env = dict(os.environ, HOME=root, XDG_RUNTIME_DIR=root, XDG_CONFIG_HOME=root)
        self.env = {"PULSE_SERVER": "unix:" + self.socket, "PULSE_RUNTIME_PATH": root}
        log_path = os.path.join(root, "pulseaudio.log")
        self.log = open(log_path, "wb")
        self.process = subprocess.Popen(
            harness.pulseaudio_command(self.socket, "sink_name=null", "format=s16le",
                                       "rate=%d" % rate, "channels=%d" % channels, "norewinds=1"),
            env=env, stdout=self.log, stderr=subprocess.STDOUT)
        harness.wait_pulseaudio(self.process, self.socket, log_path)

    def stop(self):
        harness.terminate(self.process)
        self.log.close()

    def run(self, *command, **options):
        return subprocess.run(list(command), env=dict(os.environ, **self.env),
                              capture_output=True, timeout=harness.WAIT_TIMEOUT, **options)

    def streams(self, pid):
        """The playback streams of process `pid`, each as {"corked": bool}."""
        out = self.run("pactl", "list", "sink-inputs", check=True).stdout.decode(errors="replace")
        found = []
        for block in out.split("Sink Input #")[1:]:
            if re.search(r'application\.process\.id = "%d"' % pid, block):
                found.append({"corked": re.search(r"Corked: yes", block) is not None})
        return found

    def record(self, path, rate, channels):
        """Starts recording the null sink's monitor into `path` (raw signed 16-bit)."""
        with open(path, "wb") as out:
            return subprocess.Popen(
                ["parec", "--device=null.monitor", "--format=s16le", "--rate=%d" % rate,
                 "--channels=%d" % channels, "--latency-msec=20"],
                env=dict(os.environ, **self.env), stdout=out, stderr=subprocess.DEVNULL)


def samples_of(data):
    return [int.from_bytes(data[i:i + 2], "little", signed=True)
            for i in range(0, len(data) - 1, 2)]


class SoundTest(harness.GameTestCase):
    def box_or_none(self, game):
        """A second window titled as the game (an error box) if one shows within a short while."""
        return harness.wait_until(game.other_windows, 1.5)

    def test_an_audio_library_that_cannot_be_loaded_gives_a_silent_game(self):
        folder = os.path.join(self.tmp, "libraries")
        cases = {
            "empty": b"",
            "not a library": b"some bytes that are no program at all\n" * 40,
        }
        # A real library, but not the audio library: it loads and lacks the audio functions.
        ctypes.CDLL("libz.so.1")
        with open("/proc/self/maps") as maps:
            zlib = next(line.split()[-1] for line in maps if "/libz.so" in line)
        with open(zlib, "rb") as f:
            cases["a library without the audio functions"] = f.read()
        for name, data in cases.items():
            with self.subTest(library=name):
                where = os.path.join(folder, name.replace(" ", "-"))
                os.makedirs(where)
                with open(os.path.join(where, LIBRARY), "wb") as f:
                    f.write(data)
                start = self.make_start_folder(name="start-" + name.replace(" ", "-"))
                data_home = os.path.join(self.tmp, "data-" + name.replace(" ", "-"))
                runtime = os.path.join(data_home, "runtime")
                os.makedirs(runtime, mode=0o700)
                game = self.launch(start, data_home, extra_env={"LD_LIBRARY_PATH": where,
                                                                "XDG_RUNTIME_DIR": runtime})
                # The first window is the main window, not a box titled as the game.
                self.assertEqual(self.display.geometry(game.window)[2], harness.CLIENT_WIDTH,
                                 "a box at start: " + game.output())
                self.assertFalse(self.box_or_none(game), "a box at start: " + game.output())
                self.assert_focus(game.window, "the main window")
                # Every deal plays, with the sounds on and off.
                for keys in (["F2"], ["F3", "F2"], ["F3", "F2"]):
                    old = game.read_board(harness.SKIN_A)
                    game.key(*keys)
                    game.wait_new_board(harness.SKIN_A, old)
                    self.assertFalse(self.box_or_none(game), "a box after %s: %s"
                                     % ("+".join(keys), game.output()))
                game.key("F10")
                self.assertEqual(game.wait_exit(), 0, game.output())
                lines = [line for line in game.output().splitlines() if line.strip()]
                self.assertEqual(len(lines), 1, game.output())
                self.assertTrue(lines[0].startswith(SOUNDS_OFF), lines[0])
                self.assertIn(LIBRARY, lines[0])

    def test_the_audio_library_loads_on_a_thread_of_its_own(self):
        # strace names the thread of every call; the main thread's id is the process id, the one
        # that makes the first call.
        harness.skip_unless_installed(self, harness.missing("strace"))
        start = self.make_start_folder()
        trace = os.path.join(self.tmp, "trace.txt")
        # LeakSanitizer cannot run under ptrace; the sanitizer tree's other checks still do.
        sanitizer = os.environ.get("ASAN_OPTIONS", "")
        game = self.launch(start, extra_env={"ASAN_OPTIONS": sanitizer + ":detect_leaks=0"},
                           wrapper=["strace", "-f", "-qq", "-e", "trace=execve,openat", "-o",
                                    trace])
        self.assert_focus(game.window, "the main window")

        def opens():
            with open(trace, errors="replace") as f:
                lines = f.read().splitlines()
            return lines, [line for line in lines if LIBRARY in line and "= -1" not in line]

        harness.wait_until(lambda: opens()[1], harness.WAIT_TIMEOUT)
        game.key("F10")
        game.wait_exit()
        lines, loads = opens()
        self.assertTrue(lines and loads, "the audio library was never opened")
        main = lines[0].split()[0]
        self.assertEqual([line for line in loads if line.split()[0] == main], [],
                         "the main thread (%s) opened the audio library" % main)

    def test_a_silent_game_holds_no_playing_stream_and_the_next_move_is_heard_whole(self):
        harness.skip_unless_installed(self, harness.missing("pulseaudio", "pactl", "parec"))
        start = self.make_start_folder()
        with wave.open(os.path.join(start, "sound", game_sounds.sound_file("Move"))) as w:
            rate, channels = w.getframerate(), w.getnchannels()
            move = samples_of(w.readframes(w.getnframes()))
        pulse = PulseServer(os.path.join(self.tmp, "pulse"), rate, channels)
        self.addCleanup(pulse.stop)
        game = self.launch(start, extra_env=dict(pulse.env, SDL_AUDIODRIVER="pulseaudio"))
        self.assert_focus(game.window, "the main window")
        pid = game.process.pid

        def playing():
            return [s for s in pulse.streams(pid) if not s["corked"]]

        def quiet_after_idle(what):
            time.sleep(2)
            self.assertEqual(playing(), [], "a playing stream %s" % what)

        quiet_after_idle("before the first game")
        board = self.deal(game, harness.SKIN_A)
        quiet_after_idle("in a game between sounds")
        game.key("F3")
        quiet_after_idle("with the sounds off")
        game.key("F3")

        recorded = os.path.join(self.tmp, "monitor.raw")
        recorder = pulse.record(recorded, rate, channels)
        self.addCleanup(harness.terminate, recorder)
        time.sleep(1)  # the recording runs before the key
        key = next(k for k in ("Up", "Down", "Left", "Right")
                   if solver.source_cell(board, k))
        game.key(key)
        game.wait_new_board(harness.SKIN_A, board)
        time.sleep(1)
        harness.terminate(recorder)
        with open(recorded, "rb") as f:
            heard = samples_of(f.read())
        first = next((i for i, s in enumerate(heard) if s != 0), None)
        self.assertIsNotNone(first, "nothing reached the sink")
        # The sound begins with its first sample that is not silence and plays to its end.
        lead = next(i for i, s in enumerate(move) if s != 0)
        self.assertEqual(heard[first:first + len(move) - lead], move[lead:],
                         "the move sound is not heard whole")
        self.assertTrue(all(s == 0 for s in heard[first + len(move) - lead:]),
                        "more than one move sound was heard")
        quiet_after_idle("after the move's sound")
        self.assertNotIn(SOUNDS_OFF, game.output())

        # The server gone, the next sound finds no output: one line, a silent game, no box.
        pulse.stop()
        board = solver.apply_move(board, key)
        for _ in range(2):
            key = next(k for k in ("Up", "Down", "Left", "Right")
                       if solver.source_cell(board, k))
            game.key(key)
            board = solver.apply_move(board, key)
            self.assertEqual(game.wait_board(harness.SKIN_A, board), board)
        self.assertFalse(self.box_or_none(game), "a box without the server: " + game.output())
        harness.wait_until(lambda: SOUNDS_OFF in game.output(), harness.WAIT_TIMEOUT)
        lines = [line for line in game.output().splitlines() if SOUNDS_OFF in line]
        self.assertEqual(len(lines), 1, game.output())

