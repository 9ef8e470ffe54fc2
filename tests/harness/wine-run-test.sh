#!/usr/bin/env bash
# scripts/wine-run.sh keeps its word to the caller: the user Wine runs as gets the fixed environment and the
# words of WINE_RUN_ENV (as words, never globbed), nothing else of the caller's, not even its TMPDIR; a word
# that is not NAME=VALUE is refused before anything runs; the X server refuses a client without the run's
# cookie; of what the run leaves in results/, only regular files come back; nothing is left of the run folder.
#   wine-run-test.sh WINE_RUN      (WINEPREFIX from the environment, as CTest gives it)
set -euo pipefail
wine_run=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/in"
cat >"$work/in/probe.sh" <<'EOF'
# Less what bash itself sets: OLDPWD, PWD, SHLVL and _.
env -0 | cut -z -d= -f1 | tr '\0' '\n' | grep -vxE 'OLDPWD|PWD|SHLVL|_' | sort >results/names
printf '%s\n' "$RESTOOLS_PROBE" >results/probe
if XAUTHORITY=/dev/null xdpyinfo >/dev/null 2>&1; then echo open; else echo refused; fi >results/without-cookie
if xdpyinfo >/dev/null 2>&1; then echo open; else echo refused; fi >results/with-cookie
pwd >results/run-folder
if [[ -w $TMPDIR && $TMPDIR != "$CALLER_TMPDIR" ]]; then echo "its own"; else echo "not its own"; fi >results/tmpdir
ln -s /etc/passwd results/link
mkfifo results/fifo
mkdir results/folder
EOF

failures=0
expect() {
  if [[ $2 != "$3" ]]; then
    printf 'wine-run-test.sh: %s: got %q, expected %q\n' "$1" "$2" "$3"
    failures=$((failures + 1))
  fi
}

status=0
# The caller's TMPDIR is a folder that the user cannot even enter.
TMPDIR=$work RESTOOLS_SECRET=kept-by-the-caller WINE_RUN_ENV="RESTOOLS_PROBE=a*b LANG=C.UTF-8 CALLER_TMPDIR=$work" \
  "$wine_run" --folder "$work/in" --results "$work/out" --bash probe.sh >"$work/log" 2>&1 || status=$?
expect "exit code" "$status" 0
# wine-run.sh adds DISPLAY and XAUTHORITY for its X server.
names=(CALLER_TMPDIR DISPLAY HOME LANG PATH RESTOOLS_PROBE TMPDIR WINEARCH WINEDEBUG WINEPREFIX XAUTHORITY)
expect "environment" "$(tr '\n' ' ' <"$work/out/names")" "${names[*]} "
expect "a word of WINE_RUN_ENV" "$(cat "$work/out/probe")" 'a*b'
expect "the user's TMPDIR" "$(cat "$work/out/tmpdir")" "its own"
expect "a client without the cookie" "$(cat "$work/out/without-cookie")" refused
expect "a client with the cookie" "$(cat "$work/out/with-cookie")" open
expect "what came back" "$(cd "$work/out" && find . -mindepth 1 -printf '%y %P\n' | sort | tr '\n' ' ')" \
  "f names f probe f run-folder f tmpdir f with-cookie f without-cookie "
run_folder=$(cat "$work/out/run-folder")
expect "the run folder afterwards" "$(if [[ -e $run_folder ]]; then echo there; else echo gone; fi)" gone

status=0
WINE_RUN_ENV='RESTOOLS_PROBE=1 rm' "$wine_run" --folder "$work/in" --bash probe.sh >"$work/refused.log" 2>&1 ||
  status=$?
expect "a word that is not NAME=VALUE" "$status $(cat "$work/refused.log")" \
  "2 wine-run.sh: WINE_RUN_ENV word 'rm' is not NAME=VALUE"

if ((failures)); then
  cat "$work/log"
  exit 1
fi
echo "wine-run.sh: environment, X cookie, results and run folder as promised"
