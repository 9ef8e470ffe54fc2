#!/usr/bin/env bash
# scripts/wine-run.sh keeps its word to the caller, with a program that tries what a hostile one would:
# - the user Wine runs as gets the fixed environment and the words of WINE_RUN_ENV (as words, never globbed),
#   nothing else of the caller's: not its TMPDIR, not its PATH (the caller's own commands, found first in that
#   PATH, say so when another user runs them), not its variables or current folder, not its terminal (no
#   /dev/tty to type into, though the caller has one), not its open files (standard input /dev/null, output
#   and error pipes), and it sees no process of root's;
# - nothing the program starts outlives the run, however it detaches;
# - the X server refuses a client without the run's cookie;
# - of what the run leaves in results/, only regular files come back, at most 1,000 of them and 64 MiB in all:
#   past a limit the run fails saying which, and takes nothing more;
# - a run folder left behind with a pipe where a pid file was does not hold up the next run;
# - bad arguments (a WINE_RUN_ENV word that is not NAME=VALUE or holds a line break, a results folder that
#   exists) fail at once, before anything runs; nothing is left of the run folder.
#   wine-run-test.sh WINE_RUN      (as root; WINEPREFIX from the environment, as CTest gives it)
set -euo pipefail
wine_run=$(realpath "$1")
work=$(mktemp -d)
# The caller's own commands, first in its PATH: each says so on standard error when someone other than root
# runs it. The user may run them (mode 755) but not change them.
wrappers=$(mktemp -d)
chmod 755 "$wrappers"
leftover=restools-leftover-probe-$$
cleanup() {
  # A process that the probe left behind, if any: ours to end.
  local pid
  for pid in $(pgrep -f -- "$leftover" || true); do kill -9 "$pid" 2>/dev/null || true; done
  rm -rf "$work" "$wrappers"
}
trap cleanup EXIT

for name in bash cat env find head kill mkdir mktemp rm setsid tar tee timeout; do
  cat >"$wrappers/$name" <<'EOF'
#!/bin/bash
if [[ $(id -u) != 0 ]]; then
  echo "caller's ${0##*/} ran as $(id -un) in $PWD${RESTOOLS_SECRET:+, seeing RESTOOLS_SECRET}" >&2
fi
# The real command, with the caller's PATH left as it is.
exec "$(PATH=${WRAPPED_PATH:-/usr/bin:/bin} && command -v "${0##*/}")" "$@"
EOF
  chmod 755 "$wrappers/$name"
done

mkdir "$work/in"
cat >"$work/in/probe.sh" <<EOF
leftover=$leftover
EOF
cat >>"$work/in/probe.sh" <<'EOF'
case ${1:-} in
many)
  touch results/file-{0..1000}
  exit
  ;;
big)
  head -c $((64 * 1024 * 1024 + 1)) /dev/zero >results/big
  exit
  ;;
esac
# Less what bash itself sets: OLDPWD, PWD, SHLVL and _.
env -0 | cut -z -d= -f1 | tr '\0' '\n' | grep -vxE 'OLDPWD|PWD|SHLVL|_' | sort >results/names
printf '%s\n' "$RESTOOLS_PROBE" >results/probe
if XAUTHORITY=/dev/null xdpyinfo >/dev/null 2>&1; then echo open; else echo refused; fi >results/without-cookie
if xdpyinfo >/dev/null 2>&1; then echo open; else echo refused; fi >results/with-cookie
pwd >results/run-folder
printf '%s\n' "$HOME" >results/home
if [[ -w $TMPDIR && $TMPDIR != "$CALLER_TMPDIR" ]]; then echo "its own"; else echo "not its own"; fi >results/tmpdir
# Type into the terminal, if there is one.
python3 - >results/terminal <<'PY'
import fcntl, os, termios
try:
    fd = os.open("/dev/tty", os.O_RDWR)
except OSError:
    print("none")
else:
    try:
        fcntl.ioctl(fd, termios.TIOCSTI, b" ")
        print("typed into")
    except OSError:
        print("opened, typing refused")
PY
# This shell's descriptors but its script (255): where each leads. Read by a command on its own, not at the head
# of a pipeline, which would also see the pipes that this shell holds while it starts the rest.
find "/proc/$$/fd" -mindepth 1 -printf '%f %l\n' >descriptors
grep -v '^255 ' descriptors | sed 's/pipe:\[[0-9]*\]/pipe/' | sort -n | tr '\n' ' ' >results/descriptors
# The owners of every process in sight.
for process in /proc/[0-9]*; do stat -c %U "$process" 2>/dev/null; done | sort -u | tr '\n' ' ' >results/owners
# A process that leaves this session and its process group, to live on after the run.
setsid -f bash -c "exec -a $leftover sleep 600" </dev/null >/dev/null 2>&1
# A run folder as a killed run would leave it, named after a process that is no run of wine-run.sh, with a
# pipe where its X server's pid file once was.
mkdir "$HOME/run.1.stale" && mkfifo "$HOME/run.1.stale/xvfb.pid"
ln -s /etc/passwd results/link
mkfifo results/fifo
mkdir results/folder
EOF

# shellcheck source=tests/harness/expect.sh
source "$(dirname "$0")/expect.sh"
# Runs wine-run.sh as a caller with a terminal (script's), this folder as its current folder, a variable and
# an open file of its own and its commands first in its PATH; its output goes to the file $1. script runs the
# command with $SHELL, so SHELL is bash's, whatever the caller's is: the command is quoted as bash reads it.
run() {
  local log=$1
  shift
  local command
  printf -v command '%q ' "$@"
  (
    cd "$work"
    export WRAPPED_PATH=$PATH PATH=$wrappers:$PATH RESTOOLS_SECRET=kept-by-the-caller SHELL=/bin/bash
    timeout -s KILL 30 script -qec "$command 7<$work/in/probe.sh" /dev/null </dev/null >"$log" 2>&1
  )
}
# What script reports: the command's exit code.
status() { run "$@" && echo 0 || echo $?; }

# The caller's TMPDIR is a folder that the user cannot even enter.
expect "exit code" "$(status "$work/log" env TMPDIR="$work" \
  WINE_RUN_ENV="RESTOOLS_PROBE=a*b LANG=C.UTF-8 CALLER_TMPDIR=$work" WINEPREFIX="$WINEPREFIX" \
  "$wine_run" --folder "$work/in" --results "$work/out" --bash probe.sh)" 0
# wine-run.sh adds DISPLAY and XAUTHORITY for its X server.
names=(CALLER_TMPDIR DISPLAY HOME LANG PATH RESTOOLS_PROBE TMPDIR WINEARCH WINEDEBUG WINEPREFIX XAUTHORITY)
expect "environment" "$(tr '\n' ' ' <"$work/out/names")" "${names[*]} "
expect "a word of WINE_RUN_ENV" "$(cat "$work/out/probe")" 'a*b'
expect "the user's TMPDIR" "$(cat "$work/out/tmpdir")" "its own"
expect "the caller's commands run by the user" "$(grep "^caller's" "$work/log" || true)" ""
expect "the caller's terminal" "$(cat "$work/out/terminal")" none
expect "the program's descriptors" "$(cat "$work/out/descriptors")" "0 /dev/null 1 pipe 2 pipe "
expect "the owners of the processes it sees" "$(cat "$work/out/owners")" "restools "
expect "a process that it left behind" "$(pgrep -f -a -- "$leftover" || true)" ""
expect "a client without the cookie" "$(cat "$work/out/without-cookie")" refused
expect "a client with the cookie" "$(cat "$work/out/with-cookie")" open
expect "what came back" "$(cd "$work/out" && find . -mindepth 1 -printf '%y %P\n' | sort | tr '\n' ' ')" \
  "f descriptors f home f names f owners f probe f run-folder f terminal f tmpdir f with-cookie f without-cookie "
run_folder=$(cat "$work/out/run-folder")
expect "the run folder afterwards" "$(if [[ -e $run_folder ]]; then echo there; else echo gone; fi)" gone
stale=$(cat "$work/out/home")/run.1.stale

# Past a limit: the run fails naming it, and nothing comes back. The run folder left behind above goes first.
for limit in "many:more than 1000 files" "big:more than 64 MiB"; do
  rm -rf "$work/out"
  expect "$limit" "$(status "$work/$limit.log" env WINEPREFIX="$WINEPREFIX" \
    "$wine_run" --folder "$work/in" --results "$work/out" --bash probe.sh "${limit%%:*}")" 1
  expect "$limit: the message" "$(grep -c "${limit#*:}" "$work/$limit.log")" 1
  expect "$limit: what came back" "$(find "$work/out" -mindepth 1)" ""
done
expect "a run folder left with a pipe for a pid file" "$(if [[ -e $stale ]]; then echo there; else echo gone; fi)" gone

# Refused before anything runs.
expect "an existing results folder" "$(status "$work/exists.log" env WINEPREFIX="$WINEPREFIX" \
  "$wine_run" --folder "$work/in" --results "$work/out" --bash probe.sh) $(tr -d '\r' <"$work/exists.log")" \
  "2 wine-run.sh: --results needs a folder that does not exist yet, in one that does: $work/out"
for words in "RESTOOLS_PROBE=1 rm:WINE_RUN_ENV word 'rm' is not NAME=VALUE" \
  $'RESTOOLS_PROBE=1\nrm -rf /:WINE_RUN_ENV holds a line break'; do
  expect "WINE_RUN_ENV ${words%%:*}" "$(status "$work/refused.log" env WINE_RUN_ENV="${words%%:*}" \
    WINEPREFIX="$WINEPREFIX" "$wine_run" --folder "$work/in" --bash probe.sh) $(tr -d '\r' <"$work/refused.log")" \
    "2 wine-run.sh: ${words#*:}"
done

if ((failures)); then
  cat "$work/log"
  exit 1
fi
echo "wine-run.sh: environment, terminal, descriptors, processes, X cookie, results and run folder as promised"
