# shellcheck shell=bash
# One Wine session in a sandbox of wine-run.sh's, in the run folder, on an X server of its own: wine runs the
# Windows program PROGRAM, bash the bash script PROGRAM, make makes the prefix that every run shows
# (prefix-setup.sh). Its exit code is the program's; Wine's log comes out at the end.
#   bash session.sh RUN_FOLDER wine|bash|make [PROGRAM [ARGUMENTS...]]
set -euo pipefail
run=$1 how=$2
shift 2
cd "$run"

log=$run/wine.log xvfb_pid=''
: >"$log"
# shellcheck disable=SC2317 # called by the trap
finish() {
  # Wine's programs and its server (by executable: Wine's loader, QEMU running it, the servers), stopped, then
  # killed, so that none sees another go: docs/harness.md ("What Wine 10 does differently") says why not gentler.
  local process wine_processes=()
  for process in /proc/[0-9]*; do
    case $(readlink "$process/exe" 2>/dev/null) in
    /usr/lib/wine/wine | /usr/bin/qemu-i386 | /usr/lib/wine/wineserver32 | /usr/lib/wine/wineserver64)
      wine_processes+=("${process#/proc/}")
      ;;
    esac
  done
  if ((${#wine_processes[@]})); then
    kill -STOP "${wine_processes[@]}" 2>/dev/null || true
    kill -KILL "${wine_processes[@]}" 2>/dev/null || true
  fi
  if [[ -n $xvfb_pid ]]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  cat "$log"
}
trap finish EXIT

# An X server that takes only clients with this cookie (it reads every cookie in the file, whatever display it
# names); its display number comes back on a descriptor once it is ready.
export XAUTHORITY=$run/.Xauthority
mkdir -m 1777 /tmp/.X11-unix
cookie=$(mcookie)
: >"$XAUTHORITY"
xauth -q -f "$XAUTHORITY" add :0 . "$cookie"
Xvfb -displayfd 3 -auth "$XAUTHORITY" -screen 0 1280x1024x24 -nolisten tcp 3>"$run/display" >"$run/xvfb.log" 2>&1 &
xvfb_pid=$!
until [[ -s $run/display ]]; do
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$run/xvfb.log"; echo "wine-run.sh: Xvfb did not start" >&2; exit 1; }
  sleep 0.1
done
DISPLAY=":$(cat "$run/display")"
export DISPLAY
xauth -q -f "$XAUTHORITY" add "$DISPLAY" . "$cookie"

if [[ $how == make ]]; then
  # Wine's output while it makes a prefix is shown only when that fails.
  # shellcheck source=scripts/harness/sandboxed/prefix-setup.sh
  source "$(dirname "${BASH_SOURCE[0]}")/prefix-setup.sh" >>"$log" 2>&1
  : >"$log"
  exit 0
fi

# Wine's server, and with it Wine's own programs, stay until finish ends them.
wineserver -p

status=0
if [[ $how == bash ]]; then
  bash "$@" || status=$?
else
  wine "$@" >>"$log" 2>&1 || status=$?
fi
exit "$status"
