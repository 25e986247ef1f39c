#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up a Debian 12 machine for Квадрилки (packages, configure, build), then plays or tests.
#   ./dev.sh play   build and start the game in the build's start folder
#   ./dev.sh test   build and run the whole test suite (no display or sound card needed)
set -euo pipefail

mode=${1:-}
case "$mode" in
  play | test) ;;
  *)
    echo "usage: $0 play|test" >&2
    exit 2
    ;;
esac

top=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=${KV_BUILD_DIR:-$top/build}
jobs=$(nproc)

packages=(
  cmake g++ make pkg-config clang-format
  qt6-base-dev libsdl2-dev libasound2-dev libsqlite3-dev libjpeg62-turbo-dev
  libgtest-dev libbenchmark-dev libx11-dev
  fonts-dejavu-core fonts-liberation2
  xvfb xauth xdotool imagemagick sox x11-utils openbox python3
  desktop-file-utils appstream appstream-util dpkg-dev file
  weston qt6-wayland qt6ct
  qt6-translations-l10n qt6-l10n-tools libjpeg-dev build-essential debhelper lintian man-db git
  dbus at-spi2-core python3-pyatspi valgrind wmctrl locales pulseaudio
  orca speech-dispatcher speech-dispatcher-espeak-ng strace
  dosfstools fusefat
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi

cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_WERROR=ON >/dev/null

if [ "$mode" = play ]; then
  # Only the game is needed to play. The build names where it put the program; the current
  # directory is the game's start folder, which the build fills with skin/ and sound/.
  cmake --build "$build" -j "$jobs" --target kvadrilki
  game=$(<"$build/kvadrilki-binary")
  cd "$build/start"
  exec "$game"
fi

cmake --build "$build" -j "$jobs"
exec "$top/tools/run-tests.sh" "$build"
