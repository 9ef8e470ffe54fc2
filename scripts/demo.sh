#!/usr/bin/env bash
# Builds both tools and shows a real switch and switch back under Wine, in a 1024x768 virtual desktop:
# resapply switches to the 800 x 600 written in ScreenArea_New.txt, resrevert switches back. Prints the size
# at each step and saves one picture of the round trip, build/demo/round-trip.png: the screen before, after
# resapply and after resrevert side by side, at one scale. Installs what is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."
# Set-up on the machine itself, the build in the Debian 13 root of the toolchain.
# shellcheck source=scripts/harness/enter.sh
source scripts/harness/enter.sh
restools_enter --set-up scripts/demo.sh "$@"
# shellcheck source=scripts/harness/restools.sh
source scripts/harness/restools.sh
cmake --preset mingw-i686 >/dev/null
cmake --build --preset mingw-i686 --target round_trip

# The three screens in one PNG, on standard output, from the round trip's results as a tar archive on standard
# input (demo/RoundTrip.cpp says what they are). Each is shown at half its size, so the 800 x 600 one is smaller,
# above a label with its size: the one before as resapply recorded it in ScreenArea_Old.txt (and as the round
# trip measured it, should the two differ), the others as the round trip measured them. Runs as the user of the Windows
# programs, who wrote those files, in the Wine root, where ImageMagick and Wine's fonts are.
# shellcheck disable=SC2317 # run by the user's shell
round_trip_picture() {
  set -euo pipefail
  local recorded name width height label panels=() steps=(before after-resapply after-resrevert) step=0
  cd "$(mktemp -d)"
  tar -x
  mapfile -t recorded < <(head -n 2 ScreenArea_Old.txt | tr -d '\r')
  if [[ ${#recorded[@]} != 2 || ! ${recorded[0]} =~ ^[0-9]+$ || ! ${recorded[1]} =~ ^[0-9]+$ ]]; then
    echo "demo.sh: ScreenArea_Old.txt holds no width and height" >&2
    return 1
  fi
  while read -r name width height; do
    if [[ $name != "${steps[step]:-}" || ! $width =~ ^[0-9]+$ || ! $height =~ ^[0-9]+$ ]]; then
      echo "demo.sh: sizes.txt names no size of ${steps[step]:-no further picture}" >&2
      return 1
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
    return 1
  fi
  convert -background white -fill '#202020' -font /usr/share/wine/fonts/tahoma.ttf -pointsize 24 \
    -gravity center "${panels[@]}" -gravity south +append \
    '(' -font /usr/share/wine/fonts/tahomabd.ttf label:'The screen at each step, all three at half size' \
    -gravity south -splice 0x16 ')' +swap -gravity center -append -bordercolor white -border 8 png:-
}

# The round trip saves its results in the folder `results` of its run folder (its current folder), and
# wine-run.sh hands them back into a fresh folder of this script's own.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
WINEPREFIX=$PWD/build/mingw-i686/wineprefix scripts/harness/wine-run.sh --results "$work/results" \
  build/mingw-i686/bin/round_trip.exe results

rm -rf build/demo
mkdir -p build/demo
# Those files come from a program that runs as another user: that user reads them, and makes the picture.
if ! tar -c -C "$work/results" . |
  as_user --input bash -c "$(declare -f round_trip_picture); round_trip_picture" >build/demo/round-trip.png; then
  rm -f build/demo/round-trip.png
  exit 1
fi
echo "The round trip in one picture: build/demo/round-trip.png"
