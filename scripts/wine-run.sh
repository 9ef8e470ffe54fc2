#!/usr/bin/env bash
# Runs one Windows program under Wine and exits with its exit code. The program runs inside a 1024x768
# virtual desktop of the prefix $WINEPREFIX (made on first use), on an X server of its own, as the ordinary
# user "restools" when started as root (Wine as root ignores read-only files). Everything Wine starts is
# ended before this returns, so the caller never waits on Wine's helper processes.
set -euo pipefail

: "${WINEPREFIX:?set WINEPREFIX to the Wine prefix to use}"
export WINEPREFIX WINEARCH=win32 WINEDEBUG=${WINEDEBUG:--all}
run_user=restools

if [[ $(id -u) == 0 && ${WINE_RUN_AS_ROOT:-} != 1 ]]; then
  mkdir -p "$WINEPREFIX"
  chown "$run_user": "$WINEPREFIX"
  exec runuser -u "$run_user" -- env WINEPREFIX="$WINEPREFIX" WINEDEBUG="$WINEDEBUG" ${WINE_RUN_ENV:-} "$0" "$@"
fi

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
for _ in $(seq 100); do
  [[ -s $display_file ]] && break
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

status=0
wine "$@" >>"$log" 2>&1 || status=$?
exit "$status"
