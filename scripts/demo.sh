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

# The round trip saves its results in the folder `results` of its run folder (its current folder), and
# wine-run.sh hands them back into a fresh folder of this script's own.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
scripts/harness/wine-run.sh --results "$work/results" build/mingw-i686/bin/round_trip.exe results

rm -rf build/demo
mkdir -p build/demo
# Those files come from a program that runs as another user: that user reads them, and makes the picture, which
# root takes within a bound.
status=0
tar -c -C "$work/results" . | as_user --input --hand demo/round-trip-picture.sh \
  bash /run/restools/round-trip-picture.sh |
  save_bounded "${restools_policy[picture_bytes]}" build/demo/round-trip.png || status=$?
if ((status)); then
  rm -f build/demo/round-trip.png
  exit "$status"
fi
echo "The round trip in one picture: build/demo/round-trip.png"
