#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Prints the performance figures of a built tree: a whole new game and one effective move
# in-process on the first skin and on a skin of 912-px tiles, each on a screen of one and of two
# device pixels per pixel, and a new game on 8192-px tiles with its peak memory above the idle
# game (medians of Google Benchmark repetitions), and the time from process start to the main
# window mapped with the peak resident memory of a start-and-close (medians of separate runs on a
# private Xvfb without a window manager).
#   bench/run-benchmarks.sh [BUILD_DIR]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
work=$(mktemp -d)
trap 'kill "${xvfb_pid:-0}" 2>/dev/null || true; rm -rf "$work"' EXIT

echo "== In-process: new game and one effective move, each with its repaint, on three skins, at 1x and 2x"
QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy "$build/bench/kv_game_bench" \
  --benchmark_repetitions=9 --benchmark_report_aggregates_only=true 2>/dev/null |
  grep -E '^(Benchmark|NewGame|EffectiveMove).*(median|Benchmark)'

echo "== Start-up to the mapped main window, and peak memory of a start and close"
cp -r "$build/start/." "$work/"
exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
read -r -u "$displayfd" display
(cd "$work" && DISPLAY=":$display" XDG_DATA_HOME="$work/data" SDL_AUDIODRIVER=dummy \
  "$build/bench/kv_startup_bench" -n 21 -- "$build/forms/kvadrilki" 2>/dev/null | tail -n 1)
