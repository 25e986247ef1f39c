#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the game's pictures and sounds in the folder of this script, overwriting them.
# Needs the Debian packages imagemagick, sox and fonts-dejavu-core. Every size that follows the
# board is derived from its side, the game's own kSide in game/Board.h: a side of N makes N * N
# tiles, the last of them the empty cell, and a board picture of N * 70 px (280 at side 4).
#
#   skin/1.bmp .. skin/N*N.bmp  the first skin: 69 x 69 wooden tiles, 24-bit BMP; the last is the empty cell
#   sound/*.wav                 the sounds, one for each event of the game's table of sound events
#                               (kSoundEvents in platform/sound/GameSounds.h, which names the files):
#                               16-bit mono 22050 Hz PCM
#   gameover.jpg                end-of-game picture over the board, N * 70 px square, baseline JPEG
#                               without chroma subsampling
#   logo.bmp                    About logo, 150 x 60, 256 colours
#   kvadrilki.png               application icon, 32 x 32, 256 colours
#   kvadrilki-256.png           the same motif at 256 x 256 for the desktop menu
#   kvadrilki-16.png, -24, -48, -64, -128
#                               the other sizes of the icon theme, scaled from those two
#   glyph-ok.bmp, glyph-cancel.bmp
#                               button glyphs: normal and greyed 18 x 18 images side by side on the
#                               transparent key colour, which is also the lower-left pixel
#
# Random textures and noise use fixed seeds, so that a second run gives the same files.
set -euo pipefail

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
FONT=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
for tool in convert identify sox; do
  command -v "$tool" >/dev/null || { echo "make-assets: $tool is missing (imagemagick, sox)" >&2; exit 1; }
done
[ -r "$FONT" ] || { echo "make-assets: $FONT is missing (fonts-dejavu-core)" >&2; exit 1; }

# The board: the only place that reads the side. Exactly one line of game/Board.h must define it.
BOARD_H=$HERE/../game/Board.h
SIDE=$(sed -n 's/^constexpr int kSide = \([0-9][0-9]*\);$/\1/p' "$BOARD_H")
[[ "$SIDE" =~ ^[0-9]+$ ]] && [ "$SIDE" -ge 2 ] && [ "$SIDE" -le 15 ] || {
  echo "make-assets: $BOARD_H has no single line 'constexpr int kSide = N;' with N from 2 to 15" >&2
  exit 1
}
CELLS=$((SIDE * SIDE))
# A cell's picture is S px square (kCellSide in forms/MainForm.cpp) at a pitch of S + 1; the
# end-of-game picture covers the cells and the lines between them, SIDE cell pitches square.
S=69
BOARD=$((SIDE * (S + 1)))
# The sound files come from the game's table of sound events, each entry alone on its line, a
# comment after it or none:
#   {SoundEvent::Move, "shh.wav"},  // ...
SOUND_TABLE=$HERE/../platform/sound/GameSounds.h
SOUND_ENTRY='^ +\{SoundEvent::([A-Z][A-Za-z]*), "([^"/]+)"\},( +//.*)?$'
if grep -F '{SoundEvent::' "$SOUND_TABLE" | grep -Evq "$SOUND_ENTRY" ||
  ! grep -Eq "$SOUND_ENTRY" "$SOUND_TABLE"; then
  echo "make-assets: no table of sound events in the expected form in $SOUND_TABLE" >&2
  exit 1
fi
# The table read once: each event's file, and the files in the table's order.
declare -A SOUND_OF
SOUND_FILES=()
while read -r event file; do
  SOUND_OF[$event]=$file
  SOUND_FILES+=("$file")
done < <(sed -nE "s|$SOUND_ENTRY|\1 \2|p" "$SOUND_TABLE")
# sound_file EVENT: the file of one event of the table, as "shh.wav" for Move; used in an assignment,
# so that an event missing from the table stops the script
sound_file() {
  [ -n "${SOUND_OF[$1]:-}" ] || { echo "make-assets: no sound event $1 in $SOUND_TABLE" >&2; exit 1; }
  echo "${SOUND_OF[$1]}"
}

# One thread keeps the seeded noise identical from run to run.
export MAGICK_THREAD_LIMIT=1
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
mkdir -p "$HERE/skin" "$HERE/sound"
# A skin holds one tile for each cell and nothing more: tiles of a larger side go.
rm -f "$HERE"/skin/[0-9]*.bmp

# set_bmp24 OUT ARGS...: a 24-bit BMP with the 40-byte header and no colour table.
set_bmp24() { local out=$1; shift; convert "$@" -alpha off -type TrueColor -compress None "BMP3:$out"; }
png() { local kind=$1 out=$2; shift 2; convert "$@" -strip -define png:exclude-chunks=date,time "$kind:$out"; }

# The first skin: a tile for each cell.
TILE_LIGHT='#f0c98c'
TILE_DARK='#d9a15f'
TILE_EDGE='#6e4220'
INK='#3d2209'
INK_LIGHT='#fbe3b8'

# number TEXT POINTSIZE COLOUR OUT: the digits trimmed to their ink, so that they centre exactly
number() {
  convert -background none -fill "$3" -font "$FONT" -pointsize "$2" -kerning -2 label:"$1" -trim +repage "$4"
}

# tile N OUT: a wooden square with a bevel and its number engraved in the middle
tile() {
  local n=$1 out=$2
  # grain: a few rows of seeded noise stretched over the tile and gently waved
  convert -size ${S}x8 xc:gray50 -seed $((n * 7 + 3)) +noise Random -colorspace Gray -blur 0x0.6 \
    -resize ${S}x${S}\! -wave 1.5x47 -crop ${S}x${S}+0+0 +repage -auto-level "$T/grain.png"
  convert "$T/grain.png" \( -size 1x256 gradient:"$TILE_DARK"-"$TILE_LIGHT" \) -clut \
    \( -size ${S}x${S} gradient:'#ffffff'-'#d8d8d8' \) -compose Multiply -composite \
    -raise 4 -fill none -stroke "$TILE_EDGE" -strokewidth 1 -draw "rectangle 0,0 $((S - 1)),$((S - 1))" \
    "$T/wood.png"
  # two digits take 42 points; a three-digit number of a side above 9 is set smaller to fit the bevel
  local pt=42 w h x y
  number "$n" $pt "$INK" "$T/ink.png"
  w=$(identify -format %w "$T/ink.png")
  while [ "$w" -gt $((S - 13)) ]; do
    pt=$((pt - 2))
    number "$n" $pt "$INK" "$T/ink.png"
    w=$(identify -format %w "$T/ink.png")
  done
  number "$n" $pt "$INK_LIGHT" "$T/ink-light.png"
  h=$(identify -format %h "$T/ink.png")
  x=$(((S - w) / 2))
  y=$(((S - h) / 2))
  set_bmp24 "$out" "$T/wood.png" \
    "$T/ink-light.png" -geometry +$((x + 1))+$((y + 1)) -composite \
    "$T/ink.png" -geometry +$x+$y -composite
}

for n in $(seq 1 $((CELLS - 1))); do tile "$n" "$HERE/skin/$n.bmp"; done
# the empty cell: a plain dark recess
set_bmp24 "$HERE/skin/$CELLS.bmp" -size ${S}x${S} gradient:'#4a3220'-'#644630' +raise 3

# The sounds.
OUT=(-r 22050 -c 1 -b 16 -e signed-integer)
# finish IN OUT FADE-OUT PEAK-DB: fade both ends so that nothing clicks, then set the peak level
finish() { sox -R "$1" "${OUT[@]}" "$2" fade q 0.004 -0 "$3" gain -n "$4"; }

# move: a short band-passed noise swish ending in a soft wooden knock
sox -R -n "${OUT[@]}" "$T/swish.wav" synth 0.13 pinknoise band 2400 1600 fade q 0.02 0.13 0.08 gain -n -12
sox -R -n "${OUT[@]}" "$T/knock.wav" synth 0.05 sine 560 synth 0.05 sine mix 1180 \
  fade q 0.001 0.05 0.045 gain -n -9
sox -R "$T/knock.wav" "$T/knock-late.wav" pad 0.085
sox -R -m "$T/swish.wav" "$T/knock-late.wav" "$T/move.wav"
out=$(sound_file Move)
finish "$T/move.wav" "$HERE/sound/$out" 0.01 -6

# fanfare: brass-like notes, two slightly detuned sawtooths and a sine an octave below, low-passed
# brass PITCH DETUNED SUB SECONDS OUT, pitches in semitones from A4
brass() {
  sox -R -n "${OUT[@]}" "$5" synth "$4" sawtooth %"$1" synth "$4" sawtooth mix %"$2" synth "$4" sine mix %"$3" \
    lowpass 2200 fade t 0.03 "$4" 0.05 gain -n -3
}
parts=()
i=0
for note in "-2 -1.92 -14 0.13" "-2 -1.92 -14 0.13" "-2 -1.92 -14 0.13" "3 3.08 -9 0.40" \
  "-2 -1.92 -14 0.13" "3 3.08 -9 0.13" "7 7.08 -5 0.13" "10 10.08 -2 0.80"; do
  # shellcheck disable=SC2086
  brass $note "$T/brass$i.wav"
  parts+=("$T/brass$i.wav")
  i=$((i + 1))
done
sox -R "${parts[@]}" "$T/fanfare.wav"
sox -R "$T/fanfare.wav" "$T/fanfare-hall.wav" pad 0 0.15 reverb 25 50 50
out=$(sound_file Fanfare)
finish "$T/fanfare-hall.wav" "$HERE/sound/$out" 0.15 -3

# record: a bright rising arpeggio closing on a chord
parts=()
for note in C6 E6 G6 C7; do
  sox -R -n "${OUT[@]}" "$T/pluck-$note.wav" synth 0.11 pluck "$note" fade q 0.002 0.11 0.02 gain -n -6
  parts+=("$T/pluck-$note.wav")
done
sox -R -n "${OUT[@]}" "$T/chord.wav" synth 0.75 pluck C6 synth 0.75 pluck mix E6 synth 0.75 pluck mix G6 \
  synth 0.75 pluck mix C7 fade q 0.002 0.75 0.55 gain -n -6
sox -R "${parts[@]}" "$T/chord.wav" "$T/jingle.wav"
sox -R "$T/jingle.wav" "$T/jingle-hall.wav" lowpass 7000 pad 0 0.1 reverb 20 50 40
out=$(sound_file Record)
finish "$T/jingle-hall.wav" "$HERE/sound/$out" 0.2 -3

# The end-of-game picture.
# word TEXT OUT: white capitals on black, stretched to fill one half of the square
word() {
  convert -background black -fill white -font "$FONT" -pointsize 200 label:"$1" -trim +repage \
    -resize $((BOARD - 24))x$((BOARD / 2 - 26))\! -bordercolor black -border 12x11 "$2"
}
word GAME "$T/game.png"
word OVER "$T/over.png"
convert "$T/game.png" "$T/over.png" -append -resize ${BOARD}x$BOARD\! "$T/letters.png"
convert "$T/letters.png" -blur 0x9 -level 0%,75% "$T/glow.png"
convert "$T/letters.png" -blur 0x1.6 "$T/soft.png"
convert -size ${BOARD}x$BOARD xc:'#4c1d7e' \
  \( -size ${BOARD}x$BOARD xc:'#6fc3ff' "$T/glow.png" -alpha off -compose CopyOpacity -composite \) -compose Over -composite \
  \( -size ${BOARD}x$BOARD xc:'#bfe8ff' "$T/soft.png" -alpha off -compose CopyOpacity -composite \) -compose Over -composite \
  -strip -type TrueColor -sampling-factor 1x1 -interlace none -quality 92 "JPEG:$HERE/gameover.jpg"

# The About box's logo.
# the name above a row of small tiles that ends in the empty cell
LT=15
LG=2
LN=8
LX=$(((150 - (LN * LT + (LN - 1) * LG)) / 2))
LY=37
args=()
for i in $(seq 0 $((LN - 1))); do
  x=$((LX + i * (LT + LG)))
  y=$LY
  if [ "$i" -eq $((LN - 1)) ]; then
    args+=(-fill '#5a3d26' -draw "rectangle $x,$y $((x + LT - 1)),$((y + LT - 1))"
      -fill '#3e2818' -draw "line $x,$y $((x + LT - 1)),$y" -draw "line $x,$y $x,$((y + LT - 1))")
  else
    convert -background none -fill "$INK" -font "$FONT" -pointsize 11 label:$((i + 1)) -trim +repage "$T/small$i.png"
    w=$(identify -format %w "$T/small$i.png")
    h=$(identify -format %h "$T/small$i.png")
    args+=(-fill '#e3b271' -draw "rectangle $x,$y $((x + LT - 1)),$((y + LT - 1))"
      -fill '#f8ddb0' -draw "line $x,$y $((x + LT - 2)),$y" -draw "line $x,$y $x,$((y + LT - 2))"
      -fill '#9a622f' -draw "line $x,$((y + LT - 1)) $((x + LT - 1)),$((y + LT - 1))"
      -draw "line $((x + LT - 1)),$y $((x + LT - 1)),$((y + LT - 1))"
      "$T/small$i.png" -geometry +$((x + (LT - w) / 2))+$((y + (LT - h) / 2)) -composite)
  fi
done
convert -background none -fill '#5a3415' -font "$FONT" -pointsize 21 label:'Квадрилки' -trim +repage "$T/title.png"
convert -background none -fill white -font "$FONT" -pointsize 21 label:'Квадрилки' -trim +repage "$T/title-light.png"
tx=$(((150 - $(identify -format %w "$T/title.png")) / 2))
convert -size 150x60 gradient:'#fffaf0'-'#f1dfbf' \
  -fill none -stroke '#8a5a2e' -strokewidth 1 -draw "rectangle 0,0 149,59" -stroke none \
  "${args[@]}" \
  "$T/title-light.png" -geometry +$((tx + 1))+10 -composite "$T/title.png" -geometry +$tx+9 -composite \
  -alpha off -type Palette -colors 256 -compress None "BMP3:$HERE/logo.bmp"

# The application icon.
# 256 px: the skin's own tiles on a dark rounded board, the empty cell in the lower right
IS=256
IF=8
IG=8
IT=$(((IS - 2 * IF - (SIDE - 1) * IG) / SIDE))
IF=$(((IS - SIDE * IT - (SIDE - 1) * IG) / 2)) # what the tiles leave over, split about them
args=()
for n in $(seq 1 $((CELLS - 1))); do
  r=$(((n - 1) / SIDE))
  c=$(((n - 1) % SIDE))
  args+=(\( "$HERE/skin/$n.bmp" -filter Lanczos -resize ${IT}x${IT}\! \)
    -geometry +$((IF + c * (IT + IG)))+$((IF + r * (IT + IG))) -composite)
done
e=$((IF + (SIDE - 1) * (IT + IG)))
png PNG32 "$HERE/kvadrilki-256.png" -size ${IS}x${IS} xc:none \
  -fill '#4a3120' -draw "roundrectangle 0,0 $((IS - 1)),$((IS - 1)) 18,18" \
  -fill '#2e1d12' -draw "rectangle $e,$e $((e + IT - 1)),$((e + IT - 1))" \
  -fill '#3a2617' -draw "rectangle $((e + 3)),$((e + 3)) $((e + IT - 1)),$((e + IT - 1))" \
  "${args[@]}"

# 32 px: drawn pixel by pixel, tiles with 2 px gaps in a frame of at least 1 px (6 px tiles at side 4)
IS=32
IF=1
IG=2
IT=$(((IS - 2 * IF - (SIDE - 1) * IG) / SIDE))
IF=$(((IS - SIDE * IT - (SIDE - 1) * IG) / 2)) # what the tiles leave over, split about them
# the bevel needs tiles of three pixels, which a side up to 6 leaves
if [ "$IT" -ge 3 ]; then
  args=()
  for n in $(seq 1 $((CELLS - 1))); do
    x=$((IF + (n - 1) % SIDE * (IT + IG)))
    y=$((IF + (n - 1) / SIDE * (IT + IG)))
    args+=(-fill '#e0ab68' -draw "rectangle $x,$y $((x + IT - 1)),$((y + IT - 1))"
      -fill '#fae0b4' -draw "line $x,$y $((x + IT - 2)),$y" -draw "line $x,$y $x,$((y + IT - 2))"
      -fill '#9a622f' -draw "line $x,$((y + IT - 1)) $((x + IT - 1)),$((y + IT - 1))"
      -draw "line $((x + IT - 1)),$y $((x + IT - 1)),$((y + IT - 1))")
  done
  e=$((IF + (SIDE - 1) * (IT + IG)))
  l=$((IS - 1))
  png PNG8 "$HERE/kvadrilki.png" -size ${IS}x${IS} xc:none +antialias \
    -fill '#4a3120' -draw "rectangle 1,0 $((l - 1)),$l" -draw "rectangle 0,1 $l,$((l - 1))" \
    -fill '#2e1d12' -draw "rectangle $((e - 1)),$((e - 1)) $((e + IT)),$((e + IT))" \
    "${args[@]}"
else
  # more tiles a row than the pixels hold: the 256-px icon scaled down instead
  png PNG8 "$HERE/kvadrilki.png" "$HERE/kvadrilki-256.png" -filter Lanczos -resize ${IS}x$IS
fi

# The other icon sizes: 16 px halves the pixel drawing, the larger ones scale the 256-px icon.
png PNG32 "$HERE/kvadrilki-16.png" "$HERE/kvadrilki.png" -filter Box -resize 16x16
for size in 24 48 64 128; do
  png PNG32 "$HERE/kvadrilki-$size.png" "$HERE/kvadrilki-256.png" -filter Lanczos -resize ${size}x$size
done

# The button glyphs.
KEY='#808000'
MATTE='#e8e8e8'
# shape PRIMITIVES FILL OUTLINE OUT: a thick outlined stroke drawn at 4x and scaled down to 18 x 18
shape() {
  convert -size 72x72 xc:none -fill none \
    -stroke "$3" -strokewidth 18 -draw "stroke-linecap round stroke-linejoin round $1" \
    -stroke "$2" -strokewidth 10 -draw "stroke-linecap round stroke-linejoin round $1" \
    -filter Box -resize 18x18 "$4"
}
# Pixels the shape mostly covers keep its colour, smoothed over a light button face; the rest
# becomes the key colour, so no half-blended key colour is left around the edges.
glyph() {
  shape "$1" "$2" "$3" "$T/shape.png"
  convert "$T/shape.png" -alpha extract -threshold 40% "$T/mask.png"
  convert -size 18x18 xc:"$KEY" \
    \( "$T/shape.png" -background "$MATTE" -alpha remove "$T/mask.png" -alpha off -compose CopyOpacity -composite \) \
    -compose Over -composite "$T/normal.png"
  # the disabled image: the shape in grey with a white shadow one pixel down and right
  convert -size 19x19 xc:"$KEY" \
    \( -size 18x18 xc:white "$T/mask.png" -alpha off -compose CopyOpacity -composite \) -compose Over -geometry +1+1 -composite \
    \( -size 18x18 xc:'#8d8d8d' "$T/mask.png" -alpha off -compose CopyOpacity -composite \) -compose Over -geometry +0+0 -composite \
    -crop 18x18+0+0 +repage "$T/greyed.png"
  set_bmp24 "$4" "$T/normal.png" "$T/greyed.png" +append
}
glyph "polyline 10,38 27,55 58,18" '#2fb344' '#116b1f' "$HERE/glyph-ok.bmp"
glyph "line 17,17 53,53 line 53,17 17,53" '#e0312b' '#7d0d0a' "$HERE/glyph-cancel.bmp"

# Checks of what was made.
fail() { echo "make-assets: $*" >&2; exit 1; }
# le16/le32 FILE OFFSET: little-endian numbers from a file header
le16() { od -An -tu2 -j "$2" -N2 "$1" | tr -d ' '; }
le32() { od -An -tu4 -j "$2" -N4 "$1" | tr -d ' '; }
check_bmp() { # FILE WIDTH HEIGHT BITS
  [ "$(le32 "$1" 14)" = 40 ] && [ "$(le32 "$1" 18)" = "$2" ] && [ "$(le32 "$1" 22)" = "$3" ] &&
    [ "$(le16 "$1" 28)" = "$4" ] && [ "$(le32 "$1" 30)" = 0 ] || fail "$1 is not a ${2}x$3 $4-bit BMP"
  if [ "$4" = 24 ]; then [ "$(le32 "$1" 10)" = 54 ] || fail "$1 has a colour table"; fi
}
for n in $(seq 1 $CELLS); do check_bmp "$HERE/skin/$n.bmp" $S $S 24; done
skin=("$HERE"/skin/*.bmp)
[ "${#skin[@]}" = "$CELLS" ] || fail "skin/ holds ${#skin[@]} BMP files, not the $CELLS of a side of $SIDE"
check_bmp "$HERE/logo.bmp" 150 60 8
for g in ok cancel; do
  check_bmp "$HERE/glyph-$g.bmp" 36 18 24
  [ "$(convert "$HERE/glyph-$g.bmp" -format '%[pixel:p{0,17}]' info:)" = "$(convert xc:"$KEY" -format '%[pixel:p]' info:)" ] ||
    fail "glyph-$g.bmp: the lower-left pixel is not the key colour"
done
[ "$(identify -format '%w %h %[jpeg:sampling-factor] %[interlace]' "$HERE/gameover.jpg")" = "$BOARD $BOARD 1x1,1x1,1x1 None" ] ||
  fail "gameover.jpg is not a ${BOARD}x$BOARD baseline JPEG without subsampling"
[ "$(identify -format '%w %h' "$HERE/kvadrilki.png")" = "32 32" ] || fail "kvadrilki.png is not 32x32"
for size in 16 24 48 64 128 256; do
  [ "$(identify -format '%w %h' "$HERE/kvadrilki-$size.png")" = "$size $size" ] || fail "kvadrilki-$size.png is not ${size}x$size"
done
for s in "${SOUND_FILES[@]}"; do
  [ -f "$HERE/sound/$s" ] || fail "sound/$s, named in the table of sound events, was not made"
  [ "$(soxi -t "$HERE/sound/$s") $(soxi -r "$HERE/sound/$s") $(soxi -c "$HERE/sound/$s") $(soxi -b "$HERE/sound/$s")" = "wav 22050 1 16" ] &&
    [ "$(le16 "$HERE/sound/$s" 20)" = 1 ] || fail "sound/$s is not 16-bit mono 22050 Hz PCM"
done
echo "make-assets: all files written to $HERE"
