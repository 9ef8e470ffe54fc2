#!/usr/bin/env bash
# Saves pictures of resapply's missing-file dialog and of one failure report as docs/missing-new-file-dialog.png
# and docs/failure-report.png. The Windows-side tests take them: told a folder in SCREENSHOT_DIR, they save the
# screen there while the window is open. Needs the machine set up (scripts/setup.sh) and the mingw-i686 preset.
set -euo pipefail
cd "$(dirname "$0")/.."
# In the Debian 13 root of the toolchain.
# shellcheck source=scripts/harness/enter.sh
source scripts/harness/enter.sh
restools_enter scripts/screenshots.sh "$@"
# shellcheck source=scripts/harness/restools.sh
source scripts/harness/restools.sh

cmake --preset mingw-i686 >/dev/null
cmake --build --preset mingw-i686 --target wine_tests

# The test program saves its pictures in the folder `results` of its run folder (its current folder), and
# wine-run.sh hands them back into a fresh folder of this script's own.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export WINE_RUN_ENV="SCREENSHOT_DIR=results"

dialog_test=ResApplyTest.ExplainsTheMissingNewFileInItsOwnDialog
report_test=Causes/ResApplyFailureTest.EndsInTheFailureReportWithExitCode1/NeitherLineANumber
log=$work/wine.log
if ! scripts/harness/wine-run.sh --results "$work/pictures" build/mingw-i686/bin/wine_tests.exe \
  --gtest_filter="$dialog_test:$report_test" >"$log" 2>&1; then
  cat "$log"
  echo "the tests that take the pictures failed" >&2
  exit 1
fi

# Cut each picture down to the window and a margin of the desktop around it, so that it stays legible when
# shown small; the desktop is one flat colour, which -trim removes.
# The pictures come from a program that runs as another user: that user converts them, read as BMP and
# nothing else, from standard input to standard output, and root takes what comes back within a bound.
to_png() {
  local desktop
  desktop=$(as_user --input convert bmp:- -format '%[pixel:p{0,0}]' info: <"$1" | head -c 64)
  if [[ ! $desktop =~ ^[a-z0-9]+(\([0-9.,%]+\))?$ ]]; then
    printf 'the colour of the desktop in %s is not one: %q\n' "$1" "$desktop" >&2
    return 1
  fi
  as_user --input convert bmp:- -trim +repage -bordercolor "$desktop" -border 24 png:- <"$1" |
    save_bounded "${restools_policy[picture_bytes]}" "$2"
}
mkdir -p docs
to_png "$work/pictures/missing-new-file-dialog.bmp" docs/missing-new-file-dialog.png
to_png "$work/pictures/failure-report-NeitherLineANumber.bmp" docs/failure-report.png
echo "saved docs/missing-new-file-dialog.png and docs/failure-report.png"
