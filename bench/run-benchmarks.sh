#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Prints the performance figures of a built tree: a whole new game and one effective move
# in-process on the first skin and on a skin of 912-px tiles, each on a screen of one and of two
# device pixels per pixel, and a new game on 8192-px tiles with its peak memory above the idle
# game (medians of Google Benchmark repetitions), and the time from process start to the main
# window mapped with the peak resident memory of a start-and-close (medians of separate runs on a
# private Xvfb without a window manager), each against a bare Qt window (bench/BareWindow.cpp)
# started in turn with the game, in three settings: a session bus with SDL's dummy audio, no
# session bus, and a session bus with a private PulseAudio server (a null sink) and no audio
# driver chosen. KV_STARTUP_RUNS sets the runs of each program in each setting (21: single runs
# spread by about ±20 %). Last, the idle wake-ups per second of the game and the bare window
# before a game and during one, and the delay from a key to its sound after 10 s idle
# (bench/idle_wakeups.py); --idle-only runs these alone.
#   bench/run-benchmarks.sh [--startup-only | --idle-only] [BUILD_DIR]
set -euo pipefail
in_process=true
startup=true
idle=true
if [ "${1:-}" = --startup-only ]; then
  in_process=false
  idle=false
  shift
elif [ "${1:-}" = --idle-only ]; then
  in_process=false
  startup=false
  shift
fi
bench=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(cd "${1:-build}" && pwd)
work=$(mktemp -d)
# Ends the servers that were started (their ids are set as each starts) and removes the scratch
# folder, also when a step fails half-way.
servers=()
finish() {
  if ((${#servers[@]})); then kill "${servers[@]}" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap finish EXIT

if $in_process; then
  echo "== In-process: new game and one effective move, each with its repaint, on three skins, at 1x and 2x"
  QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy "$build/bench/kv_game_bench" \
    --benchmark_repetitions=9 --benchmark_report_aggregates_only=true 2>/dev/null |
    grep -E '^(Benchmark|NewGame|EffectiveMove).*(median|Benchmark)'
fi

if $startup; then
  echo "== Start-up to the mapped main window and peak memory of a start and close: the game (program) against a bare Qt window (reference)"
fi
cp -r "$build/start/." "$work/"
exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
servers+=($!)
read -r -u "$displayfd" display
# A private session bus, and a private PulseAudio server playing into a null sink on a socket of
# its own (no autospawn, no other client of it).
bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1 --nopidfile)
bus_address=$(sed -n 1p <<<"$bus")
servers+=("$(sed -n 2p <<<"$bus")")
mkdir -p "$work/pulse"
pulse_socket="$work/pulse/native"
HOME="$work/pulse" XDG_RUNTIME_DIR="$work/pulse" XDG_CONFIG_HOME="$work/pulse" \
  pulseaudio --daemonize=no --disallow-exit --exit-idle-time=-1 --use-pid-file=no -n \
  --disable-shm=no --log-target=stderr --log-level=error \
  -L module-null-sink -L "module-native-protocol-unix socket=$pulse_socket auth-anonymous=1" \
  >/dev/null 2>&1 &
servers+=($!)
for _ in $(seq 100); do [ -S "$pulse_socket" ] && break; sleep 0.05; done
[ -S "$pulse_socket" ] || { echo "the PulseAudio server did not start" >&2; exit 1; }

mkdir -m 700 "$work/run"
runs=${KV_STARTUP_RUNS:-21}
startup() {
  local setting=$1
  shift
  echo "-- $setting"
  local out
  out=$(cd "$work" && env "$@" DISPLAY=":$display" XDG_DATA_HOME="$work/data" \
    XDG_RUNTIME_DIR="$work/run" "$build/bench/kv_startup_bench" -n "$runs" -- \
    "$build/forms/kvadrilki" --vs "$build/bench/kv_bare_window" 2>&1) || true
  grep -E '^(median|ratio)|failed' <<<"$out" || true
  grep -q '^ratio' <<<"$out" || { echo "no figures for this setting" >&2; exit 1; }
}
if $startup; then
  startup "session bus, SDL's dummy audio" \
    DBUS_SESSION_BUS_ADDRESS="$bus_address" SDL_AUDIODRIVER=dummy
  startup "no session bus, SDL's dummy audio" -u DBUS_SESSION_BUS_ADDRESS SDL_AUDIODRIVER=dummy
  startup "session bus and a PulseAudio server (null sink), no SDL_AUDIODRIVER" \
    -u SDL_AUDIODRIVER DBUS_SESSION_BUS_ADDRESS="$bus_address" PULSE_SERVER="unix:$pulse_socket"
fi

if $idle; then
  echo "== Idle wake-ups per second of all threads, the game (program) against a bare Qt window (reference); a key's sound after 10 s idle"
  (cd "$work" && DBUS_SESSION_BUS_ADDRESS="$bus_address" XDG_DATA_HOME="$work/data" \
    XDG_RUNTIME_DIR="$work/run" python3 "$bench/idle_wakeups.py" --game "$build/forms/kvadrilki" \
    --bare "$build/bench/kv_bare_window" --start "$work" --display ":$display" \
    --pulse "unix:$pulse_socket")
fi
