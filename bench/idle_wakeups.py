#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Idle cost of the game beside the bare Qt window, and how soon a sound follows its key.

For each setting (SDL's dummy audio driver; a PulseAudio server with no SDL_AUDIODRIVER) the game
and the bare window are started in turn on the display given, and the wake-ups of all their
threads are counted (voluntary and involuntary context switches of every /proc/PID/task over
10 s): once before a game, once during one (after F2, the clock ticking). With the PulseAudio
server, the delay from an arrow key that moves a tile to the first sample of its sound reaching a
null sink is measured after the game has been idle for 10 s, from the sink's monitor (the sink does
not rewind, so that the monitor sees every sample when it is mixed), timed from the start of the
xdotool call that sends the key; the figure is good to about 5 ms, the monitor's period.

  bench/idle_wakeups.py --game BIN --bare BIN --start DIR --display :N [--pulse unix:SOCKET]
"""

import argparse
import os
import subprocess
import statistics
import threading
import time

SPELL = 10.0  # seconds counted, and the idle spell before a key
# Seconds after the window maps or a deal before counting: without a window manager the main
# window looks for its frame twenty times a second during its first 5 s, to centre it once known.
SETTLE = 6.0
RATE = 22050  # the latency sink's format: the game's sounds are 22050 Hz mono 16-bit


def wakeups(pid):
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/status" % (pid, task)) as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        total += int(line.split()[1])
        except FileNotFoundError:
            pass  # a thread that ended meanwhile
    return total


def rate_over(pid, seconds=SPELL):
    before = wakeups(pid)
    time.sleep(seconds)
    return (wakeups(pid) - before) / seconds


def xdotool(env, *args):
    return subprocess.run(["xdotool", *args], env=env, capture_output=True, text=True,
                          timeout=30).stdout


class Monitor:
    """parec on a sink's monitor; remembers when each block arrived."""

    def __init__(self, env, sink):
        self.blocks = []  # (arrival time, bytes)
        self.process = subprocess.Popen(
            ["parec", "--device=%s.monitor" % sink, "--format=s16le", "--rate=%d" % RATE,
             "--channels=1", "--latency-msec=5"],
            env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        while True:
            data = os.read(self.process.stdout.fileno(), 4096)
            if not data:
                return
            self.blocks.append((time.monotonic(), data))

    def first_sound_after(self, moment):
        """When the first sample that is not silence after `moment` was mixed, or None."""
        for arrived, data in list(self.blocks):
            if arrived < moment:
                continue
            for i in range(0, len(data) - 1, 2):
                if data[i] or data[i + 1]:
                    return arrived - (len(data) - i) / (2 * RATE)
        return None

    def stop(self):
        self.process.terminate()
        self.process.wait()


def run(program, start, env, measure_key):
    """Wake-ups per second before and during a game; the key delays when asked."""
    process = subprocess.Popen([program], cwd=start, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        window = xdotool(env, "search", "--sync", "--onlyvisible", "--pid", str(process.pid)).split()
        window = window[0]
        xdotool(env, "windowfocus", "--sync", window)
        time.sleep(SETTLE)
        before = rate_over(process.pid)
        xdotool(env, "key", "F2")
        time.sleep(SETTLE)
        during = rate_over(process.pid)
        delays = measure_key(env) if measure_key else []
        return before, during, delays
    finally:
        process.kill()
        process.wait()


def key_delays(env, sink, tries=3):
    """After each idle spell, Up (or Down when Up moves nothing), and the delay to its sound."""
    monitor = Monitor(env, sink)
    delays = []
    try:
        time.sleep(1)
        for _ in range(tries):
            for key in ("Up", "Down"):
                time.sleep(SPELL)
                # The key goes out while xdotool runs: timed from its start, the delay includes
                # xdotool's own start-up of a few milliseconds.
                pressed = time.monotonic()
                xdotool(env, "key", key)
                time.sleep(1)
                heard = monitor.first_sound_after(pressed)
                if heard is not None:
                    delays.append((heard - pressed) * 1000)
                    break
    finally:
        monitor.stop()
    return delays


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--game", required=True)
    parser.add_argument("--bare", required=True)
    parser.add_argument("--start", required=True)
    parser.add_argument("--display", required=True)
    parser.add_argument("--pulse")
    args = parser.parse_args()
    base = dict(os.environ, DISPLAY=args.display)
    settings = [("SDL's dummy audio", dict(base, SDL_AUDIODRIVER="dummy"), None)]
    if args.pulse:
        pulse = dict(base, PULSE_SERVER=args.pulse)
        pulse.pop("SDL_AUDIODRIVER", None)
        sink = "kv_latency"
        subprocess.run(["pactl", "load-module", "module-null-sink", "sink_name=" + sink,
                        "format=s16le", "rate=%d" % RATE, "channels=1", "norewinds=1"],
                       env=pulse, check=True, capture_output=True)
        pulse["PULSE_SINK"] = sink
        settings.append(("a PulseAudio server (null sink), no SDL_AUDIODRIVER", pulse, sink))
    for name, env, sink in settings:
        print("-- " + name)
        game = run(args.game, args.start, env, (lambda e: key_delays(e, sink)) if sink else None)
        bare = run(args.bare, args.start, env, None)
        print("wake-ups/s before a game: program %.1f, reference %.1f" % (game[0], bare[0]))
        print("wake-ups/s during a game: program %.1f, reference %.1f" % (game[1], bare[1]))
        if sink:
            shown = ", ".join("%.0f" % d for d in game[2]) or "none heard"
            median = "%.0f ms" % statistics.median(game[2]) if game[2] else "-"
            print("key to first sample after %g s idle: median %s (%s)" % (SPELL, median, shown))


if __name__ == "__main__":
    main()
