# SPDX-License-Identifier: GPL-3.0-or-later
"""The real Orca screen reader on the test's private session bus, with what it speaks.

Orca writes every utterance into its debug file as a "SPEECH OUTPUT: '...'" line: those lines are
what a player hears. The debug file is a pseudo-terminal, so that Orca writes it line by line
(Python buffers a plain file until 8 KiB have gathered); a thread copies it into a file. Its speech goes through speech-dispatcher, which Orca starts and which needs
an audio output: a private PulseAudio server with a null sink gives it one. Orca, speech-dispatcher
and PulseAudio keep their settings, logs and sockets in folders of the test's own (HOME and the
XDG folders), never a user's.
"""

import ast
import os
import re
import signal
import subprocess
import threading
import time
import tty

import harness

TOOLS = ("orca", "speech-dispatcher", "pulseaudio", "pgrep")
SPEECH = re.compile(r"SPEECH OUTPUT: (?P<text>'(?:[^'\\]|\\.)*'|\"(?:[^\"\\]|\\.)*\")")
READY = "Screen reader on."


def other_orcas():
    """The process ids of the Orca screen readers of this user, as Orca itself finds them."""
    out = subprocess.run(["pgrep", "-u", str(os.getuid()), "-x", "orca"], capture_output=True,
                         text=True, check=False).stdout
    return [int(pid) for pid in out.split()]


def missing_tools():
    return harness.missing(*TOOLS)


class ScreenReader:
    """Orca with its default settings, started after the accessibility bus and before the game."""

    def __init__(self, root, display_env):
        self.root = root
        home = os.path.join(root, "home")
        self.env = dict(display_env)
        self.env.update({
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "PULSE_RUNTIME_PATH": os.path.join(root, "pulse"),
            "PULSE_SERVER": "unix:" + os.path.join(root, "pulse", "native"),
            "LC_ALL": "C.UTF-8",
        })
        for name in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "PULSE_RUNTIME_PATH"):
            os.makedirs(self.env[name], mode=0o700, exist_ok=True)
        self.debug_path = os.path.join(root, "orca-debug.out")
        self.processes = []
        self.logs = []
        self.heard = 0  # utterances taken by the test so far
        self._read, self._partial, self._spoken = 0, b"", []

    def _start(self, name, command):
        log = open(os.path.join(self.root, name + ".log"), "wb")
        self.logs.append(log)
        process = subprocess.Popen(command, env=self.env, stdout=log, stderr=subprocess.STDOUT)
        self.processes.append(process)
        return process

    def start(self):
        socket = self.env["PULSE_SERVER"][len("unix:"):]
        audio = self._start("pulseaudio", harness.pulseaudio_command(socket))
        harness.wait_pulseaudio(audio, socket, os.path.join(self.root, "pulseaudio.log"))
        master, self.terminal = os.openpty()
        tty.setraw(self.terminal)
        self.copier = threading.Thread(target=self._copy, args=(master,), daemon=True)
        self.copier.start()
        # Orca refuses to start while another Orca of the same user runs anywhere on the machine
        # (another run of this test, say): it is waited for, within a bound, never replaced.
        for _ in range(3):
            if not harness.wait_until(lambda: not other_orcas(), harness.START_TIMEOUT, 0.5):
                raise AssertionError("another Orca of this user runs (pids %s): the test cannot "
                                     "start its own" % other_orcas())
            self.orca = self._start("orca", ["orca", "--debug-file", os.ttyname(self.terminal)])
            if not harness.wait_until(lambda: READY in self.spoken() or self.orca.poll() is not None,
                                      harness.START_TIMEOUT):
                raise AssertionError("Orca did not start speaking:\n" + self.log_text("orca"))
            if self.orca.poll() is None:
                break
            if "Another screen reader" not in self.log_text("orca"):
                raise AssertionError("Orca ended:\n" + self.log_text("orca"))
        else:
            raise AssertionError("Orca ended:\n" + self.log_text("orca"))
        self.heard = len(self.spoken())

    def _copy(self, master):
        with open(self.debug_path, "ab") as out:
            while True:
                try:
                    data = os.read(master, 65536)
                except OSError:  # the terminal is closed
                    data = b""
                if not data:
                    break
                out.write(data)
                out.flush()
        os.close(master)

    def log_text(self, name):
        for log in self.logs:
            log.flush()
        with open(os.path.join(self.root, name + ".log"), "rb") as f:
            return f.read().decode(errors="replace")[-4000:]

    def spoken(self):
        """Every utterance so far, in order; the file is read on from where the last call ended."""
        try:
            with open(self.debug_path, "rb") as f:
                f.seek(self._read)
                data = f.read()
        except FileNotFoundError:
            return []
        self._read += len(data)
        lines = (self._partial + data).split(b"\n")
        self._partial = lines.pop()
        for line in lines:
            match = SPEECH.search(line.decode(errors="replace"))
            if match:
                self._spoken.append(ast.literal_eval(match.group("text")))
        return list(self._spoken)

    def wait_heard(self, predicate, what, timeout=harness.WAIT_TIMEOUT):
        """Waits until an utterance not taken yet fits `predicate`; returns the utterances from
        the last taken one up to and including it, and takes them."""
        def found():
            new = self.spoken()[self.heard:]
            for index, text in enumerate(new):
                if predicate(text):
                    return new[:index + 1]
            return None

        heard = harness.wait_until(found, timeout, 0.1)
        if heard is None:
            raise AssertionError("Orca did not speak %s; it spoke after the last check: %r"
                                 % (what, self.spoken()[self.heard:]))
        self.heard += len(heard)
        return heard

    def wait_quiet(self, pattern, quiet, timeout):
        """Waits until Orca's debug file has had no line matching `pattern` (a regular expression)
        for `quiet` seconds, that is until Orca has gone through the events that it logs so;
        returns whether it has within `timeout` seconds."""
        expression = re.compile(pattern)
        state = {"read": 0, "partial": b"", "last": time.monotonic()}

        def quiet_now():
            with open(self.debug_path, "rb") as f:
                f.seek(state["read"])
                data = f.read()
            state["read"] += len(data)
            lines = (state["partial"] + data).split(b"\n")
            state["partial"] = lines.pop()
            if any(expression.search(line.decode(errors="replace")) for line in lines):
                state["last"] = time.monotonic()
            return time.monotonic() - state["last"] >= quiet

        return bool(harness.wait_until(quiet_now, timeout, 0.2))

    def stop(self):
        # Orca starts speech-dispatcher, which writes its process id into the private runtime
        # folder; it is ended by that id.
        runtime = os.environ.get("XDG_RUNTIME_DIR", "")
        pid_file = os.path.join(runtime, "speech-dispatcher", "pid", "speech-dispatcher.pid")
        for process in reversed(self.processes):
            harness.terminate(process)
        if getattr(self, "terminal", None) is not None:
            os.close(self.terminal)
            self.copier.join(harness.WAIT_TIMEOUT)
            self.terminal = None
        try:
            with open(pid_file) as f:
                os.kill(int(f.read().strip()), signal.SIGTERM)
        except (OSError, ValueError):
            pass
        for log in self.logs:
            log.close()
