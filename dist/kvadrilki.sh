#!/bin/sh
# Starts Квадрилки in the player's own start folder. The game keeps its skins and sounds in the
# folder it is started in and the skin maker writes new skins below it, so every player gets a
# writable copy of the shipped skin and sounds in the data directory on the first start.
set -eu

here=$(dirname "$(readlink -f "$0")")
shared="$here/../share/kvadrilki"
program="$here/../libexec/kvadrilki/kvadrilki"
start="${XDG_DATA_HOME:-$HOME/.local/share}/kvadrilki"

for folder in skin sound; do
  mkdir -p "$start/$folder"
  for file in "$shared/$folder"/*; do
    [ -e "$start/$folder/${file##*/}" ] || cp "$file" "$start/$folder/"
  done
done

cd "$start"
exec "$program" "$@"
