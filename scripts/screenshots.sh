#!/usr/bin/env bash
# Saves pictures of resapply's missing-file dialog and of one failure report as docs/missing-new-file-dialog.png
# and docs/failure-report.png. The Windows-side tests take them: told a folder in SCREENSHOT_DIR, they save the
# screen there while the window is open. Needs the machine set up (scripts/setup.sh) and the mingw-i686 preset.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset mingw-i686 >/dev/null
cmake --build --preset mingw-i686 --target wine_tests

# The test program runs as the user "restools" when this runs as root: it must be able to write the folder.
pictures=$(mktemp -d /tmp/resolution-screenshots.XXXXXX)
trap 'rm -rf "$pictures"' EXIT
chmod 777 "$pictures"
# Wine sees the Unix root as drive Z:.
export SCREENSHOT_DIR="Z:${pictures//\//\\}"
export WINE_RUN_ENV="SCREENSHOT_DIR=$SCREENSHOT_DIR"
export WINEPREFIX=$PWD/build/mingw-i686/wineprefix

dialog_test=ResApplyTest.ExplainsTheMissingNewFileInItsOwnDialog
report_test=Causes/ResApplyFailureTest.EndsInTheFailureReportWithExitCode1/NeitherLineANumber
log=$pictures/wine.log
if ! scripts/wine-run.sh build/mingw-i686/bin/wine_tests.exe --gtest_filter="$dialog_test:$report_test" >"$log" 2>&1; then
  cat "$log"
  echo "the tests that take the pictures failed" >&2
  exit 1
fi

# Cut each picture down to the window and a margin of the desktop around it, so that it stays legible when
# shown small; the desktop is one flat colour, which -trim removes.
to_png() {
  local desktop
  desktop=$(convert "$1" -format '%[pixel:p{0,0}]' info:)
  convert "$1" -trim +repage -bordercolor "$desktop" -border 24 "$2"
}
mkdir -p docs
to_png "$pictures/missing-new-file-dialog.bmp" docs/missing-new-file-dialog.png
to_png "$pictures/failure-report-NeitherLineANumber.bmp" docs/failure-report.png
echo "saved docs/missing-new-file-dialog.png and docs/failure-report.png"
