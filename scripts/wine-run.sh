#!/usr/bin/env bash
# Runs one Windows program under Wine and exits with its exit code:
#   wine-run.sh PROGRAM.exe [ARGUMENTS...]
# The program runs inside a 1024x768 virtual desktop of the prefix $WINEPREFIX (made on first use), on an X
# server of its own. Everything Wine starts is ended before this returns, so the caller never waits on Wine's
# helper processes. Wine's log comes out on standard output at the end.
#
# Started as root, it runs Wine as the ordinary user "restools" instead (Wine as root ignores read-only files).
# That user need not be able to reach the caller's folders (a clone in a home folder of mode 700, say): the
# prefix lives in a folder of that user's own, named after $WINEPREFIX, and each run gets a fresh run folder
# there, into which the program's folder (its files, not its subfolders) and this script are copied. Results
# the caller wants back go to folders it names that the user can write (screenshots, the demonstration's
# pictures); the run folder is removed afterwards. WINE_RUN_ENV holds NAME=VALUE words to set for that user.
set -euo pipefail

: "${WINEPREFIX:?set WINEPREFIX to the Wine prefix to use}"
export WINEPREFIX WINEARCH=win32 WINEDEBUG=${WINEDEBUG:--all}
run_user=restools

if [[ $(id -u) == 0 && ${WINE_RUN_AS_ROOT:-} != 1 ]]; then
  home=$(getent passwd "$run_user" | cut -d: -f6)
  [[ -n $home && -d $home ]] || { echo "wine-run.sh: the user $run_user has no home folder" >&2; exit 1; }
  # One prefix for each $WINEPREFIX the callers name: the builds keep theirs apart as before.
  area=$home/wine-run/$(realpath -m "$WINEPREFIX" | sha256sum | cut -c1-16)
  runuser -u "$run_user" -- mkdir -p "$area"
  run=$(runuser -u "$run_user" -- mktemp -d "$area/run.XXXXXX")
  trap 'rm -rf "$run"' EXIT

  program=$1
  shift
  if [[ -f $program ]]; then
    find "$(dirname "$program")" -maxdepth 1 -type f -exec cp -p -t "$run" {} +
    program=$run/$(basename "$program")
  fi
  cp "$0" "$run/wine-run.sh"
  chown -R "$run_user": "$run"

  status=0
  # shellcheck disable=SC2086 # WINE_RUN_ENV is a list of words by design
  (cd "$run" && runuser -u "$run_user" -- env WINEPREFIX="$area/prefix" WINEDEBUG="$WINEDEBUG" ${WINE_RUN_ENV:-} \
    bash "$run/wine-run.sh" "$program" "$@") || status=$?
  exit "$status"
fi

mkdir -p "$WINEPREFIX"
# One program at a time in a prefix: they share its desktop.
exec 9>"$WINEPREFIX/.run-lock"
flock 9

log=$(mktemp)
xvfb_pid=
cleanup() {
  wineserver -k 2>/dev/null || true
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  cat "$log"
  rm -f "$log"
}
trap cleanup EXIT

# A private X server: the display number comes back on a file descriptor once it is ready.
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -ac 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
until [[ -s $display_file ]]; do
  kill -0 "$xvfb_pid" 2>/dev/null || { echo "wine-run.sh: Xvfb did not start" >&2; exit 1; }
  sleep 0.1
done
export DISPLAY=":$(cat "$display_file")"
rm -f "$display_file"

if [[ ! -f $WINEPREFIX/.ready ]]; then
  wineboot -i >>"$log" 2>&1
  wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >>"$log" 2>&1
  wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >>"$log" 2>&1
  # No debugger on a crash: the program's own failure report must come up instead.
  wine reg delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /f >>"$log" 2>&1 || true
  wineserver -w
  touch "$WINEPREFIX/.ready"
  : >"$log"
fi

# Wine's own fonts (Marlett draws the caption buttons) from fonts-wine: a prefix here does not find them where
# the package puts them, so they go where Windows keeps its fonts.
fonts=$WINEPREFIX/drive_c/windows/Fonts
if [[ ! -f $fonts/marlett.ttf ]]; then
  mkdir -p "$fonts"
  cp /usr/share/wine/fonts/* "$fonts/"
fi

status=0
wine "$@" >>"$log" 2>&1 || status=$?
exit "$status"
