# shellcheck shell=bash
# The three screens of the round trip in one PNG, on standard output, from its results as a tar archive on
# standard input (demo/RoundTrip.cpp says what they are). Each is shown at half its size, so the 800 x 600 one is
# smaller, above a label with its size: the one before as resapply recorded it in ScreenArea_Old.txt (and as the
# round trip measured it, should the two differ), the others as the round trip measured them. scripts/demo.sh
# hands it to the user of the Windows programs, who wrote those files, in the Wine root, where ImageMagick and
# Wine's fonts are:
#   bash round-trip-picture.sh <results.tar >round-trip.png
set -euo pipefail
panels=() steps=(before after-resapply after-resrevert) step=0
cd "$(mktemp -d)"
tar -x
mapfile -t recorded < <(head -n 2 ScreenArea_Old.txt | tr -d '\r')
if [[ ${#recorded[@]} != 2 || ! ${recorded[0]} =~ ^[0-9]+$ || ! ${recorded[1]} =~ ^[0-9]+$ ]]; then
  echo "demo.sh: ScreenArea_Old.txt holds no width and height" >&2
  exit 1
fi
while read -r name width height; do
  if [[ $name != "${steps[step]:-}" || ! $width =~ ^[0-9]+$ || ! $height =~ ^[0-9]+$ ]]; then
    echo "demo.sh: sizes.txt names no size of ${steps[step]:-no further picture}" >&2
    exit 1
  fi
  label="${name/-/ }: $width x $height"
  if [[ $name == before ]]; then
    label="before: ${recorded[0]} x ${recorded[1]}"
    [[ "$width $height" == "${recorded[*]}" ]] || label+=" as recorded, $width x $height as measured"
  fi
  # Read as BMP and nothing else.
  panels+=('(' "bmp:$name.bmp" -resize 50% -bordercolor '#404040' -border 1
    '(' label:"$label" -gravity north -splice 0x10 ')' -gravity center -append -bordercolor white -border 16 ')')
  step=$((step + 1))
done <sizes.txt
if ((step != ${#steps[@]})); then
  echo "demo.sh: sizes.txt names no size of ${steps[step]}" >&2
  exit 1
fi
convert -background white -fill '#202020' -font /usr/share/wine/fonts/tahoma.ttf -pointsize 24 \
  -gravity center "${panels[@]}" -gravity south +append \
  '(' -font /usr/share/wine/fonts/tahomabd.ttf label:'The screen at each step, all three at half size' \
  -gravity south -splice 0x16 ')' +swap -gravity center -append -bordercolor white -border 8 png:-
