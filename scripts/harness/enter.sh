# shellcheck shell=bash
# The start of every command that a person types but set-up (scripts/*.sh, bench/run.sh), sourced from the
# checkout's top:
#   restools_enter [--set-up [--debian12]] SCRIPT [ARGUMENTS...]
# On the machine itself it runs SCRIPT (the caller, by its path from the top) again, whole, in the Debian 13
# root of the toolchain (in-toolchain.sh), after set-up (scripts/setup.sh, given --debian12 when it is) with
# --set-up; the time set-up took goes into build/set-up-time, for scripts/test.sh's table of stages. In the
# toolchain's root it returns at once.
restools_enter() {
  local set_up='' set_up_options=() status=0 began=$SECONDS
  if [[ $1 == --set-up ]]; then set_up=yes; shift; fi
  if [[ -n $set_up && $1 == --debian12 ]]; then set_up_options+=("$1"); shift; fi
  [[ -z ${RESTOOLS_TOOLCHAIN:-} ]] || return 0
  if [[ -n $set_up ]]; then
    bash scripts/setup.sh "${set_up_options[@]}" || status=$?
    mkdir -p build
    printf 'set-up (on the machine)\t0\t%d\t%s\n' $((SECONDS - began)) \
      "$(if ((status == 0)); then echo passed; else echo "FAILED ($status)"; fi)" >build/set-up-time
    ((status == 0)) || exit "$status"
  fi
  exec bash scripts/harness/in-toolchain.sh bash "$@"
}
