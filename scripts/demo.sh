#!/usr/bin/env bash
# Builds both tools and shows a real switch and switch back under Wine, in a 1024x768 virtual desktop:
# resapply switches to the 800 x 600 written in ScreenArea_New.txt, resrevert switches back. Prints the size
# at each step and saves pictures of the screen in build/demo/. Installs what is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset mingw-i686 >/dev/null
cmake --build --preset mingw-i686 --target round_trip

# The programs under Wine run as the user "restools": they save their pictures in a folder it may write.
pictures=$(mktemp -d /tmp/resolution-demo.XXXXXX)
chmod 777 "$pictures"
WINEPREFIX=$PWD/build/mingw-i686/wineprefix scripts/wine-run.sh build/mingw-i686/bin/round_trip.exe "Z:${pictures//\//\\}"

mkdir -p build/demo
for bmp in "$pictures"/*.bmp; do
  convert "$bmp" "build/demo/$(basename "${bmp%.bmp}").png"
done
rm -rf "$pictures"
echo "Pictures of the screen: $(ls build/demo/*.png | tr '\n' ' ')"
